// The analysis account under the trace: the error-ratio curve with the
// candidates marked, and a table of every candidate with its verdict; or
// the record's slots where this calfirst gives no account.

import uPlot from 'uplot';
import { indexToAxis } from './units.js';

let ratioPlot = null;
let observed = null;

const sizeOf = (element) => ({ width: Math.max(200, element.clientWidth), height: Math.max(70, element.clientHeight) });

// The panel follows its share of the page.
function follow(element) {
  if (observed === element) return;
  observed = element;
  new ResizeObserver(() => ratioPlot && ratioPlot.setSize(sizeOf(element))).observe(element);
}

function fill(table, header, rows) {
  table.replaceChildren();
  const head = table.createTHead().insertRow();
  for (const h of header) {
    const th = document.createElement('th');
    th.textContent = h;
    head.appendChild(th);
  }
  const body = table.createTBody();
  for (const r of rows) {
    const tr = body.insertRow();
    for (const c of r.cells) tr.insertCell().textContent = c;
    if (r.className) tr.className = r.className;
  }
}

const fixed = (value, digits) =>
  value === null || value === undefined ? '–' : typeof value === 'string' ? '∞' : value.toFixed(digits);

function slotsTable(table, trace) {
  const rows = trace.slots.map((s) => ({
    cells: [s.slot, s.onsetIndex, s.peakIndex, fixed(s.peakLevel, 1), fixed(s.featureWidth, 2), 'accepted'],
    className: s.slot === 0 ? 'main' : '',
  }));
  if (rows.length === 0) rows.push({ cells: ['–', '–', '–', '–', '–', trace.error || 'rejected'] });
  fill(table, ['slot', 'onset', 'peak', 'peak level', 'half-wave width', 'verdict'], rows);
}

function candidateMarkers(trace) {
  return {
    hooks: {
      draw: [
        (u) => {
          const g = u.ctx;
          const { left, top, width, height } = u.bbox;
          g.save();
          g.beginPath();
          g.rect(left, top, width, height);
          g.clip();
          for (const c of trace.account.candidates) {
            const x = u.valToPos(indexToAxis(trace, c.changeIndex), 'x', true);
            g.strokeStyle = c.accepted ? '#2ca02c' : '#9a9a9a';
            g.lineWidth = (c.accepted ? 2 : 1.2) * uPlot.pxRatio;
            g.setLineDash(c.accepted ? [] : [4 * uPlot.pxRatio, 3 * uPlot.pxRatio]);
            g.beginPath();
            g.moveTo(x, top);
            g.lineTo(x, top + height);
            g.stroke();
            g.fillStyle = g.strokeStyle;
            g.font = `${11 * uPlot.pxRatio}px sans-serif`;
            g.fillText(`#${c.number} ${c.accepted ? `slot ${c.slot}` : c.code}`, x + 4 * uPlot.pxRatio, top + 12 * uPlot.pxRatio);
          }
          g.restore();
        },
      ],
    },
  };
}

// range: the trace view's time axis, so that both panels line up.
export function showAccount(plotElement, table, trace, range) {
  follow(plotElement);
  if (ratioPlot) {
    ratioPlot.destroy();
    ratioPlot = null;
  }
  const account = trace.account;
  if (!account) {
    plotElement.className = 'placeholder';
    plotElement.textContent = trace.accepted
      ? 'The error-ratio curve and the candidates\u2019 verdicts appear here once this calfirst reports the analysis account.'
      : 'Rejected by the picker. The reason appears here once this calfirst reports the analysis account.';
    slotsTable(table, trace);
    return;
  }
  plotElement.className = '';
  plotElement.textContent = '';
  const xs = account.errorRatio.index.map((i) => indexToAxis(trace, i));
  // The log scale takes only positive values.
  const ys = account.errorRatio.value.map((v) => (v > 0 ? v : null));
  ratioPlot = new uPlot(
    {
      ...sizeOf(plotElement),
      legend: { show: false },
      cursor: { drag: { x: false, y: false }, points: { show: false } },
      scales: { x: { time: false, ...(range || {}) }, y: { distr: 3 } },
      axes: [{ size: 30 }, { label: 'error ratio', size: 60 }],
      series: [{}, { stroke: '#7a3db8', width: 1.2, spanGaps: true }],
      plugins: [candidateMarkers(trace)],
    },
    [xs, ys],
    plotElement,
  );
  const source = account.periodSource ? ` Period ${account.period} from the ${account.periodSource}.` : '';
  plotElement.dataset.summary = source;
  fill(
    table,
    ['#', 'peak', 'change', 'verdict', 'slot', 'SNR dB', 'why'],
    account.candidates.map((c) => ({
      cells: [c.number, c.peakIndex, c.changeIndex, c.accepted ? 'accepted' : c.code, c.slot ?? '–', fixed(c.snrDb, 1), c.reason],
      className: c.accepted && c.slot === 0 ? 'main' : c.accepted ? '' : 'rejected',
    })),
  );
}

export function alignAccount(range) {
  if (ratioPlot && range) ratioPlot.setScale('x', range);
}
