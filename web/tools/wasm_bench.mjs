#!/usr/bin/env node
// Speed of the WebAssembly programs against the native one: `bench` nodes per second of the native
// program, of velloric.js under Node.js (threaded and plain program) and in headless Chromium (in a
// worker of a cross-origin isolated page: plain, and threaded with each count of --threads), for
// each build folder given (e.g. one without and one with SIMD); then each folder's .wasm sizes raw
// and compressed, and the time from opening the page to "uciok". Runs alternate round by round; a
// run of N threads is pinned to N cores (taskset), N + 1 for more than one thread (the command
// loop's own thread beside them).
//
// The native program runs twice: as it is, and without transparent huge pages, which a browser
// does not give its WebAssembly memory (nor Node.js).
//
// Two speeds for each run: by the clock (what bench prints), and by the processor time the run's
// processes took (the browser's included), less that of a `bench 1` of the same kind (start-up and
// compilation). On a shared machine the second is the steadier: the time others take the core from
// the run is not counted. For more than one thread it is the speed per thread.
//
//   node web/tools/wasm_bench.mjs [--native PROGRAM] [--rounds N] [--core C] [--depth D]
//                                 [--threads 1,2,4] FOLDER...
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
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
const threadCounts = option('--threads', '1,2,4').split(',').map(Number);
const folders = args.length ? args : [path.join(root, 'build-wasm')];
const pin = (cores) => ['taskset', '-c', cores];
const coresFor = (threads) => (threads === 1 ? String(core) : `${core}-${core + threads}`);
const oneCore = coresFor(1);

// Processor seconds of a process and every process below it (live ones from /proc; the reaped
// children of a process are in its own cutime and cstime).
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
function treeSeconds(root) {
  const stats = new Map();
  for (const name of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const text = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      stats.set(Number(name), { parent: Number(fields[1]), ticks: fields.slice(11, 15).reduce((a, b) => a + Number(b), 0) });
    } catch { /* ended meanwhile */ }
  }
  let ticks = 0;
  const below = (pid) => { for (const [p, st] of stats) if (st.parent === pid) { ticks += st.ticks; below(p); } };
  ticks += stats.get(root)?.ticks ?? 0;
  below(root);
  return ticks / TICKS;
}
const selfSeconds = () => {
  const fields = readFileSync('/proc/self/stat', 'utf8').split(') ')[1].split(' ');
  return fields.slice(11, 15).reduce((a, b) => a + Number(b), 0) / TICKS;
};

function nps(text) {
  const nodes = /^Nodes\s*:\s*(\d+)/m.exec(text), speed = /^NPS\s*:\s*(\d+)/m.exec(text);
  if (!speed) throw new Error('no NPS in: ' + text.slice(-300));
  return { nodes: Number(nodes[1]), nps: Number(speed[1]) };
}

function run(command, env = {}) {
  const before = selfSeconds();
  const text = execFileSync(command[0], command.slice(1), { encoding: 'utf8', env: { ...process.env, ...env } });
  return { ...nps(text), cpu: selfSeconds() - before };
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
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const flags = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--no-first-run', '--disable-quic', '--disable-gpu'];
  if (process.getuid() === 0) flags.push('--no-sandbox');
  // taskset on the browser's own process: its renderer and workers inherit the mask.
  const wrapper = path.join(profile, 'chromium');
  writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${cores} ${executablePath} "$@"\n`, { mode: 0o755 });
  const context = await chromium.launchPersistentContext(path.join(profile, 'data'),
                                                         { executablePath: wrapper, headless: true, args: flags });
  return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); } };
}

async function browserBench(context, url, programHash, benchArgs) {
  const page = await context.newPage();
  await page.goto(url + 'engine/velloric.js');  // any page of the origin: the worker is what counts
  const before = browserSeconds();
  const text = await page.evaluate(({ script }) => new Promise((resolve, reject) => {
    const worker = new Worker(script);
    const lines = [];
    worker.onmessage = (e) => {
      lines.push(e.data);
      if (String(e.data).startsWith('NPS')) { worker.terminate(); resolve(lines.join('\n')); }
    };
    worker.onerror = (e) => reject(new Error(e.message));
  }), { script: `${url}engine/velloric.js?arguments=${encodeURIComponent(benchArgs)}${programHash}` });
  const cpu = browserSeconds() - before;
  await page.close();
  return { ...nps(text), cpu };
}

// The browsers' processes are this one's children (through the wrapper's exec), and the server's:
// the servers idle during a run, so all below this process is the browser's work.
const browserSeconds = () => treeSeconds(process.pid) - selfSeconds();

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

const NO_HUGE_PAGES = 'import ctypes, os, sys\n' +
  'if ctypes.CDLL(None).prctl(41, 1, 0, 0, 0): sys.exit("prctl failed")\n' +
  'os.execv(sys.argv[1], sys.argv[1:])';

// A run less the processor time of the same run at depth 1: what start-up and compilation took.
// The first run of a kind is left out: a browser compiles a module once and keeps it.
async function measured(runAt) {
  await runAt('1');
  const start = await runAt('1');
  const result = await runAt(depth);
  return { ...result, cpu: Math.max(result.cpu - start.cpu, 1e-3) };
}

const servers = await Promise.all(folders.map(startServer));
const browsers = new Map();
try {
  for (const threads of new Set([1, ...threadCounts])) browsers.set(threads, await launch(coresFor(threads)));
  for (let r = 0; r < rounds; r++) {
    note('native ' + path.basename(native), await measured((d) => run([...pin(oneCore), native, 'bench', d])));
    // The same program without transparent huge pages (prctl PR_SET_THP_DISABLE, kept across exec),
    // as a browser's memory is: the table's random probes then miss the TLB.
    note('native, 4 KB pages', await measured((d) => run([...pin(oneCore), 'python3', '-c', NO_HUGE_PAGES, native, 'bench', d])));
    for (const [i, folder] of folders.entries()) {
      const tag = path.basename(folder);
      const loader = path.join(folder, 'velloric.js');
      note(`${tag} node threads`, await measured((d) => run([...pin(oneCore), process.execPath, loader, 'bench', d])));
      note(`${tag} node plain`, await measured((d) => run([...pin(oneCore), process.execPath, loader, 'bench', d],
                                                          { VELLORIC_PROGRAM: 'plain' })));
      const url = servers[i].url;
      const one = browsers.get(1).context;
      note(`${tag} chromium plain`, await measured((d) => browserBench(one, url, '#plain', `bench ${d}`)));
      for (const threads of threadCounts) {
        const context = browsers.get(threads).context;
        note(`${tag} chromium threads ${threads}`,
             await measured((d) => browserBench(context, url, '', `bench ${d} ${threads}`)));
      }
      note(`${tag} uciok ms (page open to uciok, threaded)`, { ms: await uciokTime(one, url) });
    }
  }
} finally {
  for (const b of browsers.values()) await b.close();
  for (const s of servers) s.child.kill();
}

const nativeRuns = results.get('native ' + path.basename(native));
const nativeNps = median(nativeRuns.map((x) => x.nps));
const nativeCpuNps = median(nativeRuns.map((x) => x.nodes / x.cpu));
console.log(`bench ${depth}, ${rounds} rounds, median of each; one-thread runs on core ${oneCore}; ` +
            'by the clock, then by processor time (per thread)');
for (const [name, values] of results) {
  if (values[0].ms !== undefined) {
    console.log(`${name.padEnd(48)} ${median(values.map((v) => v.ms)).toFixed(0)} ms (${values.map((v) => v.ms.toFixed(0)).join(', ')})`);
    continue;
  }
  const m = median(values.map((v) => v.nps));
  const perThread = median(values.map((v) => v.nodes / v.cpu));
  const nodes = [...new Set(values.map((v) => v.nodes))].join('/');
  console.log(`${name.padEnd(40)} ${(m / 1e6).toFixed(2)} M nps  ${(m / nativeNps).toFixed(2)} of native  | ` +
              `${(perThread / 1e6).toFixed(2)} M per processor second  ${(perThread / nativeCpuNps).toFixed(2)}  nodes ${nodes}`);
}
for (const folder of folders) {
  for (const file of readdirSync(folder).filter((f) => f.endsWith('.wasm'))) {
    const bytes = readFileSync(path.join(folder, file));
    console.log(`${path.basename(folder)}/${file}: ${bytes.length} bytes, gzip -9 ${gzipSync(bytes, { level: 9 }).length}, brotli ${brotliCompressSync(bytes).length}`);
  }
}
