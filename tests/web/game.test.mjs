// Skarnel's browser build in Debian's Chromium, each test against a real
// skarnel-scores serving the site and the API from one loopback origin.
import {test, describe, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {rmSync} from 'node:fs';
import * as s from './support.mjs';

let browser;
before(async () => { browser = await s.launch(); });
after(async () => { if (browser) await browser.close(); });

// Where the nickname screen's OK button is, as a share of the view: it
// keeps to the bottom edge at every shape.
const OK_BUTTON = [0.5, 0.9];

async function tap(page, options, [fx, fy]) {
  const {width, height} = page.viewportSize();
  if (options.hasTouch) await page.touchscreen.tap(width * fx, height * fy);
  else await page.mouse.click(width * fx, height * fy);
}

// From the title through the nickname screen to the menu. (The title goes on
// by itself after a while; a tap there goes on at once.)
async function throughToMenu(page, options) {
  await s.waitForScene(page, 'Start');
  await s.waitForFrames(page, 20);
  await tap(page, options, [0.5, 0.5]);
  await s.waitForScene(page, 'SetNick');
  await s.waitForFrames(page, 1);
  await page.waitForTimeout(1500);  // the panel's entrance
  await tap(page, options, OK_BUTTON);
  await s.waitForScene(page, 'Menu');
}

// The title once its art is in (the browser rasterises it over the first
// frames, after the maker's logo): a canvas of many colours with the wooden
// sign at the top centre, left of its lettering.
function woodAtSign(px) {
  const [r, g, b] = px[3 * 32 + 12];
  return r > g && g > b && r - b > 40 && r > 90;
}
async function drawnTitle(page) {
  await s.waitForFrames(page, 10);
  let px = [], colours = 0;
  for (let end = Date.now() + 45000; Date.now() < end;) {
    px = await s.canvasSamples(page);
    colours = new Set(px.map((c) => c.map((v) => v >> 4).join(','))).size;
    if (colours > 20 && woodAtSign(px)) break;
    await page.waitForTimeout(300);
  }
  assert.ok(colours > 20, `a drawn title, not a blank canvas (${colours} colours)`);
  assert.ok(woodAtSign(px), `the sign's wood at the top, got ${px[3 * 32 + 12]}`);
  return px;
}

function assertClean(watch) {
  assert.deepEqual(watch.errors, [], 'console errors');
  assert.deepEqual(watch.foreign, [], 'requests that left the origin');
}

describe('the title and the first taps', () => {
  for (const [name, options] of [['phone', s.phone], ['desktop', s.desktop]]) {
    test(`${name}: the title is drawn, and taps lead to the nickname screen and the menu`,
         {timeout: 90000}, async () => {
      const svc = await s.startService();
      try {
        const {context, page, watch} = await s.openPage(browser, svc.url, options);
        await s.waitForScene(page, 'Start');
        await drawnTitle(page);
        const size = await page.evaluate(() => [canvas.width, canvas.height]);
        const vp = page.viewportSize();
        assert.deepEqual(size, [vp.width * options.deviceScaleFactor,
                                vp.height * options.deviceScaleFactor], 'device pixels');
        await s.shoot(page, `${name}-title`);
        await throughToMenu(page, options);
        await page.waitForTimeout(1500);
        await s.shoot(page, `${name}-menu`);
        assertClean(watch);
        await context.close();
      } finally {
        await svc.cleanup();
      }
    });
  }

  test('a phone held upright, then turned, keeps drawing at its size', {timeout: 90000},
       async () => {
    const svc = await s.startService();
    try {
      const {context, page, watch} = await s.openPage(browser, svc.url, s.phonePortrait);
      await s.waitForFrames(page, 20);
      await tap(page, s.phonePortrait, [0.5, 0.5]);
      await s.waitForScene(page, 'SetNick');
      await page.waitForTimeout(1500);
      await s.shoot(page, 'phone-portrait');
      await page.setViewportSize({width: 844, height: 390});
      const before = Number(await page.evaluate(() => document.body.dataset.frames));
      await s.waitForFrames(page, before + 20);
      const size = await page.evaluate(() => [canvas.width, canvas.height]);
      assert.deepEqual(size, [844 * 3, 390 * 3]);
      await page.waitForTimeout(1500);
      await s.shoot(page, 'phone-turned');
      // Opened again held the right way, it plays on from the title.
      await page.reload();
      await throughToMenu(page, s.phone);
      assertClean(watch);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });

  test('a bad query value is ignored with one console line', {timeout: 60000}, async () => {
    const svc = await s.startService();
    try {
      const context = await browser.newContext(s.desktop);
      const page = await context.newPage();
      const lines = [];
      page.on('console', (m) => lines.push(m.text()));
      await page.goto(svc.url + '?mode=DUCKS&difficulty=HARD&scene=Nowhere&seed=x');
      await s.waitForScene(page, 'Start');
      for (const bad of ['mode=DUCKS', 'scene=Nowhere', 'seed=x'])
        assert.equal(lines.filter((l) => l.includes('ignoring ' + bad)).length, 1, bad);
      assert.equal(lines.filter((l) => l.includes('ignoring difficulty')).length, 0);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });
});

describe('a play', () => {
  test('desktop: a play of the Game scene takes clicks and the back key', {timeout: 90000},
       async () => {
    const svc = await s.startService();
    try {
      const {context, page, watch} = await s.openPage(browser, svc.url, s.desktop,
                                                      '?scene=Game&mode=BBIRDS_100&seed=7');
      await s.waitForScene(page, 'Game');
      await s.waitForFrames(page, 60);
      for (let i = 0; i < 10; i++) {
        await page.mouse.click(200 + 90 * i, 250 + 20 * (i % 3));
        await page.waitForTimeout(150);
      }
      await page.keyboard.press('Escape');
      await page.waitForTimeout(800);
      await s.shoot(page, 'desktop-game-paused');
      assertClean(watch);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });

  test('phone: an autoplay play ends in the book and the service, and a reload keeps it',
       {timeout: 240000}, async () => {
    const svc = await s.startService();
    try {
      const {context, page, watch} = await s.openPage(browser, svc.url, s.phone, '?lang=PL');
      await throughToMenu(page, s.phone);
      const prefs = JSON.parse(await s.savedFile(page, 'prefs.json'));
      const nick = prefs.strings.NICK_NAME_PREFS;
      assert.ok(nick, 'the nickname is saved');
      await page.goto(svc.url + '?scene=Game&mode=BBIRDS_100&difficulty=EASY&autoplay=1&seed=7');
      await s.waitForScene(page, 'Game');
      // The play ends in about a minute of game time; its record lands in the book.
      let saved = null;
      for (const end = Date.now() + 200000; !saved && Date.now() < end;) {
        await page.waitForTimeout(2000);
        saved = await s.savedFile(page, 'Scores.json');
      }
      assert.ok(saved, 'the play is in the book');
      await page.waitForTimeout(2000);
      await s.shoot(page, 'phone-results');
      const book = JSON.parse(saved);
      assert.equal(book.scores.length, 1);
      assert.equal(book.scores[0].userNick, nick);
      assert.equal(book.scores[0].gameMode, 'BBIRDS_100');

      let list;
      for (let i = 0; i < 20; i++) {
        list = await s.serviceList(svc.url, 'BBIRDS_100');
        if (list.text.includes(nick)) break;
        await page.waitForTimeout(500);
      }
      assert.equal(list.status, 200);
      assert.ok(list.text.includes(nick), 'the play is in the service: ' + list.text);

      // A reload reads it all back: the nickname (a tap goes straight to the
      // menu), the language and the book.
      await page.goto(svc.url);
      await s.waitForScene(page, 'Start');
      await s.waitForFrames(page, 20);
      await tap(page, s.phone, [0.5, 0.5]);
      await s.waitForScene(page, 'Menu');
      const again = JSON.parse(await s.savedFile(page, 'prefs.json'));
      assert.equal(again.strings.NICK_NAME_PREFS, nick);
      assert.equal(again.strings.LANGUAGE_PREFS, "PL");
      assert.equal(JSON.parse(await s.savedFile(page, 'Scores.json')).scores.length, 1);
      await page.waitForTimeout(1000);
      await s.shoot(page, 'phone-menu-after-reload');
      assertClean(watch);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });
});

describe('offline', () => {
  test('after one visit the service worker starts the game with no service', {timeout: 90000},
       async () => {
    const svc = await s.startService();
    let stopped = false;
    try {
      const context = await browser.newContext(s.phone);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(svc.url);
      await s.waitForScene(page, 'Start');
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        if (!navigator.serviceWorker.controller)
          await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r));
      });
      await svc.stop();
      stopped = true;
      await page.reload();
      await s.waitForScene(page, 'Start');
      await drawnTitle(page);
      await s.shoot(page, 'phone-offline');
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await svc.cleanup();
      assert.ok(stopped);
    }
  });
  test('with the service stopped, the play is kept and goes up once the service is back and the page is reloaded',
       {timeout: 300000}, async () => {
    let svc = await s.startService();
    const dir = svc.dir;
    try {
      const {context, page} = await s.openPage(browser, svc.url, s.phone);
      await throughToMenu(page, s.phone);
      const nick = JSON.parse(await s.savedFile(page, 'prefs.json')).strings.NICK_NAME_PREFS;
      await page.goto(svc.url + '?scene=Game&mode=BBIRDS_100&difficulty=EASY&autoplay=1&seed=7');
      await s.waitForScene(page, 'Game');
      // The play lasts about a minute: the service is gone long before it ends.
      await svc.stop();
      let waiting = null;
      for (const end = Date.now() + 200000; !waiting && Date.now() < end;) {
        await page.waitForTimeout(2000);
        const text = await s.savedFile(page, 'Outbox.json');
        const plays = text ? JSON.parse(text).plays : [];
        if (plays.length) waiting = plays;
      }
      assert.ok(waiting, 'the play waits in the outbox in IndexedDB');
      assert.equal(waiting.length, 1);
      assert.equal(waiting[0].gameMode, 'BBIRDS_100');
      assert.match(waiting[0].playId, /^[0-9A-Fa-f-]{36}$/);
      assert.equal(JSON.parse(await s.savedFile(page, 'Scores.json')).scores.length, 1,
                   'the play is in the book as well');

      // The same service comes back on the same port and database. Waiting
      // plays go up when a scene that talks to the service starts: the
      // score list.
      svc = await s.startService({dir, port: svc.port});
      await page.goto(svc.url + '?scene=Scores');
      await s.waitForScene(page, 'Scores');
      let list;
      for (const end = Date.now() + 30000; Date.now() < end;) {
        list = await s.serviceList(svc.url, 'BBIRDS_100');
        if (list.text.includes(nick)) break;
        await page.waitForTimeout(500);
      }
      assert.equal(list.status, 200);
      assert.equal(list.text.split(nick).length - 1, 1, 'one row for the play: ' + list.text);
      let left = waiting;
      for (const end = Date.now() + 20000; left.length && Date.now() < end;) {
        await page.waitForTimeout(500);
        const text = await s.savedFile(page, 'Outbox.json');
        left = text ? JSON.parse(text).plays : [];
      }
      assert.deepEqual(left, [], 'the outbox is empty once the play is up');
      // A second reload sends nothing again.
      await page.reload();
      await s.waitForScene(page, 'Scores');
      await s.waitForFrames(page, 60);
      list = await s.serviceList(svc.url, 'BBIRDS_100');
      assert.equal(list.text.split(nick).length - 1, 1, 'still one row: ' + list.text);
      await context.close();
    } finally {
      await svc.stop();
      rmSync(dir, {recursive: true, force: true});
    }
  });
});
