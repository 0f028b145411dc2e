// The browser build's start-up, beside its goals: bytes a cold start
// transfers (compressed), the first frame from navigation at 9 Mbit/s and
// 40 ms round trip cold and warm (the service worker's copy), the longest
// frame in the first 5 s of the title (as a whole, and from the 30th frame
// on, while the sounds are made), and the frames over 16.7 ms in a minute of
// Game-scene autoplay, beside the desktop binary's figure for the same play
// under Xvfb. Headless Chromium draws with SwiftShader on the CPU:
// its frame times are the machine's, not a phone's.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import * as s from '../../tests/web/support.mjs';

const GOALS = {coldBytes: 3 * 1024 * 1024, coldFirstFrameMs: 2500, warmFirstFrameMs: 1000};

async function firstFrame(context, url) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 40, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8});
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.firstFrameMs, null, {timeout: 60000});
  const ms = Number(await page.evaluate(() => document.body.dataset.firstFrameMs));
  await page.evaluate(async () => { await navigator.serviceWorker.ready; });
  await page.close();
  return {ms, bytes};
}

// Animation-frame gaps from the game's first frame on, each with the
// game's frame count when it ended: [gap ms, frame].
async function titleFrames(context, url, seconds) {
  await context.addInitScript(() => {
    window.skarnelGaps = [];
    let last = null;
    function tick(t) {
      const frame = Number((document.body && document.body.dataset.frames) || 0);
      if (frame >= 1 && last !== null) window.skarnelGaps.push([t - last, frame]);
      if (frame >= 1) last = t;
      requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
  });
  const page = await context.newPage();
  await page.goto(url);
  await s.waitForFrames(page, 1);
  await page.waitForTimeout(seconds * 1000);
  const gaps = await page.evaluate(() => window.skarnelGaps);
  await page.close();
  return gaps;
}

// The desktop game's frames over 16.7 ms in the same minute of play, drawn
// by its SDL renderer on Mesa's software GL under Xvfb.
function desktopSlowFrames(serviceUrl) {
  const dir = mkdtempSync(path.join(tmpdir(), 'skarnel-bench-'));
  try {
    const out = execFileSync('xvfb-run', ['-a', '-s', '-screen 0 1280x720x24',
      path.join(s.repo, 'build/release/skarnel'), '--scene', 'Game', '--mode', 'BBIRDS_100',
      '--autoplay', '--seed', '7', '--size', '1280x720', '--frames', '3600', '--data-dir', dir,
      '--service-url', serviceUrl], {env: {...process.env, SKARNEL_REPORT_FRAME_TIMES: '1'},
      encoding: 'utf8', timeout: 300000, stdio: ['ignore', 'pipe', 'ignore']});
    const m = /frame-times (\d+) over-16.7ms (\d+)/.exec(out);
    return m ? `${m[2]}/${m[1]}` : 'no figure';
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

const svc = await s.startService();
const browser = await s.launch();
try {
  const context = await browser.newContext(s.phone);
  const cold = await firstFrame(context, svc.url);
  const warm = await firstFrame(context, svc.url);
  await context.close();

  const title = await browser.newContext(s.desktop);
  const gaps = await titleFrames(title, svc.url, 5);
  await title.close();
  const longest = (from) => Math.round(Math.max(0, ...gaps.filter((g) => g[1] >= from).map((g) => g[0])));

  const play = await browser.newContext(s.desktop);
  const page = await play.newPage();
  await page.goto(svc.url + '?scene=Game&mode=BBIRDS_100&autoplay=1&seed=7');
  await s.waitForScene(page, 'Game');
  const frames = await page.evaluate(() => new Promise((resolve) => {
    const times = [];
    let last = performance.now();
    const end = last + 60000;
    function tick(t) {
      times.push(t - last);
      last = t;
      if (t < end) requestAnimationFrame(tick); else resolve(times);
    }
    requestAnimationFrame(tick);
  }));
  await play.close();
  const slow = frames.filter((d) => d > 16.7).length;

  const line = (name, value, goal, unit) =>
    console.log(`${name.padEnd(34)} ${String(value).padStart(9)} ${unit.padEnd(6)} goal ${goal === null ? '-' : '<= ' + goal}`);
  line('cold start, bytes transferred', cold.bytes, GOALS.coldBytes, 'B');
  line('first frame, cold, 9 Mbit/s 40 ms', cold.ms, GOALS.coldFirstFrameMs, 'ms');
  line('first frame, warm (service worker)', warm.ms, GOALS.warmFirstFrameMs, 'ms');
  line('longest frame, first 5 s of title', longest(1), null, 'ms');
  line('  from frame 30 (sounds made)', longest(30), null, 'ms');
  line('frames over 16.7 ms in 60 s of play', `${slow}/${frames.length}`, null, '');
  line('  the desktop binary, same play', desktopSlowFrames(svc.url), null, '');
} finally {
  await browser.close();
  await svc.cleanup();
}
