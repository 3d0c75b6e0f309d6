import 'uplot/dist/uPlot.min.css';
import './style.css';
import { api, takeToken } from './api.js';
import { alignAccount, showAccount } from './account_view.js';
import { SectionView } from './section.js';
import { TraceView } from './trace_view.js';
import { describePick } from './units.js';

const $ = (id) => document.getElementById(id);
const CACHE_SIZE = 64;
const SECTION_POINTS = 400;

const state = {
  traces: [], // summaries of every trace, without samples
  current: 0,
  details: new Map(), // id -> trace with samples, the most recent CACHE_SIZE
  envelopes: {},
  pageFirst: -1,
  stopped: false,
};

function say(text, isError = false) {
  const m = $('message');
  m.textContent = text;
  m.className = isError ? 'error' : '';
}

function pageSize() {
  const width = $('section').clientWidth || 800;
  return Math.max(8, Math.min(96, Math.floor((width - 64) / 16)));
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

function unsavedCount() {
  return state.traces.reduce((n, t) => n + (t.unsaved ? 1 : 0), 0);
}

function showBar() {
  const t = state.traces[state.current];
  $('where').textContent = t
    ? `Trace ${state.current + 1} of ${state.traces.length}: ${t.file}, trace ${t.trace}`
    : 'No traces';
  $('goto').value = state.current + 1;
  $('goto').max = state.traces.length;
  const n = unsavedCount();
  $('unsaved').textContent = n ? `${n} unsaved change${n === 1 ? '' : 's'}` : 'all saved';
  $('save').classList.toggle('pending', n > 0);
  $('bad').textContent = t && t.pick.status === 'bad' ? 'Mark good' : 'Mark bad';
  $('bad').classList.toggle('on', !!t && t.pick.status === 'bad');
}

function badge(text, kind) {
  const span = document.createElement('span');
  span.className = `status ${kind}`;
  span.textContent = text;
  return span;
}

function showTitle(trace, summary) {
  const title = $('trace-title');
  title.replaceChildren(`${summary.file} — trace ${summary.trace}`);
  if (summary.error) title.appendChild(badge('unreadable', 'bad'));
  else title.appendChild(badge(summary.accepted ? 'accepted' : 'rejected', summary.accepted ? 'accepted' : 'rejected'));
  if (summary.pick.status === 'bad') title.appendChild(badge('BAD', 'bad'));
  if (summary.pick.source === 'manual') title.appendChild(badge('manual pick', 'manual'));
  if (summary.unsaved) title.appendChild(badge('unsaved', 'unsaved'));
  const dt = summary.dt ? `dt ${(summary.dt * 1000).toPrecision(4)} ms, ` : '';
  const account = trace && trace.account;
  const source = account ? `, ${account.periodSource}` : '';
  const period =
    trace && trace.period !== null ? `, period ${trace.period} (decimated samples, stride ${trace.stride}${source})` : '';
  const why = account && !summary.accepted ? ` — ${account.summary}` : '';
  const warnings = summary.warnings.map((w) => ` · warning ${w.code}: ${w.message}`).join('');
  $('trace-info').textContent = summary.error
    ? `cannot be reviewed: ${summary.error}${warnings}`
    : `${summary.samples} samples, ${dt}automatic: ${describePick(summary, summary.automatic)}; ` +
      `reviewed: ${describePick(summary, summary.pick)}${period}${why}${warnings}`;
}

async function drawSection() {
  const size = pageSize();
  const first = Math.floor(state.current / size) * size;
  const page = state.traces.slice(first, first + size);
  if (first !== state.pageFirst) {
    state.pageFirst = first;
    const data = await api.section(first, size, SECTION_POINTS);
    state.envelopes = {};
    for (const t of data.traces) state.envelopes[t.id] = t;
  }
  $('section-range').textContent = `traces ${first + 1}–${first + page.length} of ${state.traces.length}`;
  section.draw(page, state.envelopes, state.current);
}

async function showCurrent() {
  const summary = state.traces[state.current];
  showBar();
  if (!summary) return;
  await drawSection();
  if (summary.error) {
    showTitle(null, summary);
    return;
  }
  const id = state.current;
  const trace = await detail(id);
  if (id !== state.current) return; // paged on meanwhile
  showTitle(trace, summary);
  view.show(trace, summary);
  showAccount($('ratio-plot'), $('verdicts'), trace, view.visibleRange());
}

async function go(id) {
  if (state.traces.length === 0) return;
  state.current = Math.max(0, Math.min(state.traces.length - 1, id));
  try {
    await showCurrent();
  } catch (error) {
    say(error.message, true);
  }
}

function replaceSummary(summary) {
  state.traces[summary.id] = summary;
}

async function change(what) {
  const summary = state.traces[state.current];
  if (!summary || summary.error || state.stopped) return;
  const { status, data } = await api.setPick(summary.id, summary.revision, what);
  if (status === 200) {
    replaceSummary(data);
    say(`Trace ${summary.id + 1}: ${data.pick.status === 'bad' ? 'marked bad' : describePick(data, data.pick)} (not saved yet)`);
  } else if (status === 409) {
    replaceSummary(data.trace);
    say('This trace was changed in another tab; it now shows that change. Try again.', true);
  } else {
    say(data.error || `HTTP ${status}`, true);
  }
  await showCurrent();
}

async function save() {
  try {
    const result = await api.save();
    state.traces = (await api.traces()).traces;
    await showCurrent();
    const taken = result.adopted ? `; ${result.adopted} pick${result.adopted === 1 ? '' : 's'} that another review saved meanwhile taken in` : '';
    say(`Saved ${result.rows} rows to ${result.picksFile}${taken}`);
  } catch (error) {
    say(`Not saved: ${error.message}`, true);
  }
}

async function quit() {
  const n = unsavedCount();
  if (n && !window.confirm(`Quit without saving ${n} change${n === 1 ? '' : 's'}?`)) return;
  await api.quit();
  state.stopped = true;
  say('calfirst review has stopped; this tab can be closed.');
  document.querySelectorAll('#bar button').forEach((b) => (b.disabled = true));
}

function toggleBad() {
  const t = state.traces[state.current];
  if (t) change({ bad: t.pick.status !== 'bad' });
}

function zoomToPick() {
  const t = state.traces[state.current];
  const trace = state.details.get(state.current);
  if (!t || !trace || t.pick.onsetIndex === null) return;
  const half = Math.max(16, (trace.period || 26) * trace.stride * 2);
  view.zoomTo(t.pick.onsetIndex, half);
}

$('prev').addEventListener('click', () => go(state.current - 1));
$('next').addEventListener('click', () => go(state.current + 1));
$('goto').addEventListener('change', () => go(Number($('goto').value) - 1));
$('bad').addEventListener('click', toggleBad);
$('revert').addEventListener('click', () => change({ automatic: true }));
$('save').addEventListener('click', save);
$('quit').addEventListener('click', quit);
$('zoom-pick').addEventListener('click', zoomToPick);
$('zoom-all').addEventListener('click', () => view.zoomAll());

document.addEventListener('keydown', (e) => {
  if (e.target.tagName === 'INPUT' || state.stopped) return;
  if ((e.ctrlKey || e.metaKey) && e.key === 's') {
    e.preventDefault();
    save();
    return;
  }
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  const keys = {
    ArrowRight: () => go(state.current + 1),
    ArrowDown: () => go(state.current + 1),
    j: () => go(state.current + 1),
    ArrowLeft: () => go(state.current - 1),
    ArrowUp: () => go(state.current - 1),
    k: () => go(state.current - 1),
    PageDown: () => go(state.current + pageSize()),
    PageUp: () => go(state.current - pageSize()),
    Home: () => go(0),
    End: () => go(state.traces.length - 1),
    b: toggleBad,
    a: () => change({ automatic: true }),
    s: save,
    z: zoomToPick,
    0: () => view.zoomAll(),
    '+': () => view.zoom(0.5),
    '=': () => view.zoom(0.5),
    '-': () => view.zoom(2),
  };
  const action = keys[e.key];
  if (action) {
    e.preventDefault();
    action();
  }
});

window.addEventListener('beforeunload', (e) => {
  if (!state.stopped && unsavedCount() > 0) e.preventDefault();
});
window.addEventListener('resize', () => {
  state.pageFirst = -1;
  drawSection();
});

async function start() {
  if (!takeToken()) {
    say('This tab no longer holds the run\'s token (it is kept only while the tab is open): open the address that calfirst review printed.', true);
    return;
  }
  try {
    const [session, list] = await Promise.all([api.session(), api.traces()]);
    state.traces = list.traces;
    const failed = session.files.filter((f) => f.error);
    say(
      `${session.traces} traces from ${session.files.length} file${session.files.length === 1 ? '' : 's'}; Save writes ${session.picksFile}` +
        (failed.length ? `; ${failed.length} file(s) could not be read` : ''),
    );
    await go(0);
  } catch (error) {
    say(`Cannot reach calfirst review: ${error.message}`, true);
  }
}

start();
