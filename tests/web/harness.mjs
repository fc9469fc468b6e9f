// What the browser tests share: the page's server on a free port, Debian's Chromium (headless,
// driven by Playwright), a page whose console errors are collected, and clicks on the board.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

export const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const require = createRequire(path.join(root, 'web', 'package.json'));
const { chromium } = require('playwright-core');
export const { Chess } = require('chess.js');
export const engineFolder = path.resolve(root, process.env.VELLORIC_WASM_BUILD || 'build-wasm');
export const serverScript = path.join(root, 'web', 'tools', 'web_server.js');

const servers = [];
// Starts the server (script, arguments: the first --engine counts); resolves to its address, with
// what it wrote to stderr.
export function startServer(extra, script = serverScript) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [script, ...extra, '--port', '0', '--engine', engineFolder],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    servers.push(child);
    const said = { stderr: '' };
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => { said.stderr += text; process.stderr.write(text); });
    child.stdout.setEncoding('utf8');
    child.stdout.once('data', (text) => {
      const m = /serving (http:\/\/\S+)/.exec(text);
      if (m) resolve({ url: m[1], said }); else reject(new Error('server said: ' + text));
    });
    child.once('exit', (code) => reject(new Error('server ended with ' + code)));
  });
}

const profiles = [];
export async function launchBrowser(viewport = { width: 1100, height: 720 }) {
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = mkdtempSync(path.join(tmpdir(), 'velloric-chromium-'));
  profiles.push(profile);
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--disable-quic', '--disable-gpu'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launchPersistentContext(profile, { executablePath, headless: true, args, viewport,
                                                     acceptDownloads: true });
}

export async function closeAll(browser) {
  if (browser) await browser.close();
  for (const child of servers) child.kill();
  for (const profile of profiles) rmSync(profile, { recursive: true, force: true });
}

// A page whose console errors and uncaught exceptions are collected, once the engine said uciok.
export async function openPage(browser, url, { waitEngine = true } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  if (waitEngine) {
    await page.waitForFunction(() => window.velloric && window.velloric.uciokAt !== null, null, { timeout: 30000 });
  }
  return { page, errors };
}

// Clicks the centre of a square of the board, whichever side is at the bottom.
export async function clickSquare(page, square) {
  const box = await page.locator('cg-board').boundingBox();
  const black = await page.locator('.cg-wrap.orientation-black').count();
  let file = square.charCodeAt(0) - 97, rank = Number(square[1]);
  if (black) { file = 7 - file; rank = 9 - rank; }
  const size = box.width / 8;
  await page.mouse.click(box.x + (file + 0.5) * size, box.y + (8 - rank + 0.5) * size);
}
