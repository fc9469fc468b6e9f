// The installed package's README, run as written: each fenced example (the library with require()
// and with import, the command, the worker in a page in Chromium, with and without cross-origin
// isolation) must end without error and print what its "-> TEXT" comments promise. In a promise a
// move stands for any move, a number for any number, "..." for anything. Then the library's
// answers to misuse, and its parser on the lines the engine writes. Called by package_test.sh.
//
//   node tests/web/package_examples.mjs PROJECT BOOK   (PROJECT has node_modules/velloric)
import { spawnSync, execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const [project, book] = process.argv.slice(2).map((p) => path.resolve(p));
const installed = path.join(project, 'node_modules', 'velloric');
const readme = readFileSync(path.join(installed, 'README.md'), 'utf8');

function promisePattern(text) {
  const words = text.trim().split(/(\.\.\.|[a-h][1-8][a-h][1-8][qrbn]?\b|-?\d+)/);
  const source = words.map((w, i) => {
    if (i % 2 === 0) return w.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    if (w === '...') return '.*';
    return /\d$/.test(w) && !/[a-h]/.test(w) ? '-?\\d+' : '[a-h][1-8][a-h][1-8][qrbn]?';
  }).join('');
  return new RegExp('^' + source + '$');
}

const examples = [...readme.matchAll(/^```(\w+)\n([\s\S]*?)^```$/gm)].map(([, language, code], index) => {
  const promises = [...code.matchAll(/(?:\/\/|#) -> (.*)$/gm)].map((m) => m[1]);
  const kind = language === 'sh' ? 'command' : code.includes('new Worker(') ? 'page'
             : code.includes('require(') ? 'require' : 'import';
  return { index, kind, code, promises };
});
for (const kind of ['require', 'import', 'command', 'page'])
  assert.ok(examples.some((e) => e.kind === kind), `the README has no ${kind} example`);

let failures = 0;
function check(example, where, output) {
  const lines = output.split('\n');
  for (const promise of example.promises) {
    if (lines.some((line) => promisePattern(promise).test(line))) continue;
    failures++;
    console.error(`example ${example.index} (${example.kind}, ${where}) promises "${promise}"; it printed:\n` +
                  lines.slice(0, 40).join('\n'));
  }
}

function runNode(example) {
  const file = path.join(project, `example-${example.index}.${example.kind === 'require' ? 'cjs' : 'mjs'}`);
  writeFileSync(file, example.code);
  const run = spawnSync(process.execPath, [file], { cwd: project, encoding: 'utf8', timeout: 60000 });
  if (run.status !== 0) {
    failures++;
    console.error(`example ${example.index} (${example.kind}) ended with ${run.status ?? run.signal}: ${run.stderr}`);
  }
  check(example, 'node', run.stdout);
}

function runCommands(example) {
  for (const command of example.code.split('\n').filter((l) => l.trim() && !l.trim().startsWith('#'))) {
    const run = spawnSync('sh', ['-c', command], { cwd: project, encoding: 'utf8', timeout: 120000,
                                                 input: 'uci\nisready\nquit\n' });
    if (run.status !== 0) {
      failures++;
      console.error(`"${command}" ended with ${run.status ?? run.signal}: ${run.stderr}`);
    }
    check({ ...example, promises: [...command.matchAll(/# -> (.*)$/g)].map((m) => m[1]) }, command, run.stdout);
  }
}

// The project's folder over HTTP, with or without the headers that give a page shared memory.
function serve(isolated) {
  const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const headers = isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
    if (name === '/') {
      response.writeHead(200, { ...headers, 'Content-Type': 'text/html' });
      return response.end('<!doctype html><title>example</title>');
    }
    const file = path.join(project, path.normalize(name));
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { ...headers, 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function runPages(pages) {
  const require = createRequire(path.join(root, 'web', 'package.json'));
  const { chromium } = require('playwright-core');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const profile = mkdtempSync(path.join(tmpdir(), 'velloric-examples-'));
  const browser = await chromium.launchPersistentContext(profile, { executablePath, headless: true, args });
  copyFileSync(book, path.join(project, 'book.bin'));
  try {
    for (const isolated of [true, false]) {
      const server = await serve(isolated);
      const origin = `http://127.0.0.1:${server.address().port}/`;
      for (const example of pages) {
        const page = await browser.newPage();
        const lines = [], errors = [];
        page.on('console', (message) => lines.push(message.text()));
        page.on('pageerror', (error) => errors.push(error.message));
        await page.goto(origin);
        await page.addScriptTag({ type: 'module', content: example.code });
        const where = isolated ? 'page, cross-origin isolated' : 'page';
        const program = isolated ? 'velloric-threads' : 'velloric-plain';
        const met = () => example.promises.every((p) => lines.some((line) => promisePattern(p).test(line)));
        for (let waited = 0; waited < 30000 && !met() && !errors.length; waited += 100) await page.waitForTimeout(100);
        if (errors.length) {
          failures++;
          console.error(`example ${example.index} (${where}) threw: ${errors.join('; ')}`);
        }
        if (!lines.some((line) => line.startsWith(`info string program ${program} `))) {
          failures++;
          console.error(`example ${example.index} (${where}) did not run ${program}: ${lines[0]}`);
        }
        check(example, where, lines.join('\n'));
        await page.close();
      }
      server.close();
    }
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

for (const example of examples) {
  if (example.kind === 'require' || example.kind === 'import') runNode(example);
  if (example.kind === 'command') runCommands(example);
}
await runPages(examples.filter((e) => e.kind === 'page'));

// Loading the package starts no engine: the host's standard input is left alone and it ends at once.
for (const [flag, code] of [['-e', "console.log(Object.keys(require('velloric')).join(' '))"],
                            ['--input-type=module', "import * as v from 'velloric'; console.log(typeof v.startEngine)"]]) {
  const args = flag === '-e' ? ['-e', code] : [flag, '-e', code];
  const run = spawnSync(process.execPath, args, { cwd: project, encoding: 'utf8', timeout: 10000, input: 'uci\n' });
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, flag === '-e' ? /^startEngine parseInfo Engine$/m : /^function$/m);
}

// Misuse is refused, and an engine that ends takes its waiting promises with it.
const { startEngine, parseInfo } = createRequire(path.join(project, 'package.json'))('velloric');
const engine = startEngine({ program: 'plain' });
assert.throws(() => engine.send('position startpos\ngo depth 30'), TypeError);
assert.throws(() => engine.send(42), TypeError);
await assert.rejects(engine.search({ position: 'startpos' }), TypeError);
await assert.rejects(engine.search({ position: 'startpos\nquit', go: 'depth 1' }), TypeError);
const id = engine.waitFor((line) => line.startsWith('id name'));
engine.send('uci');
assert.match(await id, /\(WebAssembly\)$/);
// Asked for together, the searches run one after the other, each with its own best move.
const [first, second] = await Promise.all([
  engine.search({ position: 'fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', go: 'depth 3' }),
  engine.search({ position: 'fen 4k3/8/8/8/8/8/8/3QK3 b - - 0 1', go: 'depth 2' }),
]);
assert.equal(first.bestmove, 'a1a8');
assert.deepEqual(first.info.score, { mate: 1 });
assert.equal(second.lines.filter((l) => l.startsWith('bestmove')).length, 1);
assert.ok(second.info.pv[0] === second.bestmove && second.bestmove.startsWith('e8'), JSON.stringify(second));
// A listener that throws fails its own search, not the host, and the next search gets its own answer.
const failing = engine.search({ position: 'startpos', go: 'depth 6', onInfo: () => { throw new Error('listener'); } });
const next = engine.search({ position: 'fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', go: 'depth 2' });
await assert.rejects(failing, /listener/);
assert.equal((await next).bestmove, 'a1a8');
const pending = engine.waitFor((line) => line === 'a line the engine never writes');
engine.send('quit');
await assert.rejects(pending, /the engine has ended \(status 0\)/);
assert.equal(engine.status, 0);
assert.throws(() => engine.send('uci'), /has ended/);
assert.equal(await engine.quit(), 0);

assert.deepEqual(parseInfo('info depth 9 seldepth 14 multipv 2 score mate -3 lowerbound wdl 0 10 990 nodes 1234 pv e2e4 e7e5'),
                 { depth: 9, seldepth: 14, multipv: 2, score: { mate: -3, bound: 'lower' }, wdl: [0, 10, 990],
                   nodes: 1234, pv: ['e2e4', 'e7e5'] });
assert.deepEqual(parseInfo('info string book move e2e4 (weight 3 of 9)'), { string: 'book move e2e4 (weight 3 of 9)' });
assert.equal(parseInfo('bestmove e2e4'), null);

if (failures) process.exit(1);
console.log(`package_examples: ${examples.length} README examples ran as written, the library's checks passed`);
