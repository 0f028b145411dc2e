// What every browser test needs: a real skarnel-scores serving the built game
// on a free loopback port, and Debian's Chromium driven by Playwright with
// WebGL on SwiftShader and nothing reaching past the page's origin.
import {spawn, execFileSync} from 'node:child_process';
import {mkdtempSync, mkdirSync, rmSync, existsSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '..', '..');
export const site = process.env.SKARNEL_WEB_SITE || path.join(repo, 'build/web/site');
export const service = process.env.SKARNEL_SCORES ||
    path.join(repo, 'build/release/server/skarnel-scores');

export function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (scripts/install-deps installs it)');
}

// Starts the service; resolves once it prints the port it listens on.
export async function startService({dir, port = 0} = {}) {
  if (!existsSync(path.join(site, 'index.html'))) throw new Error(`no built game in ${site}: make web`);
  if (!existsSync(service)) throw new Error(`no ${service}: make build`);
  const own = !dir;
  dir = dir || mkdtempSync(path.join(tmpdir(), 'skarnel-web-'));
  const child = spawn(service, ['--listen', `127.0.0.1:${port}`, '--db', `sqlite:${dir}/scores.db`,
                                '--threads', '2', '--no-access-log', '--metrics-listen', 'none',
                                '--web-root', site],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  const bound = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('skarnel-scores did not start: ' + out)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`skarnel-scores exited ${code}: ${out}`)); });
  });
  const url = `http://127.0.0.1:${bound}/`;
  return {
    url, port: bound, dir,
    async stop() {
      if (child.exitCode === null) {
        const gone = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await gone;
      }
    },
    async cleanup() {
      await this.stop();
      if (own) rmSync(dir, {recursive: true, force: true});
    },
  };
}

export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-default-apps', '--disable-domain-reliability',
           '--metrics-recording-only', '--no-pings', '--autoplay-policy=no-user-gesture-required'],
  });
}

export const phone = {viewport: {width: 844, height: 390}, deviceScaleFactor: 3, isMobile: true,
                      hasTouch: true};
export const phonePortrait = {viewport: {width: 390, height: 844}, deviceScaleFactor: 3,
                              isMobile: true, hasTouch: true};
export const desktop = {viewport: {width: 1280, height: 720}, deviceScaleFactor: 1};

// A page that records console errors and every request, refusing those that
// would leave the origin.
export async function openPage(browser, origin, options, query = '') {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const watch = {errors: [], foreign: [], requests: []};
  const base = new URL(origin);
  await context.route('**/*', (route) => {
    const u = new URL(route.request().url());
    watch.requests.push(u.href);
    if (u.origin !== base.origin && u.protocol !== 'blob:' && u.protocol !== 'data:') {
      watch.foreign.push(u.href);
      return route.abort();
    }
    return route.continue();
  });
  page.on('console', (m) => { if (m.type() === 'error') watch.errors.push(m.text()); });
  page.on('pageerror', (e) => watch.errors.push(String(e)));
  await page.goto(origin + query);
  return {context, page, watch};
}

export async function waitForFrames(page, n, timeout = 60000) {
  await page.waitForFunction((k) => Number(document.body.dataset.frames || 0) >= k, n, {timeout});
}
export async function waitForScene(page, name, timeout = 60000) {
  await page.waitForFunction((s) => document.body.dataset.scene === s, name, {timeout});
}

// A file of the game's data folder as IndexedDB holds it, or null.
export async function savedFile(page, name) {
  return page.evaluate((name) => new Promise((resolve) => {
    const req = indexedDB.open('/data');
    req.onerror = () => resolve(null);
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/data/' + name);
      get.onerror = () => { db.close(); resolve(null); };
      get.onsuccess = () => {
        const v = get.result;
        db.close();
        resolve(v && v.contents ? new TextDecoder().decode(v.contents) : null);
      };
    };
  }), name);
}

// Puts a file into the game's data folder in IndexedDB, in IDBFS's record
// form, as if a game had saved it.
export async function plantFile(page, name, text) {
  return page.evaluate(([name, text]) => new Promise((resolve, reject) => {
    const req = indexedDB.open('/data');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const db = req.result;
      const tx = db.transaction('FILE_DATA', 'readwrite');
      tx.objectStore('FILE_DATA').put(
          {timestamp: new Date(), mode: 0o100644, contents: new TextEncoder().encode(text)},
          '/data/' + name);
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onerror = () => { db.close(); reject(tx.error); };
    };
  }), [name, text]);
}

// The names of the files IndexedDB holds in the game's data folder.
export async function savedNames(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.open('/data');
    req.onerror = () => resolve([]);
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve([]); return; }
      const all = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
      all.onsuccess = () => {
        db.close();
        resolve(all.result.filter((k) => k.startsWith('/data/')).map((k) => k.slice(6)));
      };
      all.onerror = () => { db.close(); resolve([]); };
    };
  }));
}

// Colours of the canvas, read right after the game draws a frame (the
// drawing buffer is whole only then): a coarse grid of [r, g, b].
export async function canvasSamples(page, cols = 32, rows = 18) {
  return page.evaluate(([cols, rows]) => new Promise((resolve) => {
    requestAnimationFrame(() => {
      const src = document.getElementById('canvas');
      const c = document.createElement('canvas');
      c.width = cols; c.height = rows;
      const ctx = c.getContext('2d');
      ctx.drawImage(src, 0, 0, cols, rows);
      const d = ctx.getImageData(0, 0, cols, rows).data;
      const out = [];
      for (let i = 0; i < d.length; i += 4) out.push([d[i], d[i + 1], d[i + 2]]);
      resolve(out);
    });
  }), [cols, rows]);
}

// The scores service's all-time list, as the game asks for it.
export async function serviceList(origin, mode) {
  const body = new URLSearchParams({
    gameKey: '4D586409-2F3E-4AC5-84B2-FC51831AD233', version: '1', userKey: '', top: '100',
    language: '', difficult: '', gameMode: mode, group1: '', group2: '', group3: '',
    lastDays: '0', sortVal1: '1', sortVal2: '2', sortVal3: '3'});
  const res = await fetch(origin + 'Services/Score.asmx/GetScoresList', {method: 'POST', body});
  return {status: res.status, text: await res.text()};
}

// How many plays of the mode the service has stored, read from its database:
// the lists show one row a player, and this counts every play.
export function servicePlays(svc, mode) {
  if (!/^[A-Z0-9_]+$/.test(mode)) throw new Error('not a mode: ' + mode);
  const out = execFileSync('sqlite3', [path.join(svc.dir, 'scores.db'),
                                       `SELECT count(*) FROM plays WHERE game_mode = '${mode}'`]);
  return Number(out.toString().trim());
}

export async function shoot(page, name) {
  const dir = path.join(repo, 'build/web/test-shots');
  mkdirSync(dir, {recursive: true});
  await page.screenshot({path: path.join(dir, name + '.png')});
}
