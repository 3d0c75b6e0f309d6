import 'uplot/dist/uPlot.min.css';
import './style.css';
import { api, takeToken } from './api.js';
import { alignAccount, showAccount } from './account_view.js';
import { SectionView } from './section.js';
import { TraceView } from './trace_view.js';
import { describePick, describeWindow } from './units.js';

const $ = (id) => document.getElementById(id);
const CACHE_SIZE = 64;
const PAGES_KEPT = 8;

const state = {
  session: null, // the gathers, the counts, a doubt letter a trace
  current: 0, // trace id: the ids follow the section, gather by gather
  page: null, // the section page shown: {first, count, gather, traces, envelopes}
  pages: new Map(), // "first:count:points" -> promise of a page, the most recent PAGES_KEPT
  details: new Map(), // id -> trace with samples, the most recent CACHE_SIZE
  ticket: 0, // the latest showing; earlier ones give way
  shown: 0, // counts the showings, for the tests
  stopped: false,
};

const total = () => (state.session ? state.session.traces : 0);

function say(text, isError = false) {
  const m = $('message');
  m.textContent = text;
  m.className = isError ? 'error' : '';
  m.title = text;
}

// The gather of a trace: the last whose first id is not past it.
function gatherOf(id) {
  const gathers = state.session.gathers;
  let low = 0, high = gathers.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (gathers[mid].first <= id) low = mid;
    else high = mid - 1;
  }
  return low;
}

function pageSize() {
  const width = $('section').clientWidth || 800;
  return Math.max(6, Math.min(96, Math.floor((width - 56) / 14)));
}

// The section's height in pixels: the envelopes' bins.
function points() {
  return Math.max(64, Math.min(1024, Math.round(($('section').clientHeight || 300) - 29)));
}

// The page of the gather that holds the trace.
function pageOf(id) {
  const g = gatherOf(id);
  const gather = state.session.gathers[g];
  const size = pageSize();
  const index = Math.floor((id - gather.first) / size);
  const first = gather.first + index * size;
  return { gather: g, first, count: Math.min(size, gather.first + gather.count - first), index, pages: Math.ceil(gather.count / size) };
}

function loadPage(where) {
  const bins = points();
  const key = `${where.first}:${where.count}:${bins}`;
  if (state.pages.has(key)) {
    const hit = state.pages.get(key);
    state.pages.delete(key);
    state.pages.set(key, hit);
    return hit;
  }
  const loading = Promise.all([api.traces(where.first, where.count), api.section(where.first, where.count, bins)]).then(
    ([list, section]) => {
      const envelopes = {};
      for (const t of section.traces) envelopes[t.id] = t;
      return { ...where, points: bins, traces: list.traces, envelopes };
    },
  );
  loading.catch(() => state.pages.delete(key));
  state.pages.set(key, loading);
  if (state.pages.size > PAGES_KEPT) state.pages.delete(state.pages.keys().next().value);
  return loading;
}

async function detail(id) {
  if (state.details.has(id)) {
    const hit = state.details.get(id);
    state.details.delete(id);
    state.details.set(id, hit);
    return hit;
  }
  const trace = await api.trace(id);
  state.details.set(id, trace);
  if (state.details.size > CACHE_SIZE) state.details.delete(state.details.keys().next().value);
  return trace;
}

const section = new SectionView($('section'), (id) => go(id));
const view = new TraceView($('trace-plot'), (index) => change({ onsetIndex: index }), alignAccount, api.samples);

function currentSummary() {
  const p = state.page;
  return p && state.current >= p.first && state.current < p.first + p.count ? p.traces[state.current - p.first] : null;
}

function showDoubts() {
  const c = state.session.counts;
  const box = $('doubts');
  box.replaceChildren('to check ');
  const strong = document.createElement('b');
  strong.textContent = c.check;
  box.append(strong, ` · fair ${c.fair} · off trend ${c.offTrend}` + (c.survey ? ` · survey checks ${c.survey}` : ''));
}

function showBar() {
  const t = currentSummary();
  const gather = state.session.gathers[gatherOf(state.current)];
  $('where').textContent = t ? `Trace ${state.current + 1} of ${total()} · ${gather.name} · trace ${t.trace}` : 'No traces';
  $('where').title = $('where').textContent;
  $('goto').value = state.current + 1;
  $('goto').max = total();
  const n = state.session.unsaved;
  $('unsaved').textContent = n ? `${n} unsaved change${n === 1 ? '' : 's'}` : 'all saved';
  $('save').classList.toggle('pending', n > 0);
  $('bad').textContent = t && t.pick.status === 'bad' ? 'Mark good' : 'Mark bad';
  $('bad').classList.toggle('on', !!t && t.pick.status === 'bad');
  showDoubts();
}

function badge(text, kind) {
  const span = document.createElement('span');
  span.className = `status ${kind}`;
  span.textContent = text;
  return span;
}

function showTitle(summary) {
  const title = $('trace-title');
  title.replaceChildren(`${summary.file} — trace ${summary.trace}`);
  if (summary.error) title.appendChild(badge('unreadable', 'bad'));
  else if (!summary.accepted) title.appendChild(badge('rejected', 'rejected'));
  else if (summary.grade) title.appendChild(badge(summary.grade, summary.grade));
  if (summary.trend && summary.trend.outlier) title.appendChild(badge('off trend', 'trend'));
  if (summary.pick.status === 'bad') title.appendChild(badge('BAD', 'bad'));
  if (summary.pick.source === 'manual') title.appendChild(badge('manual pick', 'manual'));
  if (summary.unsaved) title.appendChild(badge('unsaved', 'unsaved'));
}

function facts(rows) {
  const list = document.createElement('dl');
  for (const [name, value] of rows) {
    if (value === null || value === undefined || value === '') continue;
    const dt = document.createElement('dt');
    dt.textContent = name;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
  }
  return list;
}

// What is known of the trace, and every warning and check on it.
function showNotes(trace, summary) {
  const ms = (seconds) => `${(seconds * 1000).toPrecision(4)} ms`;
  const account = trace && trace.account;
  const period =
    trace && trace.period !== null
      ? `${trace.period} frame samples × stride ${trace.stride}${account ? ` (${account.periodSource})` : ''}`
      : null;
  const uncertainty =
    summary.uncertainty !== null
      ? `± ${summary.uncertainty} samples` + (summary.uncertaintyTime !== null ? ` (${ms(summary.uncertaintyTime)})` : '')
      : null;
  $('trace-info').replaceChildren(
    facts(
      summary.error
        ? [['cannot be reviewed', summary.error]]
        : [
            ['samples', `${summary.samples}${summary.dt ? `, dt ${ms(summary.dt)}, delay ${ms(summary.delay)}` : ''}`],
            ['automatic', describePick(summary, summary.automatic)],
            ['reviewed', summary.pick.status === 'bad' ? 'marked bad' : describePick(summary, summary.pick)],
            ['grade', summary.grade],
            ['uncertainty', uncertainty],
            ['period', period],
            ['analysed', describeWindow(summary)],
            ['why rejected', account && !summary.accepted ? account.summary : null],
            ['place', summary.place !== null ? `${summary.place} (${state.session.profileAxis})` : null],
          ],
    ),
  );
  const notes = $('trace-notes');
  notes.replaceChildren();
  const note = (kind, text) => {
    const li = document.createElement('li');
    li.className = kind;
    li.textContent = text;
    notes.appendChild(li);
  };
  for (const w of summary.warnings) note('warning', `${w.code}: ${w.message}`);
  if (summary.trend && summary.trend.outlier) {
    note('check', `off trend: ${Math.abs(summary.trend.periods)} periods ${summary.trend.periods > 0 ? 'later' : 'earlier'} than its neighbours' trend`);
  }
  for (const w of summary.surveyWarnings) note('check', `${w.code}: ${w.message}`);
}

function markShown() {
  state.shown += 1;
  document.body.dataset.shown = `${state.current}:${state.shown}`;
}

function drawSection() {
  const p = state.page;
  const gather = state.session.gathers[p.gather];
  $('gather-name').textContent = gather.name;
  $('gather-name').title = gather.name;
  const pages = p.pages > 1 ? `, page ${p.index + 1} of ${p.pages}` : '';
  $('section-range').textContent =
    `file panel ${p.gather + 1} of ${state.session.gathers.length}: traces ${p.first + 1}–${p.first + p.count}${pages}` +
    ` · by ${state.session.profileAxis}`;
  section.draw(p.traces, p.envelopes, state.current);
}

async function showCurrent() {
  const ticket = ++state.ticket;
  const where = pageOf(state.current);
  const page = await loadPage(where);
  if (ticket !== state.ticket) return;
  state.page = page;
  drawSection();
  showBar();
  const summary = currentSummary();
  showTitle(summary);
  if (summary.error) {
    showNotes(null, summary);
    markShown();
    return;
  }
  const id = state.current;
  const trace = await detail(id);
  if (ticket !== state.ticket) return;
  view.show(trace, summary);
  showAccount($('ratio-plot'), $('verdicts'), trace, view.visibleRange());
  showNotes(trace, summary);
  markShown();
  // The next page, and its first trace, are likely next.
  const next = where.first + where.count;
  if (next < total()) {
    loadPage(pageOf(next)).catch(() => {});
    detail(next).catch(() => {});
  }
}

async function go(id) {
  if (total() === 0) return;
  state.current = Math.max(0, Math.min(total() - 1, id));
  try {
    await showCurrent();
  } catch (error) {
    say(error.message, true);
  }
}

// The gather's trend and the survey checks may move with any pick: the
// page and the counts again.
async function refresh() {
  state.pages.clear();
  state.session = await api.session();
  await showCurrent();
}

function turnPage(forward) {
  const where = pageOf(state.current);
  if (forward) go(where.first + where.count);
  else go(where.first === 0 ? 0 : pageOf(where.first - 1).first);
}

// N and P: the picks to check (poor, warned, rejected, off trend, warned of
// by the survey checks) in the section's order, then the fair ones; a trace
// in neither stands among the first at its place.
function jump(forward) {
  const letters = state.session.doubts;
  const n = letters.length;
  const key = (id) => (letters[id] === 'f' ? n + id : id);
  const here = key(state.current);
  let best = null, wrap = null;
  for (let id = 0; id < n; ++id) {
    if (letters[id] === '-') continue;
    const k = key(id);
    if (forward ? k > here && (best === null || k < best) : k < here && (best === null || k > best)) best = k;
    if (wrap === null || (forward ? k < wrap : k > wrap)) wrap = k;
  }
  const target = best ?? wrap;
  if (target === null) {
    say('No pick is in doubt: none rejected, poor, warned of, off its trend or fair, but those set by hand or marked bad.');
    return;
  }
  const id = target >= n ? target - n : target;
  const doubted = [...letters].filter((l) => l !== '-').length;
  const rank = [...letters].filter((l, i) => l !== '-' && key(i) <= target).length;
  go(id).then(() => {
    const t = currentSummary();
    if (t && t.id === id) say(`Pick ${rank} of ${doubted} in doubt${best === null ? ' (round again)' : ''}: ${t.why.join('; ')}`);
  });
}

async function change(what) {
  const summary = currentSummary();
  if (!summary || summary.error || state.stopped) return;
  const { status, data } = await api.setPick(summary.id, summary.revision, what);
  if (status === 200) {
    const same = data.pick.status === summary.pick.status && data.pick.onsetIndex === summary.pick.onsetIndex &&
      data.pick.source === summary.pick.source;
    const now = data.pick.status === 'bad' ? 'marked bad' : describePick(data, data.pick);
    const saved = data.unsaved ? 'not saved yet' : 'nothing to save';
    say(`Trace ${summary.id + 1}: ${same ? 'already ' : ''}${now} (${saved})`);
  } else if (status === 409) {
    say('This trace was changed in another tab; it now shows that change. Try again.', true);
  } else {
    say(data.error || `HTTP ${status}`, true);
  }
  await refresh();
}

async function save() {
  try {
    const result = await api.save();
    await refresh();
    const taken = result.adopted ? `; ${result.adopted} pick${result.adopted === 1 ? '' : 's'} that another review saved meanwhile taken in` : '';
    say(`Saved ${result.rows} rows to ${result.picksFile}${taken}`);
  } catch (error) {
    say(`Not saved: ${error.message}`, true);
  }
}

async function quit() {
  const n = state.session ? state.session.unsaved : 0;
  if (n && !window.confirm(`Quit without saving ${n} change${n === 1 ? '' : 's'}?`)) return;
  await api.quit();
  state.stopped = true;
  say('calfirst review has stopped; this tab can be closed.');
  document.querySelectorAll('#bar button').forEach((b) => (b.disabled = true));
}

function toggleBad() {
  const t = currentSummary();
  if (t) change({ bad: t.pick.status !== 'bad' });
}

function zoomToPick() {
  const t = currentSummary();
  const trace = state.details.get(state.current);
  if (!t || !trace || t.pick.onsetIndex === null) return;
  const half = Math.max(16, (trace.period || 26) * trace.stride * 2);
  view.zoomTo(t.pick.onsetIndex, half);
}

function toggleHelp(show = $('help').hidden) {
  $('help').hidden = !show;
}

// Every key, once: the handler and the help read this table.
const KEYS = [
  { keys: ['→', '↓', 'J'], codes: ['ArrowRight', 'ArrowDown', 'j'], does: 'next trace', run: () => go(state.current + 1) },
  { keys: ['←', '↑', 'K'], codes: ['ArrowLeft', 'ArrowUp', 'k'], does: 'previous trace', run: () => go(state.current - 1) },
  { keys: ['PageDown'], codes: ['PageDown'], does: 'next section page, or the next file', run: () => turnPage(true) },
  { keys: ['PageUp'], codes: ['PageUp'], does: 'previous section page, or the previous file', run: () => turnPage(false) },
  { keys: ['Home', 'End'], codes: ['Home', 'End'], does: 'first and last trace', run: (e) => go(e.key === 'Home' ? 0 : total() - 1) },
  {
    keys: ['N'],
    codes: ['n'],
    does: 'next pick in doubt: rejected, poor, warned of or off its trend, then the fair ones',
    run: () => jump(true),
  },
  { keys: ['P'], codes: ['p'], does: 'previous pick in doubt', run: () => jump(false) },
  { keys: ['B'], codes: ['b'], does: 'mark the trace bad, or good again', run: toggleBad },
  { keys: ['A'], codes: ['a'], does: 'back to the automatic pick', run: () => change({ automatic: true }) },
  { keys: ['Z'], codes: ['z'], does: 'zoom in around the pick', run: zoomToPick },
  { keys: ['0'], codes: ['0'], does: 'the whole trace', run: () => view.zoomAll() },
  { keys: ['+', '-'], codes: ['+', '=', '-'], does: 'zoom in and out in time', run: (e) => view.zoom(e.key === '-' ? 2 : 0.5) },
  { keys: ['S', 'Ctrl+S'], codes: ['s'], does: 'save: write the picks file', run: save },
  { keys: ['?'], codes: ['?'], does: 'this list; ? or Esc closes it', run: () => toggleHelp() },
];
const MOUSE = [
  ['click on the trace', 'set the onset there (a manual pick)'],
  ['drag a pick line', 'move the pick'],
  ['drag elsewhere, wheel', 'zoom in time; double-click: the whole trace'],
  ['click in the section', 'open that trace'],
  ['drag the bar under the section', 'share the height between the section and the trace'],
];

function fillHelp() {
  const table = $('help-keys');
  const row = (keys, does, tag) => {
    const tr = table.insertRow();
    const th = document.createElement('th');
    keys.forEach((k, i) => {
      if (i) th.append(' ');
      const key = document.createElement(tag);
      key.textContent = k;
      th.append(key);
    });
    tr.append(th);
    tr.insertCell().textContent = does;
  };
  for (const k of KEYS) row(k.keys, k.does, 'kbd');
  for (const [what, does] of MOUSE) row([what], does, 'span');
}

$('prev').addEventListener('click', () => go(state.current - 1));
$('next').addEventListener('click', () => go(state.current + 1));
$('doubt-prev').addEventListener('click', () => jump(false));
$('doubt-next').addEventListener('click', () => jump(true));
$('goto').addEventListener('change', () => go(Number($('goto').value) - 1));
$('bad').addEventListener('click', toggleBad);
$('revert').addEventListener('click', () => change({ automatic: true }));
$('save').addEventListener('click', save);
$('quit').addEventListener('click', quit);
$('help-button').addEventListener('click', () => toggleHelp());
$('help').addEventListener('click', (e) => e.target === $('help') && toggleHelp(false));

document.addEventListener('keydown', (e) => {
  if (e.target.tagName === 'INPUT' || state.stopped) return;
  if ((e.ctrlKey || e.metaKey) && e.key === 's') {
    e.preventDefault();
    save();
    return;
  }
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  if (!$('help').hidden && (e.key === 'Escape' || e.key === '?')) {
    e.preventDefault();
    toggleHelp(false);
    return;
  }
  const entry = KEYS.find((k) => k.codes.includes(e.key));
  if (entry) {
    e.preventDefault();
    entry.run(e);
  }
});

// The bar under the section shares the height; arrow keys move it too.
function splitAt(pixels) {
  const layout = $('layout');
  const most = layout.clientHeight - 220;
  layout.style.setProperty('--section-height', `${Math.max(90, Math.min(most, pixels))}px`);
}
$('splitter').addEventListener('pointerdown', (e) => {
  const splitter = $('splitter');
  splitter.setPointerCapture(e.pointerId);
  const top = $('section-panel').getBoundingClientRect().top;
  const move = (m) => splitAt(m.clientY - top);
  splitter.addEventListener('pointermove', move);
  splitter.addEventListener('pointerup', () => splitter.removeEventListener('pointermove', move), { once: true });
});
$('splitter').addEventListener('keydown', (e) => {
  if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
  e.preventDefault();
  e.stopPropagation();
  splitAt($('section-panel').offsetHeight + (e.key === 'ArrowUp' ? -20 : 20));
});

window.addEventListener('beforeunload', (e) => {
  if (!state.stopped && state.session && state.session.unsaved > 0) e.preventDefault();
});
// A new size may fit another number of traces or bins: that page then.
let resizing = null;
new ResizeObserver(() => {
  if (!state.page) return;
  drawSection();
  clearTimeout(resizing);
  resizing = setTimeout(async () => {
    const where = pageOf(state.current);
    const p = state.page;
    if (where.first === p.first && where.count === p.count && points() === p.points) return;
    const ticket = state.ticket;
    try {
      const page = await loadPage(where);
      if (ticket !== state.ticket || state.stopped) return;
      state.page = page;
      drawSection();
    } catch (error) {
      if (!state.stopped) say(error.message, true);
    }
  }, 150);
}).observe($('section'));

async function start() {
  fillHelp();
  if (!takeToken()) {
    say('This tab no longer holds the run\'s token (it is kept only while the tab is open): open the address that calfirst review printed.', true);
    return;
  }
  try {
    state.session = await api.session();
    const failed = state.session.files.filter((f) => f.error);
    const files = state.session.files.length;
    say(
      `${total()} traces from ${files} file${files === 1 ? '' : 's'}; Save writes ${state.session.picksFile}; ? lists every key` +
        (failed.length ? `; ${failed.length} file(s) could not be read` : ''),
    );
    await go(0);
  } catch (error) {
    say(`Cannot reach calfirst review: ${error.message}`, true);
  }
}

start();
