// The section view: a page of one gather's traces side by side, time
// downwards, each scaled to its own peak; the picks joined and coloured by
// grade, the gather's trend dashed, the picks off it ringed, warnings
// flagged at the top, and outside each analysed window shaded.

import { hasTime, indexToAxis } from './units.js';

export const COLORS = {
  trace: '#303030',
  fill: 'rgba(40, 40, 40, 0.55)',
  current: 'rgba(255, 214, 0, 0.28)',
  outside: 'rgba(120, 140, 160, 0.16)',
  line: 'rgba(60, 60, 60, 0.55)',
  good: '#2ca02c',
  fair: '#e08e00',
  poor: '#d62728',
  manual: '#1f5fd6',
  trend: '#8a3ab9',
  warn: '#e08e00',
  bad: '#9a9a9a',
  axis: '#555',
};

// The colour of a trace's reviewed pick.
function pickColor(summary) {
  if (summary.pick.source === 'manual') return COLORS.manual;
  return COLORS[summary.grade] || COLORS.poor;
}

const isOffTrend = (summary) => !!(summary.trend && summary.trend.outlier);
const isWarned = (summary) => summary.warnings.length > 0 || summary.surveyWarnings.length > 0;

// 1, 2 or 5 times a power of ten, near the rough step.
function niceStep(rough) {
  const power = 10 ** Math.floor(Math.log10(rough || 1));
  const scaled = rough / power;
  return (scaled < 1.5 ? 1 : scaled < 3.5 ? 2 : scaled < 7.5 ? 5 : 10) * power;
}

const placeText = (value) => Number(value.toPrecision(4)).toString();

export class SectionView {
  constructor(canvas, onSelect) {
    this.canvas = canvas;
    this.onSelect = onSelect;
    this.columns = [];
    canvas.addEventListener('click', (event) => {
      const rect = canvas.getBoundingClientRect();
      const x = event.clientX - rect.left;
      const hit = this.columns.find((c) => x >= c.left && x < c.right);
      if (hit) this.onSelect(hit.id);
    });
  }

  // traces: the page's summaries; envelopes: {id: {min, max}}.
  draw(traces, envelopes, currentId) {
    const canvas = this.canvas;
    const ratio = window.devicePixelRatio || 1;
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, width, height);
    this.columns = [];
    if (traces.length === 0 || height < 40) return;

    const readable = traces.filter((t) => !t.error);
    const useTime = readable.length > 0 && readable.every(hasTime);
    const at = (t, index) => (useTime ? indexToAxis(t, index) : index);
    const top = Math.min(...readable.map((t) => at(t, 0)), Infinity);
    const bottom = Math.max(...readable.map((t) => at(t, t.samples - 1)), -Infinity);
    const left = 50, right = 6, head = 14, foot = 15;
    const plotH = height - head - foot;
    const column = (width - left - right) / traces.length;
    const y = (value) => head + ((value - top) / (bottom - top || 1)) * plotH;

    g.font = '11px sans-serif';
    g.fillStyle = COLORS.axis;
    g.strokeStyle = '#e2e2e2';
    g.lineWidth = 1;
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    if (Number.isFinite(top)) {
      const step = niceStep((bottom - top) / Math.max(2, Math.floor(plotH / 40)));
      for (let value = Math.ceil(top / step) * step; value <= bottom; value += step) {
        g.fillText(placeText(value), left - 6, y(value));
        g.beginPath();
        g.moveTo(left, y(value));
        g.lineTo(width - right, y(value));
        g.stroke();
      }
    }
    g.save();
    g.translate(10, head + plotH / 2);
    g.rotate(-Math.PI / 2);
    g.textAlign = 'center';
    g.fillText(useTime ? 'time (ms)' : 'sample', 0, 0);
    g.restore();

    const picks = [];
    const trend = [];
    traces.forEach((trace, k) => {
      const x0 = left + k * column;
      const center = x0 + column / 2;
      this.columns.push({ id: trace.id, left: x0, right: x0 + column });
      if (trace.id === currentId) {
        g.fillStyle = COLORS.current;
        g.fillRect(x0, head, column, plotH);
      }
      if (trace.error) {
        g.fillStyle = COLORS.bad;
        g.textAlign = 'center';
        g.fillText('?', center, head + plotH / 2);
        return;
      }
      const w = trace.window;
      if (w && w.source !== 'whole-trace') {
        g.fillStyle = COLORS.outside;
        g.fillRect(x0, y(at(trace, 0)), column, y(at(trace, w.first)) - y(at(trace, 0)));
        g.fillRect(x0, y(at(trace, w.last)), column, y(at(trace, trace.samples - 1)) - y(at(trace, w.last)));
      }
      const bad = trace.pick.status === 'bad';
      const env = envelopes[trace.id];
      if (env && env.max.length > 0) {
        let peak = 1;
        for (let b = 0; b < env.max.length; ++b) peak = Math.max(peak, Math.abs(env.max[b]), Math.abs(env.min[b]));
        const half = Math.min(column * 0.9, 60);
        const bins = env.max.length;
        const yb = (b) => y(at(trace, (b * (trace.samples - 1)) / bins));
        // Positive lobes filled, as a variable-area wiggle.
        g.fillStyle = bad ? 'rgba(150,150,150,0.4)' : COLORS.fill;
        g.beginPath();
        g.moveTo(center, yb(0));
        for (let b = 0; b < bins; ++b) g.lineTo(center + (Math.max(0, env.max[b]) / peak) * half, yb(b + 0.5));
        g.lineTo(center, yb(bins));
        g.closePath();
        g.fill();
        g.strokeStyle = bad ? COLORS.bad : COLORS.trace;
        g.lineWidth = 0.7;
        g.beginPath();
        for (let b = 0; b < bins; ++b) {
          const yy = yb(b + 0.5);
          g.moveTo(center + (env.min[b] / peak) * half, yy);
          g.lineTo(center + (env.max[b] / peak) * half, yy);
        }
        g.stroke();
      }
      const s = Math.max(3, Math.min(5, column / 3));
      if (bad) {
        g.strokeStyle = COLORS.poor;
        g.lineWidth = 1.5;
        g.beginPath();
        g.moveTo(center - s, 2);
        g.lineTo(center + s, 2 + 2 * s);
        g.moveTo(center + s, 2);
        g.lineTo(center - s, 2 + 2 * s);
        g.stroke();
        return;
      }
      if (isWarned(trace)) {
        g.fillStyle = COLORS.warn;
        g.beginPath();
        g.moveTo(center, 1);
        g.lineTo(center + s, 2 + 2 * s);
        g.lineTo(center - s, 2 + 2 * s);
        g.closePath();
        g.fill();
      }
      if (trace.trend) trend.push({ k, x: center, y: y(at(trace, trace.trend.expectedIndex)) });
      if (trace.pick.onsetIndex !== null) {
        picks.push({ k, x: center, y: y(at(trace, trace.pick.onsetIndex)), color: pickColor(trace), ring: isOffTrend(trace) });
      }
    });

    const joined = (points) => {
      g.beginPath();
      points.forEach((p, i) => (i > 0 && points[i - 1].k === p.k - 1 ? g.lineTo(p.x, p.y) : g.moveTo(p.x, p.y)));
      g.stroke();
    };
    g.strokeStyle = COLORS.trend;
    g.lineWidth = 1.2;
    g.setLineDash([5, 4]);
    joined(trend);
    g.setLineDash([]);
    g.strokeStyle = COLORS.line;
    g.lineWidth = 1.3;
    joined(picks);
    for (const p of picks) {
      g.fillStyle = p.color;
      g.beginPath();
      g.arc(p.x, p.y, 3.2, 0, 2 * Math.PI);
      g.fill();
      if (p.ring) {
        g.strokeStyle = COLORS.trend;
        g.lineWidth = 2;
        g.beginPath();
        g.arc(p.x, p.y, 7, 0, 2 * Math.PI);
        g.stroke();
      }
    }

    // The traces' places along the axis, as many as fit.
    g.fillStyle = COLORS.axis;
    g.textAlign = 'center';
    g.textBaseline = 'bottom';
    const every = Math.max(1, Math.ceil(34 / column));
    traces.forEach((trace, k) => {
      if (k % every !== 0) return;
      const label = trace.place === null ? `${trace.trace}` : placeText(trace.place);
      g.fillText(label, left + (k + 0.5) * column, height - 1);
    });
  }
}
