#!/usr/bin/env node
// Takes the pictures of the page in docs/web.md in headless Chromium: a game under way
// (web/screenshots/play.png), a reviewed game under analysis on a wide screen
// (web/screenshots/analysis.png) and the same on a phone 390 pixels wide (web/screenshots/phone.png).
//
//   node web/tools/web_screenshots.mjs      (after make wasm)
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const { chromium } = require('playwright-core');
const out = path.join(root, 'web', 'screenshots');
mkdirSync(out, { recursive: true });

const server = spawn(process.execPath, [path.join(root, 'web', 'tools', 'web_server.js'), '--port', '0'],
                     { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  server.stdout.setEncoding('utf8');
  server.stdout.once('data', (t) => resolve(/serving (\S+)/.exec(t)[1]));
});
const flags = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--no-first-run', '--disable-quic', '--disable-gpu'];
if (process.getuid() === 0) flags.push('--no-sandbox');
const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const profiles = [];

async function open(viewport) {
  const profile = mkdtempSync(path.join(tmpdir(), 'velloric-shots-'));
  profiles.push(profile);
  const context = await chromium.launchPersistentContext(profile, { executablePath, headless: true, args: flags, viewport });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.velloric && window.velloric.uciokAt !== null);
  return { context, page };
}

async function square(page, sq) {
  const box = await page.locator('cg-board').boundingBox();
  const s = box.width / 8;
  await page.mouse.click(box.x + (sq.charCodeAt(0) - 96.5) * s, box.y + (8.5 - Number(sq[1])) * s);
}

// A short game that ends in a trap, reviewed, then analysed at a move of the main line.
const GAME = '1. e4 e5 2. Nf3 Nc6 3. Bc4 Nd4 4. Nxe5 Qg5 5. Nxf7 Qxg2 6. Rf1 Qxe4+ 7. Be2 Nf3#';
async function analysis(page, pictureName, depth) {
  await page.click('#tab-analyse');
  await page.fill('#position-text', GAME);
  await page.click('#load-position');
  await page.click('#review');
  await page.locator('#readout', { hasText: 'Reviewed' }).waitFor({ timeout: 120000 });
  await page.click('#moves .move:text-is("Nxe5")');
  await page.click('#analyse');
  await page.waitForFunction((d) => window.velloric.lines.some((l) => l.depth >= d), depth, { timeout: 60000 });
  await page.click('#stop');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, pictureName), fullPage: pictureName === 'phone.png' });
}

try {
  const wide = await open({ width: 1280, height: 800 });
  await wide.page.selectOption('#strength', '1800');
  await wide.page.click('#new-game');
  for (const [from, to] of [['e2', 'e4'], ['g1', 'f3'], ['f1', 'c4']]) {
    const answered = await wide.page.evaluate(() => window.velloric.bestmoves.length);
    await square(wide.page, from);
    await square(wide.page, to);
    await wide.page.waitForFunction((n) => window.velloric.bestmoves.length > n, answered, { timeout: 30000 });
  }
  await wide.page.waitForTimeout(400);
  await square(wide.page, 'd2');  // a piece picked up: its moves shown
  await wide.page.screenshot({ path: path.join(out, 'play.png') });
  await analysis(wide.page, 'analysis.png', 18);
  await wide.context.close();

  const phone = await open({ width: 390, height: 844 });
  await analysis(phone.page, 'phone.png', 14);
  await phone.context.close();
} finally {
  for (const profile of profiles) rmSync(profile, { recursive: true, force: true });
  server.kill();
}
console.log(`written ${out}/play.png, analysis.png and phone.png`);
