// The evaluation graph over the main line: White's share (0 to 1, as on the evaluation bar) after
// each move, the moves that lost most marked, the shown move as a line; a click goes to the move.
const SVG = 'http://www.w3.org/2000/svg';
const W = 600, H = 100;

function el(name, attrs) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

// nodes: the main line from the start; current: the shown node's ply on it (or -1); onPick(ply).
export function drawGraph(svg, nodes, current, onPick) {
  svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
  svg.setAttribute('preserveAspectRatio', 'none');
  const step = W / Math.max(1, nodes.length - 1);
  const x = (i) => i * step;
  const y = (share) => H - share * H;
  const parts = [el('rect', { x: 0, y: 0, width: W, height: H, class: 'graph-black' })];
  const known = nodes.map((n, i) => [i, n.eval]).filter(([, e]) => e);
  if (known.length) {
    const points = known.map(([i, e]) => `${x(i).toFixed(1)},${y(e.share).toFixed(1)}`);
    const area = `M${x(known[0][0])},${H} L${points.join(' L')} L${x(known.at(-1)[0])},${H} Z`;
    parts.push(el('path', { d: area, class: 'graph-white' }));
    parts.push(el('polyline', { points: points.join(' '), class: 'graph-line' }));
  }
  parts.push(el('line', { x1: 0, y1: H / 2, x2: W, y2: H / 2, class: 'graph-mid' }));
  if (current >= 0) parts.push(el('line', { x1: x(current), y1: 0, x2: x(current), y2: H, class: 'graph-now' }));
  nodes.forEach((n, i) => {
    if (n.mark && n.eval) {
      parts.push(el('circle', { cx: x(i), cy: y(n.eval.share), r: 4, class: n.mark === '??' ? 'graph-blunder' : 'graph-mistake' }));
    }
  });
  // A column per move to click.
  nodes.forEach((n, i) => {
    const col = el('rect', { x: Math.max(0, x(i) - step / 2), y: 0, width: step, height: H, class: 'graph-pick',
                             'data-ply': i });
    const title = el('title', {});
    title.textContent = (n.move ? n.move.san : 'start') + (n.eval ? ' ' + n.eval.text : '');
    col.append(title);
    col.addEventListener('click', () => onPick(i));
    parts.push(col);
  });
  svg.replaceChildren(...parts);
}

// Marks the moves of the main line whose mover lost most of their share: '??' a third of the
// game or more, '?' a sixth. Moves without both evaluations keep their mark empty.
export function markLosses(nodes) {
  for (let i = 1; i < nodes.length; i++) {
    const before = nodes[i - 1].eval, after = nodes[i].eval;
    nodes[i].mark = '';
    if (!before || !after) continue;
    const white = nodes[i - 1].fen.split(' ')[1] === 'w';
    const loss = white ? before.share - after.share : after.share - before.share;
    if (loss >= 1 / 3) nodes[i].mark = '??';
    else if (loss >= 1 / 6) nodes[i].mark = '?';
  }
}
