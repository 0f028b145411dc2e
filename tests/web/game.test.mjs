// Skarnel's browser build in Debian's Chromium, each test against a real
// skarnel-scores serving the site and the API from one loopback origin.
import {test, describe, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {rmSync} from 'node:fs';
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import * as s from './support.mjs';

let browser;
before(async () => { browser = await s.launch(); });
after(async () => { if (browser) await browser.close(); });

// Where the nickname screen's OK button is, as a share of the view: it
// keeps to the bottom edge at every shape.
const OK_BUTTON = [0.5, 0.9];
// The menu's Quit, in the bottom right corner.
const QUIT_BUTTON = [0.9, 0.9];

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
        // A page is the player's to close: Quit goes back to the title.
        await tap(page, options, QUIT_BUTTON);
        await s.waitForScene(page, 'Start', 10000);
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

// A phone turned while a scene shows: upright the "turn your screen" card
// covers the scene, turned back it goes, and the curtain rests off screen.
describe('a phone turned mid-scene', () => {
  const share = (px, f) => px.filter(f).length / px.length;
  const dark = (px) => share(px, ([r, g, b]) => Math.max(r, g, b) < 45);
  // The curtain's red cloth: left where the upright width put it, it would
  // cover most of the view turned back.
  const cloth = (px) => share(px, ([r, g, b]) => r > 100 && g < 0.4 * r && b > 0.2 * r && b < 0.6 * r);

  async function turn(page, viewport, want) {
    await page.setViewportSize(viewport);
    await page.waitForFunction((w) => document.body.dataset.turnCard === w, want ? '1' : '0',
                               {timeout: 20000});
    const before = Number(await page.evaluate(() => document.body.dataset.frames));
    await s.waitForFrames(page, before + 30);
    await page.waitForTimeout(800);
    const size = await page.evaluate(() => [canvas.width, canvas.height]);
    assert.deepEqual(size, [viewport.width * 3, viewport.height * 3], 'device pixels');
    return s.canvasSamples(page);
  }

  // Opened upright, so that the curtain first comes to rest at the narrow
  // view's side: turned, the view is wider than that.
  for (const [scene, query] of [['Menu', '?scene=Menu'],
                                ['Game', '?scene=Game&mode=BBIRDS_100&seed=7']]) {
    test(`${scene}: the card shows upright and goes when turned, the curtain off screen`,
         {timeout: 120000}, async () => {
      const svc = await s.startService();
      try {
        const {context, page, watch} = await s.openPage(browser, svc.url, s.phonePortrait, query);
        await s.waitForScene(page, scene);
        await s.waitForFrames(page, 60);
        await page.waitForTimeout(2500);  // the curtain opens, the art comes in
        assert.equal(await page.evaluate(() => document.body.dataset.turnCard), '1');
        const name = `turned-${scene.toLowerCase()}`;
        await s.shoot(page, `${name}-upright`);
        const upright = await s.canvasSamples(page);
        assert.ok(dark(upright) > 0.7, `the card covers the view: ${dark(upright)} dark`);

        for (const [step, round] of [['turned', 1], ['turned-again', 2]]) {
          const wide = await turn(page, {width: 844, height: 390}, false);
          await s.shoot(page, `${name}-${step}`);
          assert.equal(await page.evaluate(() => document.body.dataset.scene), scene);
          assert.ok(dark(wide) < 0.3, `round ${round}: the card is gone, ${dark(wide)} dark`);
          assert.ok(cloth(wide) < 0.05, `round ${round}: the curtain rests off screen, ` +
                                        `${cloth(wide)} of the view is its cloth`);
          if (round === 1) {
            const again = await turn(page, {width: 390, height: 844}, true);
            assert.ok(dark(again) > 0.7, `the card again: ${dark(again)} dark`);
          }
        }
        assertClean(watch);
        await context.close();
      } finally {
        await svc.cleanup();
      }
    });
  }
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
  test('with the service stopped, the play is kept and goes up from the menu once the service is back',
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

      // The same service comes back on the same port and database. The
      // player opens the game again and stays in the menu: waiting plays go
      // up from there.
      svc = await s.startService({dir, port: svc.port});
      await page.goto(svc.url);
      await s.waitForScene(page, 'Start');
      await s.waitForFrames(page, 20);
      await tap(page, s.phone, [0.5, 0.5]);
      await s.waitForScene(page, 'Menu');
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
      // A second visit sends nothing again, not even from the score list.
      await page.goto(svc.url + '?scene=Scores');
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

describe('saved data', () => {
  test('a damaged settings file in IndexedDB is kept aside once, and a good one written',
       {timeout: 60000}, async () => {
    const svc = await s.startService();
    try {
      const {context, page, watch} = await s.openPage(browser, svc.url, s.desktop);
      await s.waitForScene(page, 'Start');
      await s.waitForFrames(page, 5);
      const damaged = '{"ints": {"MUSIC_PREFS": 1,';
      await s.plantFile(page, 'prefs.json', damaged);
      await page.reload();
      await s.waitForScene(page, 'Start');
      let asides = [], prefs = null;
      for (const end = Date.now() + 20000; Date.now() < end; await page.waitForTimeout(300)) {
        asides = (await s.savedNames(page)).filter((n) => n.startsWith('prefs.json.damaged-'));
        const text = await s.savedFile(page, 'prefs.json');
        try { prefs = JSON.parse(text); } catch (e) { prefs = null; }
        if (asides.length && prefs) break;
      }
      assert.equal(asides.length, 1, 'one copy kept aside: ' + asides);
      assert.equal(await s.savedFile(page, asides[0]), damaged);
      assert.ok(prefs && typeof prefs.ints === 'object', 'a good settings file replaces it');
      assert.ok(watch.errors.length > 0 && watch.errors.every((e) => e.includes('damaged')),
                'the damage is told, and nothing else: ' + watch.errors);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });
});

describe('two tabs', () => {
  // A small view: two games drawing at once in software GL.
  const small = {viewport: {width: 640, height: 360}, deviceScaleFactor: 1};

  test('two tabs playing at once both keep their play, in the book and in the service',
       {timeout: 300000}, async () => {
    const svc = await s.startService();
    try {
      const {context, page: first, watch} = await s.openPage(browser, svc.url, small);
      await throughToMenu(first, small);
      // The score list makes the account, if the menu has not yet.
      await first.goto(svc.url + '?scene=Scores');
      await s.waitForScene(first, 'Scores');
      let prefs = null;
      for (const end = Date.now() + 30000; Date.now() < end; await first.waitForTimeout(300)) {
        prefs = JSON.parse(await s.savedFile(first, 'prefs.json') || 'null');
        if (prefs && prefs.strings.USER_KEY_PREFS) break;
      }
      assert.ok(prefs && prefs.strings.USER_KEY_PREFS, 'the player is registered');
      const nick = prefs.strings.NICK_NAME_PREFS;

      // A second tab of the same browser, on the same saved data.
      const second = await context.newPage();
      second.on('console', (m) => { if (m.type() === 'error') watch.errors.push(m.text()); });
      second.on('pageerror', (e) => watch.errors.push(String(e)));
      const play = (seed) => svc.url + `?scene=Game&mode=BBIRDS_100&difficulty=EASY&autoplay=1&seed=${seed}`;
      await Promise.all([first.goto(play(7)), second.goto(play(8))]);
      await Promise.all([s.waitForScene(first, 'Game'), s.waitForScene(second, 'Game')]);

      // Both plays end within a few seconds of each other; each tab writes
      // the book, the outbox and the settings from its own copy.
      let book = null;
      for (const end = Date.now() + 240000; Date.now() < end;) {
        await first.waitForTimeout(2000);
        book = JSON.parse(await s.savedFile(first, 'Scores.json') || 'null');
        if (book && book.scores.length >= 2) break;
      }
      assert.ok(book, 'a play is in the book');
      assert.equal(book.scores.length, 2, 'both tabs\' plays are in the book');
      await first.waitForTimeout(3000);
      await s.shoot(first, 'two-tabs-first');
      await s.shoot(second, 'two-tabs-second');

      let stored = 0;
      for (const end = Date.now() + 30000; Date.now() < end; await first.waitForTimeout(500)) {
        stored = s.servicePlays(svc, 'BBIRDS_100');
        if (stored >= 2) break;
      }
      assert.equal(stored, 2, 'both plays are in the service, once each');
      const list = await s.serviceList(svc.url, 'BBIRDS_100');
      assert.ok(list.text.includes(nick), 'the player is in the service\'s list: ' + list.text);
      for (const end = Date.now() + 20000; Date.now() < end; await first.waitForTimeout(500)) {
        const text = await s.savedFile(first, 'Outbox.json');
        if (text && JSON.parse(text).plays.length === 0) break;
      }
      assert.deepEqual(JSON.parse(await s.savedFile(first, 'Outbox.json')).plays, [],
                       'nothing waits to go up');

      // Opened again, a tab reads both plays back, and the second tab had
      // the first one's changes without a reload: the settings it saved
      // after its play still hold the account both share.
      await second.close();
      await first.goto(svc.url);
      await s.waitForScene(first, 'Start');
      const again = JSON.parse(await s.savedFile(first, 'Scores.json'));
      assert.equal(again.scores.length, 2);
      assert.deepEqual(new Set(again.scores.map((r) => r.userNick)), new Set([nick]));
      const after = JSON.parse(await s.savedFile(first, 'prefs.json'));
      assert.equal(after.strings.USER_KEY_PREFS, prefs.strings.USER_KEY_PREFS);
      assert.equal(after.strings.NICK_NAME_PREFS, nick);
      assertClean(watch);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });
  // The other side of the turn: a tab that hears of another's save reads it
  // into its settings at once, so a play it ends afterwards carries the
  // nickname the other tab gave.
  test('a tab playing hears of a nickname another tab saved', {timeout: 300000}, async () => {
    const svc = await s.startService();
    try {
      const {context, page, watch} = await s.openPage(browser, svc.url, small);
      await throughToMenu(page, small);
      const before = JSON.parse(await s.savedFile(page, 'prefs.json')).strings.NICK_NAME_PREFS;
      await page.goto(svc.url + '?scene=Game&mode=BBIRDS_100&difficulty=EASY&autoplay=1&seed=7');
      await s.waitForScene(page, 'Game');
      await s.waitForFrames(page, 60);

      // Another tab of the origin saves a new nickname as the game does:
      // under the file's lock, in IDBFS's record form, then says so.
      const other = await context.newPage();
      await other.goto(svc.url + 'manifest.webmanifest');
      await other.evaluate(() => navigator.locks.request('skarnel:/data/prefs.json', () =>
          new Promise((resolve, reject) => {
            const req = indexedDB.open('/data');
            req.onsuccess = () => {
              const db = req.result;
              const store = db.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
              const get = store.get('/data/prefs.json');
              get.onsuccess = () => {
                const entry = get.result;
                const prefs = JSON.parse(new TextDecoder().decode(entry.contents));
                prefs.strings.NICK_NAME_PREFS = 'Tabby';
                entry.contents = new TextEncoder().encode(JSON.stringify(prefs, null, 2) + '\n');
                entry.timestamp = new Date();
                const put = store.put(entry, '/data/prefs.json');
                put.onsuccess = () => {
                  db.close();
                  new BroadcastChannel('skarnel-data').postMessage({path: '/data/prefs.json'});
                  resolve();
                };
                put.onerror = () => reject(put.error);
              };
              get.onerror = () => reject(get.error);
            };
            req.onerror = () => reject(req.error);
          })));
      await other.close();

      let book = null;
      for (const end = Date.now() + 240000; !book && Date.now() < end;) {
        await page.waitForTimeout(2000);
        book = JSON.parse(await s.savedFile(page, 'Scores.json') || 'null');
      }
      assert.ok(book, 'the play is in the book');
      assert.notEqual(before, 'Tabby');
      assert.equal(book.scores[0].userNick, 'Tabby', 'the play carries the new nickname');
      await page.waitForTimeout(2000);
      const prefs = JSON.parse(await s.savedFile(page, 'prefs.json'));
      assert.equal(prefs.strings.NICK_NAME_PREFS, 'Tabby', 'and the settings keep it');
      assertClean(watch);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });
  // Two tabs with a nickname and no account yet: one registers, the other
  // waits for its key rather than making a second account.
  test('two tabs starting at once make one account', {timeout: 120000}, async () => {
    const svc = await s.startService();
    try {
      const {context, page: first, watch} = await s.openPage(browser, svc.url, small);
      await s.waitForScene(first, 'Start');
      await s.waitForFrames(first, 5);
      await s.plantFile(first, 'prefs.json',
                        JSON.stringify({ints: {}, floats: {}, strings: {NICK_NAME_PREFS: 'Twin'}}));
      // The service takes its time over the first tab's registration, long
      // enough for the second tab to start meanwhile.
      await context.route('**/CreateUser', async (route) => {
        await new Promise((r) => setTimeout(r, 6000));
        await route.fallback();
      });
      await first.goto(svc.url + '?scene=Menu');
      await s.waitForScene(first, 'Menu');
      const second = await context.newPage();
      second.on('console', (m) => { if (m.type() === 'error') watch.errors.push(m.text()); });
      await second.goto(svc.url + '?scene=Menu');
      await s.waitForScene(second, 'Menu');
      let prefs = null;
      for (const end = Date.now() + 30000; Date.now() < end; await first.waitForTimeout(500)) {
        prefs = JSON.parse(await s.savedFile(first, 'prefs.json') || 'null');
        if (prefs && prefs.strings.USER_KEY_PREFS) break;
      }
      assert.ok(prefs && prefs.strings.USER_KEY_PREFS, 'the player is registered');
      await first.waitForTimeout(3000);
      const asked = watch.requests.filter((u) => u.endsWith('/CreateUser')).length;
      assert.equal(asked, 1, 'one registration for both tabs');
      const users = execFileSync('sqlite3', [path.join(svc.dir, 'scores.db'),
                                            'SELECT count(*) FROM users']).toString().trim();
      assert.equal(users, '1');
      assertClean(watch);
      await context.close();
    } finally {
      await svc.cleanup();
    }
  });
});
