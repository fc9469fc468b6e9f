// The page as a player's analysis board: the move list (numbers, clicks, keys, typed moves,
// variations, the analysis following it), PGN in and out, the review with its graph and marks,
// arrows and lines played out, the game's controls (take back, flip, resign, draw offers, PGN,
// FEN), a worker failing mid-analysis, the settings kept across visits with their readout, and a
// phone's screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startServer, launchBrowser, closeAll, openPage, clickSquare, Chess } from './harness.mjs';

let browser, url, plainUrl;
before(async () => {
  ({ url } = await startServer([]));
  ({ url: plainUrl } = await startServer(['--no-isolation']));
  browser = await launchBrowser({ width: 1280, height: 800 });
});
after(() => closeAll(browser));

const fen = (page) => page.evaluate(() => window.velloric.fen());
const movesText = (page) => page.locator('#moves').innerText();

async function load(page, text) {
  await page.click('#tab-analyse');
  await page.fill('#position-text', text);
  await page.click('#load-position');
}

function fenAfter(sans) {
  const chess = new Chess();
  for (const san of sans) chess.move(san);
  return chess.fen();
}

test('the move list: numbers, clicks, keys, variations, and the analysis follows it', async () => {
  const { page, errors } = await openPage(browser, url);
  await load(page, '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6');
  assert.equal(await movesText(page), '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6');
  assert.equal(await fen(page), fenAfter(['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6']));
  await page.click('#moves .move:text-is("Nf3")');
  assert.equal(await fen(page), fenAfter(['e4', 'e5', 'Nf3']));
  await page.locator('#moves').focus();
  for (const [key, sans] of [['ArrowLeft', ['e4', 'e5']], ['ArrowRight', ['e4', 'e5', 'Nf3']],
                             ['ArrowRight', ['e4', 'e5', 'Nf3', 'Nc6']], ['Home', []],
                             ['End', ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6']], ['ArrowUp', []]]) {
    await page.keyboard.press(key);
    assert.equal(await fen(page), fenAfter(sans), key);
  }
  // A move of its own after 1... e5 is a variation; the main line stays.
  await page.click('#moves .move:text-is("e5")');
  await clickSquare(page, 'd2');
  await clickSquare(page, 'd4');
  await page.locator('#moves .move.current:text-is("d4")').waitFor({ timeout: 3000 });
  assert.equal(await movesText(page), '1. e4 e5 2. Nf3 (2. d4) 2... Nc6 3. Bb5 a6');
  assert.equal(await page.locator('#moves .move.current').innerText(), 'd4');
  // A move typed in SAN is made as on the board; one that is not legal is marked and not made.
  await page.fill('#move-input', 'Ke6');
  await page.press('#move-input', 'Enter');
  assert.equal(await page.locator('#move-input.bad').count(), 1);
  await page.fill('#move-input', 'exd4');
  await page.press('#move-input', 'Enter');
  assert.equal(await movesText(page), '1. e4 e5 2. Nf3 (2. d4 exd4) 2... Nc6 3. Bb5 a6');
  assert.equal(await page.inputValue('#move-input'), '');
  // Analysis searches what is shown, and moves with it.
  await page.click('#analyse');
  await page.click('#moves .move:text-is("Bb5")');
  await page.waitForFunction(() => /> position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5\n> go infinite/
    .test(document.getElementById('engine-log').textContent), null, { timeout: 5000 });
  const seen = await page.evaluate(() => window.velloric.lines.length);
  await page.waitForFunction((n) => window.velloric.lines.slice(n).some((l) => l.depth >= 5), seen, { timeout: 30000 });
  const position = new Chess(fenAfter(['e4', 'e5', 'Nf3', 'Nc6', 'Bb5']));
  for (const first of await page.evaluate((n) => window.velloric.lines.slice(n).map((l) => l.pv.split(' ')[0]), seen)) {
    assert.ok(position.moves({ verbose: true }).some((m) => m.from + m.to + (m.promotion || '') === first), first);
  }
  await page.click('#stop');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a PGN with variations, comments and a Chess960 start is read and written back the same', async () => {
  const { page, errors } = await openPage(browser, url);
  const start = 'r3k3/pppp4/8/8/8/8/5PPP/1R2K1R1 w GBa - 0 1';
  await load(page, `[Event "Casual"]\n[Variant "Chess960"]\n[SetUp "1"]\n[FEN "${start}"]\n\n` +
                   '1. O-O-O {onto the b1 rook} a5 (1... O-O-O 2. Kb1) 2. Kb1 $1 a4 *');
  assert.equal(await movesText(page), '1. O-O-O a5 (1... O-O-O 2. Kb1) 2. Kb1 a4');
  assert.equal(await page.locator('#moves .move.current').innerText(), 'a4');
  assert.equal(await page.locator('#moves .move:text-is("O-O-O")').first().getAttribute('title'), 'onto the b1 rook');
  await page.click('#moves .move:text-is("Kb1") >> nth=0');
  assert.equal(await fen(page), '2kr4/pppp4/8/8/8/8/5PPP/1K1R2R1 b - - 3 2');  // the variation's
  const downloading = page.waitForEvent('download');
  await page.click('#download-pgn');
  const pgn = readFileSync(await (await downloading).path(), 'utf8');
  assert.match(pgn, /^\[Event "Casual"\]$/m);
  assert.match(pgn, new RegExp(`^\\[FEN "${start}"\\]$`, 'm'));
  assert.match(pgn, /^\[Variant "Chess960"\]$/m);
  assert.match(pgn, /\n1\. O-O-O \{onto the b1 rook\} a5 \(1\.\.\. O-O-O 2\. Kb1\) 2\. Kb1 a4 \*\n$/);
  await load(page, pgn);
  assert.equal(await movesText(page), '1. O-O-O a5 (1... O-O-O 2. Kb1) 2. Kb1 a4');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a review marks the blunder on the list and the graph, and the graph goes to a move', async () => {
  const { page, errors } = await openPage(browser, url);
  await load(page, '1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7#');
  await page.click('#review');
  await assert.doesNotReject(page.locator('#readout', { hasText: 'Reviewed' }).waitFor({ timeout: 60000 }));
  assert.equal(await page.locator('#moves .blunder').innerText(), 'Nf6??');
  assert.equal(await page.locator('#graph .graph-blunder').count(), 1);
  assert.equal(await page.locator('#graph .graph-line').count(), 1);
  assert.equal(await page.locator('#eval-text').innerText(), '#');  // the mate on the board
  await page.locator('#graph rect.graph-pick[data-ply="2"]').click();
  assert.equal(await fen(page), fenAfter(['e4', 'e5']));
  const pgn = await page.evaluate(() => document.getElementById('moves').textContent);
  assert.match(pgn, /3\. Bc4 Nf6\?\? 4\. Qxf7#/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the lines are arrows, the best the strongest, and a line clicked is played out', async () => {
  const { page, errors } = await openPage(browser, url);
  await load(page, 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3');
  await page.selectOption('#multipv', '3');
  await page.click('#analyse');
  await page.waitForFunction(() => window.velloric.lines.some((l) => l.depth >= 8 && l.multipv === 3), null, { timeout: 30000 });
  await page.click('#stop');
  await page.waitForFunction(() => document.getElementById('stop').disabled, null, { timeout: 2000 });
  const arrows = await page.evaluate(() => [...document.querySelectorAll('.cg-shapes line')]
    .map((l) => Number(l.getAttribute('opacity'))));
  assert.ok(arrows.length >= 2, `arrows ${arrows}`);
  const strongest = Math.max(...arrows);
  assert.equal(arrows.filter((o) => o === strongest).length, 1, `opacities ${arrows}`);
  const line = await page.locator('#lines tbody tr').first().locator('td').last().innerText();
  await page.locator('#lines tbody tr').first().click();
  const last = line.split(' ').at(-1);
  await page.waitForFunction((san) => document.querySelector('#moves .move.current')?.textContent === san
    && !document.querySelector('#moves .move.current').nextElementSibling, last, { timeout: 15000 });
  assert.equal(await movesText(page), line);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a game: take back, flip, resign, PGN out and the FEN field', async () => {
  const { page, errors } = await openPage(browser, url);
  await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
  await page.selectOption('#strength', 'full');
  await page.selectOption('#side', 'white');
  await page.click('#new-game');
  const answered = async (n) => page.waitForFunction((k) => window.velloric.bestmoves.length >= k, n, { timeout: 30000 });
  await clickSquare(page, 'e2');
  await clickSquare(page, 'e4');
  await answered(1);
  await page.click('#take-back');
  assert.equal(await movesText(page), '');
  assert.equal(await fen(page), new Chess().fen());
  assert.equal(await page.inputValue('#fen'), new Chess().fen());
  await clickSquare(page, 'd2');
  await clickSquare(page, 'd4');
  await answered(2);
  const reply = (await movesText(page)).split(' ')[2];
  assert.equal(await page.inputValue('#fen'), fenAfter(['d4', reply]));
  await page.click('#flip');
  assert.equal(await page.locator('.cg-wrap.orientation-black').count(), 1);
  await page.locator('#moves').focus();
  await page.keyboard.press('f');
  assert.equal(await page.locator('.cg-wrap.orientation-white').count(), 1);
  await page.click('#resign');
  assert.equal(await page.locator('#game-status').innerText(), 'You resigned: Black wins');
  const downloading = page.waitForEvent('download');
  await page.click('#download-pgn');
  const pgn = readFileSync(await (await downloading).path(), 'utf8');
  assert.match(pgn, /\[White "You"\]/);
  assert.match(pgn, /\[Result "0-1"\]/);
  assert.match(pgn, new RegExp(`\\n1\\. d4 ${reply.replace(/[+#]/g, '\\$&')} 0-1\\n$`));
  await page.click('#copy-pgn');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), pgn);
  // A game loaded after it keeps its own players.
  await load(page, '[White "Tal"]\n[Black "Botvinnik"]\n[Result "1-0"]\n\n1. e4 1-0');
  const loadedPgn = page.waitForEvent('download');
  await page.click('#download-pgn');
  const loaded = readFileSync(await (await loadedPgn).path(), 'utf8');
  assert.match(loaded, /\[White "Tal"\]\n\[Black "Botvinnik"\]/);
  assert.match(loaded, /\n1\. e4 1-0\n$/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the engine takes a draw when it stands worse, not at the start', async () => {
  const { page, errors } = await openPage(browser, url);
  await page.selectOption('#side', 'white');
  await page.click('#new-game');
  await page.click('#offer-draw');
  await assert.doesNotReject(page.locator('#notice', { hasText: 'declined' }).waitFor({ timeout: 20000 }));
  assert.equal(await page.locator('#resign').isDisabled(), false);
  await load(page, '4k3/8/8/8/8/8/8/3QK3 w - - 0 1');
  await page.click('#play-from-here');
  await page.click('#offer-draw');
  await assert.doesNotReject(page.locator('#game-status', { hasText: 'Draw agreed' }).waitFor({ timeout: 20000 }));
  // Offered while the engine thinks: judged by that search, and its move is not played.
  await page.click('#tab-play');
  await page.selectOption('#strength', 'full');
  await page.fill('#minutes', '2');
  await load(page, 'rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  await page.click('#play-from-here');
  await clickSquare(page, 'e2');
  await clickSquare(page, 'e4');
  await page.waitForFunction(() => document.getElementById('moves').textContent === '1. e4', null, { timeout: 3000 });
  await page.click('#offer-draw');
  await assert.doesNotReject(page.locator('#notice', { hasText: 'answers with its move' }).waitFor({ timeout: 1000 }));
  await assert.doesNotReject(page.locator('#game-status', { hasText: 'Draw agreed' }).waitFor({ timeout: 30000 }));
  assert.equal(await movesText(page), '1. e4');
  assert.deepEqual(errors, []);
  await page.close();
});

test('an engine that fails during analysis is started again and analyses on', async () => {
  const { page } = await openPage(browser, url);
  await load(page, 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3');
  await page.click('#analyse');
  await page.waitForFunction(() => window.velloric.lines.some((l) => l.depth >= 4), null, { timeout: 30000 });
  await page.evaluate(() => window.velloric.engine.worker.dispatchEvent(new ErrorEvent('error', { message: 'lost' })));
  await assert.doesNotReject(page.locator('#notice.error', { hasText: 'started again' }).waitFor({ timeout: 5000 }));
  const seen = await page.evaluate(() => window.velloric.lines.length);
  await page.waitForFunction((n) => window.velloric.lines.slice(n).some((l) => l.depth >= 4), seen, { timeout: 30000 });
  assert.equal(await page.locator('#stop').isDisabled(), false);
  assert.equal(await page.locator('#lines tbody tr').count(), 3);
  await page.click('#stop');
  await page.close();
});

test('the settings are kept across visits and read out with the search', async () => {
  const { page, errors } = await openPage(browser, url);
  await page.selectOption('#threads', '2');
  await page.selectOption('#hash', '32');
  await page.selectOption('#multipv', '2');
  await page.reload();
  await page.waitForFunction(() => window.velloric && window.velloric.uciokAt !== null, null, { timeout: 30000 });
  assert.deepEqual(await Promise.all(['#threads', '#hash', '#multipv'].map((s) => page.inputValue(s))), ['2', '32', '2']);
  await page.waitForFunction(() => ['info string set Threads to 2', 'info string set Hash to 32MB']
    .every((l) => document.getElementById('engine-log').textContent.includes(l)), null, { timeout: 10000 });
  await load(page, 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3');
  await page.click('#analyse');
  await page.waitForFunction(() => window.velloric.lines.some((l) => l.depth >= 8), null, { timeout: 30000 });
  assert.equal(await page.locator('#lines tbody tr').count(), 2);
  assert.match(await page.locator('#readout').innerText(), /^depth \d+ · [\d.]+ M nodes\/s · .* · velloric-threads, 2 threads, 32 MB$/);
  assert.match(await page.locator('#engine-log').textContent(), /info string set Threads to 2/);
  await page.click('#stop');
  // Without shared memory there is one thread to have.
  const plain = await openPage(browser, plainUrl);
  assert.equal(await plain.page.locator('#threads').isDisabled(), true);
  assert.equal(await plain.page.inputValue('#threads'), '1');
  await plain.page.close();
  await page.evaluate(() => localStorage.clear());
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a phone the board fills the width and nothing spills over', async () => {
  const context = await launchBrowser({ width: 390, height: 844 });
  try {
    const { page, errors } = await openPage(context, url);
    await load(page, '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7');
    const seen = await page.evaluate(() => ({
      board: document.querySelector('cg-board').getBoundingClientRect().toJSON(),
      panel: document.getElementById('panel').getBoundingClientRect().toJSON(),
      width: document.documentElement.scrollWidth,
    }));
    assert.ok(seen.width <= 390, `page ${seen.width} px wide`);
    assert.ok(seen.board.width >= 320 && seen.board.right <= 390, JSON.stringify(seen.board));
    assert.ok(seen.panel.top >= seen.board.bottom, 'the panel under the board');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
