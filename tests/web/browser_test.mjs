// The page and the worker in Debian's Chromium (headless, driven by Playwright): the page loads
// cleanly, a move made by clicking is answered on the board, analysis deepens and stops, bad input
// is refused, a dead worker comes back, and the UCI exchange through messages works for both
// programs. Run by `make test-wasm` (node --test) against build-wasm/ (or $VELLORIC_WASM_BUILD)
// served by web/tools/web_server.js (tests/web/harness.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { root, Chess, startServer, launchBrowser, closeAll, openPage as open, clickSquare } from './harness.mjs';

let browser;
let isolatedUrl, plainUrl;

before(async () => {
  isolatedUrl = (await startServer([])).url;
  plainUrl = (await startServer(['--no-isolation'])).url;
  browser = await launchBrowser();
});

after(() => closeAll(browser));

const openPage = (url) => open(browser, url);

test('the isolated page loads the threaded program with no console error', async () => {
  const { page, errors } = await openPage(isolatedUrl);
  const state = await page.evaluate(() => ({ program: window.velloric.program, isolated: crossOriginIsolated,
                                             notice: document.getElementById('notice').hidden }));
  assert.deepEqual(state, { program: 'velloric-threads', isolated: true, notice: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a page without isolation says so and runs the plain program', async () => {
  const { page, errors } = await openPage(plainUrl);
  assert.equal(await page.evaluate(() => window.velloric.program), 'velloric-plain');
  await assert.doesNotReject(page.locator('#notice', { hasText: 'one thread' }).waitFor({ timeout: 5000 }));
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [name, url] of [['threaded', () => isolatedUrl], ['plain', () => plainUrl + '?program=plain']]) {
  test(`a move made by clicking is answered by a legal engine move on the board (${name})`, async () => {
    const { page, errors } = await openPage(url());
    await page.selectOption('#strength', 'full');
    await page.fill('#minutes', '1');
    await page.fill('#increment', '0');
    await page.click('#new-game');
    await clickSquare(page, 'e2');
    await clickSquare(page, 'e4');
    await page.waitForFunction(() => window.velloric.bestmoves.length >= 1, null, { timeout: 30000 });
    const seen = await page.evaluate(() => ({
      best: window.velloric.bestmoves[0],
      moves: document.getElementById('moves').textContent,
      pieces: [...document.querySelectorAll('cg-board piece')].map((p) => [p.cgKey, p.className]),
      lastMove: [...document.querySelectorAll('cg-board square.last-move')].map((s) => s.cgKey),
    }));
    const reply = seen.best.split(' ')[1];
    const game = new Chess();
    game.move('e4');
    const move = game.move({ from: reply.slice(0, 2), to: reply.slice(2, 4), promotion: reply[4] });
    assert.equal(seen.moves, `1. e4 ${move.san}`);
    assert.ok(seen.pieces.some(([key, cls]) => key === move.to && cls.startsWith('black')), `no black piece on ${move.to}`);
    assert.ok(!seen.pieces.some(([key]) => key === move.from), `a piece is still on ${move.from}`);
    assert.deepEqual(seen.lastMove.sort(), [move.from, move.to].sort());
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('analysis shows lines that grow in depth and stops on request', async () => {
  const { page, errors } = await openPage(isolatedUrl);
  await page.click('#tab-analyse');
  await page.fill('#position-text', 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3');
  await page.click('#load-position');
  await page.selectOption('#multipv', '3');
  await page.click('#analyse');
  await page.waitForFunction(() => window.velloric.lines.some((l) => l.depth >= 10), null, { timeout: 60000 });
  const rows = await page.locator('#lines tbody tr').count();
  assert.equal(rows, 3);
  const depths = await page.evaluate(() => window.velloric.lines.filter((l) => l.multipv === 1).map((l) => l.depth));
  assert.ok(depths.every((d, i) => i === 0 || d >= depths[i - 1]) && depths.at(-1) > depths[0], `depths ${depths}`);
  assert.match(await page.locator('#lines tbody tr').first().innerText(), /\d+\/\d+(\.\d)?\/\d+/);  // W/D/L
  assert.notEqual(await page.locator('#eval-text').innerText(), '');
  const stoppedIn = await page.evaluate(async () => {
    const start = performance.now();
    document.getElementById('stop').click();
    while (!document.getElementById('stop').disabled) await new Promise((r) => setTimeout(r, 10));
    return performance.now() - start;
  });
  assert.ok(stoppedIn < 1000, `stopped after ${stoppedIn} ms`);
  const count = await page.evaluate(() => window.velloric.lines.length);
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.velloric.lines.length), count, 'lines after the stop');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a Chess960 castle made on the board reaches the engine as the king onto its rook', async () => {
  const { page, errors } = await openPage(isolatedUrl);
  await page.click('#tab-analyse');
  await page.fill('#position-text', 'r3k3/pppp4/8/8/8/8/5PPP/1R2K1R1 w GBa - 0 1');
  await page.click('#load-position');
  await clickSquare(page, 'e1');
  await clickSquare(page, 'b1');  // queenside: the king to c1, the rook to d1
  await page.waitForFunction(() => document.getElementById('moves').textContent !== '', null, { timeout: 5000 });
  const seen = await page.evaluate(() => ({
    moves: document.getElementById('moves').textContent, fen: window.velloric.fen(),
  }));
  assert.equal(seen.moves, '1. O-O-O');
  assert.equal(seen.fen.split(' ')[0], 'r3k3/pppp4/8/8/8/8/5PPP/2KR2R1');
  await page.click('#analyse');
  await page.waitForFunction(() => window.velloric.lines.some((l) => l.depth >= 6), null, { timeout: 30000 });
  await page.click('#stop');
  // The engine searched the castled position: its line reads as Black's moves there (the page
  // turns it into SAN in that position and stops at the first move that is not legal).
  const first = await page.locator('#lines tbody tr').first().locator('td').last().innerText();
  assert.match(first, /^\S+/);
  assert.match(await page.locator('#engine-log').textContent(), /> position fen r3k3\/pppp4\/8\/8\/8\/8\/5PPP\/1R2K1R1 w GBa - 0 1 moves e1b1/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('bad input is refused with a message and the position kept', async () => {
  const { page } = await openPage(isolatedUrl);
  await page.click('#tab-analyse');
  const before = await page.evaluate(() => window.velloric.fen());
  for (const bad of ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1', '8/8/8/8/8/8/8/8 w - - 0 1', '1. e4 e5 2. Ke3 Qh4']) {
    await page.fill('#position-text', bad);
    await page.click('#load-position');
    await assert.doesNotReject(page.locator('#notice.error', { hasText: 'Not a position' }).waitFor({ timeout: 3000 }), bad);
    assert.equal(await page.evaluate(() => window.velloric.fen()), before, bad);
  }
  // A file that is no Polyglot book is refused before it reaches the engine.
  await page.setInputFiles('#book-file', { name: 'notes.bin', mimeType: 'application/octet-stream',
                                           buffer: Buffer.from('not a book at all') });
  await assert.doesNotReject(page.locator('#notice.error', { hasText: 'not a Polyglot book' }).waitFor({ timeout: 3000 }));
  assert.equal(await page.locator('#book-status').innerText(), 'no book');
  // The engine refuses a bad FEN sent to it directly, and answers on.
  const answer = await page.evaluate(() => new Promise((resolve) => {
    const w = window.velloric.engine.worker;
    const seen = [];
    w.addEventListener('message', (e) => {
      seen.push(e.data);
      if (e.data === 'readyok') resolve(seen);
    });
    w.postMessage('position fen 9/8/8/8/8/8/8/8 w - - 0 1');
    w.postMessage('isready');
  }));
  assert.ok(answer.some((l) => l.startsWith('info string invalid fen')), answer.join('|'));
  await page.close();
});

test('a Polyglot book the user picks is handed to the engine', async (t) => {
  const book = path.join(root, '..', 'shared', 'polyglot', 'test.bin');
  if (!existsSync(book)) return t.skip(`no ${book}`);
  const { page, errors } = await openPage(isolatedUrl);
  await page.setInputFiles('#book-file', book);
  await assert.doesNotReject(page.locator('#book-status', { hasText: 'test.bin: 290 entries' }).waitFor({ timeout: 5000 }));
  await page.waitForFunction(() => document.getElementById('engine-log').textContent
    .includes('info string book file /books/book.bin: 290 entries'), null, { timeout: 5000 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a worker that stops answering is restarted and the page says so', async () => {
  const { page } = await openPage(isolatedUrl + '?watchdog=1500');
  await page.evaluate(() => {
    window.velloric.engine.worker.terminate();
    window.velloric.isReady().catch(() => {});
  });
  await assert.doesNotReject(page.locator('#notice.error', { hasText: 'started again' }).waitFor({ timeout: 10000 }));
  await page.waitForFunction(() => window.velloric.restarts === 1, null, { timeout: 5000 });
  assert.equal(await page.evaluate(() => window.velloric.isReady().then(() => 'ready')), 'ready');
  await page.close();
});

// The UCI exchange a site has with the worker, each engine line one message without a line end.
for (const [name, suffix, id] of [['threaded', '', 'Velloric 10.55 (WebAssembly, threads)'],
                                  ['plain', '#plain', 'Velloric 10.55 (WebAssembly)']]) {
  test(`the worker speaks UCI through messages (${name} program)`, async () => {
    const { page } = await openPage(isolatedUrl);
    const result = await page.evaluate(async (scriptUrl) => {
      const worker = new Worker(scriptUrl);
      const lines = [];
      let waiting = null;
      worker.onmessage = (e) => {
        lines.push(e.data);
        if (waiting && String(e.data).startsWith(waiting.prefix)) { const w = waiting; waiting = null; w.resolve(e.data); }
      };
      const expect = (prefix, ms) => new Promise((resolve, reject) => {
        waiting = { prefix, resolve };
        setTimeout(() => reject(new Error(`no ${prefix} in ${ms} ms: ${lines.slice(-3).join('|')}`)), ms);
      });
      const out = {};
      worker.postMessage('uci');
      await expect('uciok', 30000);
      out.id = lines.find((l) => String(l).startsWith('id name'));
      worker.postMessage('isready');
      await expect('readyok', 5000);
      worker.postMessage('position startpos moves e2e4');
      worker.postMessage('go depth 10');
      out.bestmove = await expect('bestmove', 30000);
      worker.postMessage('go infinite');
      await new Promise((r) => setTimeout(r, 500));
      worker.postMessage('isready');
      await expect('readyok', 1000);  // answered during the search
      const start = performance.now();
      worker.postMessage('stop');
      await expect('bestmove', 1000);
      out.stopMs = performance.now() - start;
      // A ponder search holds its answer until "ponderhit", then keeps to its clock.
      const answers = () => lines.filter((l) => String(l).startsWith('bestmove')).length;
      // An infinite search that ends by itself (a mate in one) still waits for "stop".
      worker.postMessage('position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
      const beforeMate = answers();
      worker.postMessage('go infinite');
      await new Promise((r) => setTimeout(r, 600));
      out.answeredBeforeStop = answers() !== beforeMate;
      worker.postMessage('stop');
      out.mateAnswer = await expect('bestmove', 1000);
      const before = answers();
      worker.postMessage('position startpos moves e2e4 e7e5');
      worker.postMessage('go ponder wtime 2000 btime 2000');
      await new Promise((r) => setTimeout(r, 400));
      out.answeredWhilePondering = answers() !== before;
      worker.postMessage('ponderhit');
      out.afterPonderhit = await expect('bestmove', 3000);
      // A message of 2.5 MB (a long game's moves) is taken as one line, as natively.
      worker.postMessage('position startpos moves' + ' g1f3 g8f6 f3g1 f6g8'.repeat(125000));
      worker.postMessage('perft 3');
      out.longLinePerft = await expect('8902', 60000);
      out.allStrings = lines.every((l) => typeof l === 'string' && !l.includes('\n'));
      out.program = lines[0];
      worker.terminate();
      return out;
    }, isolatedUrl + 'engine/velloric.js' + suffix);
    assert.equal(result.id, 'id name ' + id);
    assert.match(result.bestmove, /^bestmove [a-h][1-8][a-h][1-8]/);
    assert.ok(result.stopMs < 1000, `stop answered after ${result.stopMs} ms`);
    assert.equal(result.answeredBeforeStop, false, 'bestmove of go infinite before stop');
    assert.equal(result.mateAnswer, 'bestmove d1d8');
    assert.equal(result.answeredWhilePondering, false, 'bestmove before ponderhit');
    assert.match(result.afterPonderhit, /^bestmove [a-h][1-8][a-h][1-8]/);
    assert.equal(result.longLinePerft, '8902');
    assert.ok(result.allStrings, 'a message that is not one line');
    assert.match(result.program, new RegExp(`^info string program velloric-${name === 'plain' ? 'plain' : 'threads'} `));
    await page.close();
  });
}
