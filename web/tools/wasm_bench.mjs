#!/usr/bin/env node
// Speed of the WebAssembly programs against the native one: `bench` nodes per second of the native
// program, of velloric.js under Node.js (threaded and plain program) and in headless Chromium (in a
// worker of a cross-origin isolated page: plain, threaded with 1 and with 4 threads), for each
// build folder given (e.g. one without and one with SIMD); then each folder's .wasm sizes raw and
// compressed, and the time from opening the page to "uciok". Runs alternate round by round; the
// one-thread runs are pinned to one core (taskset), the four-thread browser run to five.
//
//   node web/tools/wasm_bench.mjs [--native PROGRAM] [--rounds N] [--core C] [--depth D] FOLDER...
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { gzipSync, brotliCompressSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const value = args[at + 1];
  args.splice(at, 2);
  return value;
};
const native = option('--native', path.join(root, 'build', 'velloric-popcnt'));
const rounds = Number(option('--rounds', '3'));
const core = Number(option('--core', '3'));
const depth = option('--depth', '13');
const folders = args.length ? args : [path.join(root, 'build-wasm')];
const pin = (cores) => ['taskset', '-c', cores];
const oneCore = String(core), fiveCores = `${core}-${core + 4}`;

function nps(text) {
  const nodes = /^Nodes\s*:\s*(\d+)/m.exec(text), speed = /^NPS\s*:\s*(\d+)/m.exec(text);
  if (!speed) throw new Error('no NPS in: ' + text.slice(-300));
  return { nodes: Number(nodes[1]), nps: Number(speed[1]) };
}

function run(command, env = {}) {
  return execFileSync(command[0], command.slice(1), { encoding: 'utf8', env: { ...process.env, ...env } });
}

function startServer(folder) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(root, 'web', 'tools', 'web_server.js'), '--port', '0', '--engine', folder],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.setEncoding('utf8');
    child.stdout.once('data', (t) => resolve({ child, url: /serving (\S+)/.exec(t)[1] }));
    child.once('exit', (c) => reject(new Error('server ended ' + c)));
  });
}

async function launch(cores) {
  const profile = mkdtempSync(path.join(tmpdir(), 'velloric-bench-'));
  const executablePath = run(['sh', '-c', 'command -v chromium']).trim();
  const flags = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--no-first-run', '--disable-quic', '--disable-gpu'];
  if (process.getuid() === 0) flags.push('--no-sandbox');
  // taskset on the browser's own process: its renderer and workers inherit the mask.
  const wrapper = path.join(profile, 'chromium');
  require('node:fs').writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${cores} ${executablePath} "$@"\n`, { mode: 0o755 });
  const context = await chromium.launchPersistentContext(path.join(profile, 'data'),
                                                         { executablePath: wrapper, headless: true, args: flags });
  return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); } };
}

async function browserBench(context, url, programHash, benchArgs) {
  const page = await context.newPage();
  await page.goto(url + 'engine/velloric.js');  // any page of the origin: the worker is what counts
  const text = await page.evaluate(({ script }) => new Promise((resolve, reject) => {
    const worker = new Worker(script);
    const lines = [];
    worker.onmessage = (e) => {
      lines.push(e.data);
      if (String(e.data).startsWith('NPS')) { worker.terminate(); resolve(lines.join('\n')); }
    };
    worker.onerror = (e) => reject(new Error(e.message));
  }), { script: `${url}engine/velloric.js?arguments=${encodeURIComponent(benchArgs)}${programHash}` });
  await page.close();
  return nps(text);
}

async function uciokTime(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.velloric && window.velloric.uciokAt !== null, null, { timeout: 60000 });
  const t = await page.evaluate(() => window.velloric.uciokAt);
  await page.close();
  return t;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = new Map();
const note = (name, value) => { if (!results.has(name)) results.set(name, []); results.get(name).push(value); };

const servers = await Promise.all(folders.map(startServer));
const one = await launch(oneCore), five = await launch(fiveCores);
try {
  for (let r = 0; r < rounds; r++) {
    const n = nps(run([...pin(oneCore), native, 'bench', depth]));
    note('native ' + path.basename(native), n);
    for (const [i, folder] of folders.entries()) {
      const tag = path.basename(folder);
      const loader = path.join(folder, 'velloric.js');
      note(`${tag} node threads`, nps(run([...pin(oneCore), process.execPath, loader, 'bench', depth])));
      note(`${tag} node plain`, nps(run([...pin(oneCore), process.execPath, loader, 'bench', depth], { VELLORIC_PROGRAM: 'plain' })));
      const url = servers[i].url;
      note(`${tag} chromium plain`, await browserBench(one.context, url, '#plain', `bench ${depth}`));
      note(`${tag} chromium threads 1`, await browserBench(one.context, url, '', `bench ${depth} 1`));
      note(`${tag} chromium threads 4`, await browserBench(five.context, url, '', `bench ${depth} 4`));
      note(`${tag} uciok ms (page open to uciok, threaded)`, { ms: await uciokTime(one.context, url) });
    }
  }
} finally {
  await one.close();
  await five.close();
  for (const s of servers) s.child.kill();
}

const nativeNps = median(results.get('native ' + path.basename(native)).map((x) => x.nps));
console.log(`bench ${depth}, ${rounds} rounds, median of each; one-thread runs on core ${oneCore}`);
for (const [name, values] of results) {
  if (values[0].ms !== undefined) {
    console.log(`${name.padEnd(48)} ${median(values.map((v) => v.ms)).toFixed(0)} ms (${values.map((v) => v.ms.toFixed(0)).join(', ')})`);
    continue;
  }
  const m = median(values.map((v) => v.nps));
  const nodes = [...new Set(values.map((v) => v.nodes))].join('/');
  console.log(`${name.padEnd(48)} ${(m / 1e6).toFixed(2)} M nps  ${(m / nativeNps).toFixed(2)} of native  nodes ${nodes}`);
}
for (const folder of folders) {
  for (const file of readdirSync(folder).filter((f) => f.endsWith('.wasm'))) {
    const bytes = readFileSync(path.join(folder, file));
    console.log(`${path.basename(folder)}/${file}: ${bytes.length} bytes, gzip -9 ${gzipSync(bytes, { level: 9 }).length}, brotli ${brotliCompressSync(bytes).length}`);
  }
}
