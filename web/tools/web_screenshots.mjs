#!/usr/bin/env node
// Takes the README's pictures of the page in headless Chromium: a game under way
// (web/screenshots/play.png) and an analysis with three lines (web/screenshots/analysis.png).
//
//   node web/tools/web_screenshots.mjs      (after make wasm and npm ci in web/)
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
const profile = mkdtempSync(path.join(tmpdir(), 'velloric-shots-'));
const flags = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--no-first-run', '--disable-quic', '--disable-gpu'];
if (process.getuid() === 0) flags.push('--no-sandbox');
const context = await chromium.launchPersistentContext(profile, {
  executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
  headless: true, args: flags, viewport: { width: 1040, height: 600 },
});
try {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.velloric.uciokAt !== null);
  const square = async (sq) => {
    const box = await page.locator('cg-board').boundingBox();
    const s = box.width / 8;
    await page.mouse.click(box.x + (sq.charCodeAt(0) - 96.5) * s, box.y + (8.5 - Number(sq[1])) * s);
  };
  await page.selectOption('#strength', '1800');
  await page.click('#new-game');
  for (const [from, to] of [['e2', 'e4'], ['g1', 'f3'], ['f1', 'c4']]) {
    const answered = await page.evaluate(() => window.velloric.bestmoves.length);
    await square(from);
    await square(to);
    await page.waitForFunction((n) => window.velloric.bestmoves.length > n, answered, { timeout: 30000 });
  }
  await page.waitForTimeout(400);
  await square('d2');  // a piece picked up: its moves shown
  await page.screenshot({ path: path.join(out, 'play.png') });

  await page.click('#tab-analyse');
  await page.fill('#position-text', '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7');
  await page.click('#load-position');
  await page.click('#analyse');
  await page.waitForFunction(() => window.velloric.lines.some((l) => l.depth >= 16), null, { timeout: 60000 });
  await page.click('#stop');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, 'analysis.png') });
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  server.kill();
}
console.log(`written ${out}/play.png and analysis.png`);
