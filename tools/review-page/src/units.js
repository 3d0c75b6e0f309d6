// Sample index and time, as the page shows them: milliseconds when the
// trace has an interval, else the sample index.

export function hasTime(trace) {
  return trace.dt !== null && trace.dt > 0;
}

export function indexToAxis(trace, index) {
  return hasTime(trace) ? (trace.delay + index * trace.dt) * 1000 : index;
}

export function axisToIndex(trace, value) {
  const index = hasTime(trace) ? (value / 1000 - trace.delay) / trace.dt : value;
  return Math.min(trace.samples - 1, Math.max(0, Math.round(index)));
}

export function axisLabel(trace) {
  return hasTime(trace) ? 'time (ms)' : 'sample index';
}

export function describePick(trace, pick) {
  if (pick.onsetIndex === null) return 'no pick';
  const time = pick.onsetTime !== null ? ` (${(pick.onsetTime * 1000).toFixed(3)} ms)` : '';
  return `sample ${pick.onsetIndex}${time}`;
}

// The stretch analysed and why: samples, with times where the interval is known.
export function describeWindow(trace) {
  const w = trace.window;
  if (!w) return null;
  const span = hasTime(trace)
    ? `${indexToAxis(trace, w.first).toFixed(1)}–${indexToAxis(trace, w.last).toFixed(1)} ms (samples ${w.first}–${w.last})`
    : `samples ${w.first}–${w.last}`;
  const source = { 'whole-trace': 'the whole trace', given: 'the --window given', 'auto-arrival': '--window auto', 'auto-whole': '--window auto, the whole trace' };
  return `${span}: ${source[w.source] || w.source}${w.reason ? `, ${w.reason}` : ''}`;
}
