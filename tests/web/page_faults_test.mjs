// Faults a player met on the page: a page without its packages, positions the engine refuses,
// a move during analysis, finished positions, a new game after analysis, the small ones (raw
// parser messages, lines without move numbers, the evaluation's text and side, names, the log,
// promotion, the board's size) and a page that never set Threads or Hash.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, cpSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { root, serverScript, startServer, launchBrowser, closeAll, openPage, clickSquare, Chess } from './harness.mjs';

let browser, url;
before(async () => {
  ({ url } = await startServer([]));
  browser = await launchBrowser({ width: 1280, height: 800 });
});
after(() => closeAll(browser));

const lineCount = (page) => page.evaluate(() => window.velloric.lines.length);
const notice = (page) => page.evaluate(() => {
  const n = document.getElementById('notice');
  return n.hidden ? '' : n.textContent;
});

async function load(page, text) {
  await page.click('#tab-analyse');
  await page.fill('#position-text', text);
  await page.click('#load-position');
}

async function analyseTo(page, depth) {
  const seen = await lineCount(page);
  if (await page.locator('#analyse').isEnabled()) await page.click('#analyse');  // else it analyses on
  await page.waitForFunction(([n, d]) => window.velloric.lines.slice(n).some((l) => l.depth >= d),
                             [seen, depth], { timeout: 30000 });
}

test('without its npm packages or its engine the page and the server say what is missing', async () => {
  // The page's files and the server as a checkout has them before npm ci in web/.
  const copy = mkdtempSync(path.join(tmpdir(), 'velloric-nomodules-'));
  try {
    cpSync(path.join(root, 'web', 'page'), path.join(copy, 'web', 'page'), { recursive: true });
    const script = path.join(copy, path.relative(root, serverScript));
    mkdirSync(path.dirname(script), { recursive: true });
    cpSync(serverScript, script);
    const { url: bare, said } = await startServer([], script);
    for (let i = 0; i < 40 && !said.stderr; i++) await new Promise((r) => setTimeout(r, 50));
    assert.match(said.stderr, /chessground[^]*npm ci/);
    const { page } = await openPage(browser, bare, { waitEngine: false });
    await assert.doesNotReject(page.locator('#notice', { hasText: 'npm ci' }).waitFor({ timeout: 10000 }));
    assert.doesNotMatch(await page.locator('#engine-status').innerText(), /starting/);
    await page.close();
    // The packages there but no engine built: the same, naming make wasm.
    const noEngine = path.join(copy, 'empty');
    mkdirSync(noEngine);
    const { url: engineless, said: told } = await startServer(['--engine', noEngine]);
    for (let i = 0; i < 40 && !told.stderr; i++) await new Promise((r) => setTimeout(r, 50));
    assert.match(told.stderr, /engine is missing[^]*make wasm/);
    const second = await openPage(browser, engineless, { waitEngine: false });
    await assert.doesNotReject(second.page.locator('#notice', { hasText: 'make wasm' }).waitFor({ timeout: 10000 }));
    await second.page.close();
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
});

test('a position the engine refuses is not shown beside the lines of the previous one', async () => {
  const { page, errors } = await openPage(browser, url);
  const kept = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
  await load(page, kept);
  for (const refused of ['4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1', 'QQQQk3/QQQQ4/QQ6/8/8/8/8/4K3 w - - 0 1']) {
    await analyseTo(page, 6);
    await load(page, refused);
    await assert.doesNotReject(page.locator('#notice.error', { hasText: 'engine' }).waitFor({ timeout: 5000 }), refused);
    assert.equal(await page.evaluate(() => window.velloric.fen()), kept, refused);
    // Whatever is shown is of the position on the board.
    const seen = await lineCount(page);
    await analyseTo(page, 4);
    const legal = new Chess(kept).moves({ verbose: true }).map((m) => m.from + m.to);
    for (const first of await page.evaluate((n) => window.velloric.lines.slice(n).map((l) => l.pv.split(' ')[0]), seen)) {
      assert.ok(legal.includes(first), `${first} after ${refused}`);
    }
    await page.click('#stop');
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a move made during analysis is analysed, and Stop stops it', async () => {
  const { page, errors } = await openPage(browser, url);
  await load(page, 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  await analyseTo(page, 6);
  await clickSquare(page, 'e2');
  await clickSquare(page, 'e4');
  await page.waitForFunction(() => window.velloric.fen().split(' ')[1] === 'b', null, { timeout: 3000 });
  const seen = await lineCount(page);
  await page.waitForFunction((n) => window.velloric.lines.slice(n).some((l) => l.depth >= 4), seen, { timeout: 30000 });
  const after = await page.evaluate((n) => window.velloric.lines.slice(n).map((l) => l.pv.split(' ')[0]), seen);
  assert.ok(after.every((m) => /^[a-h][78]/.test(m)), `Black's moves: ${after}`);
  assert.equal(await page.locator('#stop').isDisabled(), false);
  await page.waitForTimeout(1500);  // the first search's answer has long arrived
  assert.equal(await page.locator('#stop').isDisabled(), false, 'Stop enabled while the engine searches');
  await page.click('#stop');
  await page.waitForFunction(() => document.getElementById('stop').disabled, null, { timeout: 1000 });
  const count = await lineCount(page);
  await page.waitForTimeout(800);
  assert.equal(await lineCount(page), count, 'lines after the stop');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a mated or stalemated position shows its result', async () => {
  const { page, errors } = await openPage(browser, url);
  for (const [fen, result, bar] of [['rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3', /checkmate.*black wins/i, /#/],
                                    ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', /stalemate/i, /0\.00|½/]]) {
    await load(page, fen);
    await page.click('#analyse');
    await assert.doesNotReject(page.locator('#lines', { hasText: result }).waitFor({ timeout: 5000 }), fen);
    assert.match(await page.locator('#eval-text').innerText(), bar, fen);
    await page.click('#stop');
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a new game starts without the last analysis or an old notice', async () => {
  const { page } = await openPage(browser, url);
  await load(page, '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
  await analyseTo(page, 4);
  assert.match(await page.locator('#eval-text').innerText(), /#1/);
  await load(page, 'not a position');
  assert.notEqual(await notice(page), '');
  await page.click('#tab-play');
  await page.click('#new-game');
  assert.equal(await notice(page), '');
  assert.doesNotMatch(await page.locator('#eval-text').innerText(), /#/);
  assert.equal(await page.locator('#lines tbody tr').count(), 0);
  await page.close();
});

test('refusals read as sentences, not the parsers\' messages', async () => {
  const { page } = await openPage(browser, url);
  for (const [bad, says] of [['1. e4 e5 {unclosed comment', /PGN/],
                             ['1. e4 e5 2. Ke3 Qh4', /Ke3/],
                             ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1', /rank/],
                             ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', /side to move/]]) {
    await load(page, bad);
    await page.locator('#notice.error').waitFor({ timeout: 3000 });
    const text = await notice(page);
    assert.match(text, says, bad);
    assert.doesNotMatch(text, /Expected|Invalid FEN|Invalid move in PGN/, bad);
  }
  await page.close();
});

test('lines carry move numbers from the position on the board', async () => {
  const { page } = await openPage(browser, url);
  for (const [fen, start] of [['r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3', /^3\. \S+ \S+ 4\. /],
                              ['r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3', /^3\.\.\. \S+ 4\. /]]) {
    await load(page, fen);
    await analyseTo(page, 8);
    await page.click('#stop');
    assert.match(await page.locator('#lines tbody tr').first().locator('td').last().innerText(), start, fen);
  }
  await page.close();
});

test('the evaluation reads level and follows the board\'s side; tab and button differ', async () => {
  const { page } = await openPage(browser, url);
  await load(page, 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3');
  await analyseTo(page, 6);
  await page.click('#stop');
  const style = await page.evaluate(() => {
    const s = getComputedStyle(document.getElementById('eval-text'));
    return { size: parseFloat(s.fontSize), transform: s.transform };
  });
  assert.ok(style.size >= 11, `font ${style.size}px`);
  assert.equal(style.transform, 'none');
  assert.notEqual(await page.locator('#tab-analyse').innerText(), await page.locator('#analyse').innerText());
  // Playing Black, White's share of the bar is at the top, as White is on the board.
  await page.click('#tab-play');
  await page.selectOption('#side', 'black');
  await page.click('#new-game');
  await page.waitForFunction(() => window.velloric.bestmoves.length >= 1, null, { timeout: 30000 });
  const boxes = await page.evaluate(() => ['eval-bar', 'eval-fill'].map((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return { top: r.top, bottom: r.bottom };
  }));
  assert.ok(Math.abs(boxes[0].top - boxes[1].top) < 1.5, JSON.stringify(boxes));
  await page.close();
});

test('the engine log opens at its last line', async () => {
  const { page } = await openPage(browser, url);
  await page.click('#log-box summary');
  const at = await page.evaluate(() => {
    const log = document.getElementById('engine-log');
    return { bottom: log.scrollTop + log.clientHeight, height: log.scrollHeight, client: log.clientHeight };
  });
  assert.ok(at.height > at.client, 'the log overflows');
  assert.ok(at.bottom >= at.height - 2, JSON.stringify(at));
  await page.close();
});

test('a promotion asks which piece', async () => {
  const { page, errors } = await openPage(browser, url);
  await load(page, '4k3/P7/8/8/8/8/8/4K3 w - - 0 1');
  await clickSquare(page, 'a7');
  await clickSquare(page, 'a8');
  await page.locator('#promotion button[data-piece="n"]').click({ timeout: 3000 });
  assert.equal(await page.evaluate(() => window.velloric.fen()), 'N3k3/8/8/8/8/8/8/4K3 b - - 0 1');
  assert.match(await page.locator('#moves').innerText(), /a8=N/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the board fills a wide window', async () => {
  const { page } = await openPage(browser, url);
  const width = (await page.locator('cg-board').boundingBox()).width;
  assert.ok(width >= 560, `board ${width} px wide on a 1280 x 800 window`);
  await page.close();
});

test('the page sets Threads and Hash', async () => {
  const { page } = await openPage(browser, url);
  await page.waitForFunction(() => /info string set Hash to \d+MB/.test(document.getElementById('engine-log').textContent),
                             null, { timeout: 10000 });
  const log = await page.locator('#engine-log').textContent();
  const cores = await page.evaluate(() => navigator.hardwareConcurrency);
  const threads = Number(/info string set Threads to (\d+)/.exec(log)?.[1]);
  assert.ok(threads >= Math.min(2, cores) && threads <= cores, `Threads ${threads} of ${cores} cores`);
  await page.close();
});
