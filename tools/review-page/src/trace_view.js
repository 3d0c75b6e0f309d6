// The trace view: the waveform with the automatic pick (coloured by its
// grade, its uncertainty shaded about it), the reviewed pick and the
// gather's trend, outside the analysed window greyed; click to set the
// onset, drag or wheel to zoom in time.

import uPlot from 'uplot';
import { COLORS } from './section.js';
import { axisLabel, axisToIndex, indexToAxis } from './units.js';

const CLICK_SLOP = 4; // pixels a click may move and stay a click
const GRAB_DISTANCE = 6; // pixels from a pick line at which a drag moves it

function markerPlugin(getMarkers, getBands) {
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
          for (const b of getBands()) {
            const x0 = u.valToPos(b.from, 'x', true);
            const x1 = u.valToPos(b.to, 'x', true);
            g.fillStyle = b.color;
            g.fillRect(Math.min(x0, x1), top, Math.abs(x1 - x0), height);
          }
          for (const m of getMarkers()) {
            const x = u.valToPos(m.value, 'x', true);
            if (x < left - 1 || x > left + width + 1) continue;
            g.strokeStyle = m.color;
            g.lineWidth = m.width * uPlot.pxRatio;
            g.setLineDash((m.dash || []).map((d) => d * uPlot.pxRatio));
            g.beginPath();
            g.moveTo(x, top);
            g.lineTo(x, top + height);
            g.stroke();
            g.setLineDash([]);
            g.fillStyle = m.color;
            g.font = `${11 * uPlot.pxRatio}px sans-serif`;
            // A label left of its line where the line is left of its neighbour.
            g.textAlign = m.before ? 'right' : 'left';
            const gap = (m.before ? -4 : 4) * uPlot.pxRatio;
            g.fillText(m.label, x + gap, top + (12 + 13 * (m.row || 0)) * uPlot.pxRatio);
          }
          g.restore();
        },
      ],
    },
  };
}

// The plot's points: the samples as they are, or each bin's minimum and
// maximum as a vertical stroke at the bin's start.
function seriesOf(trace, part) {
  if (part.data) return [part.data.map((_, i) => indexToAxis(trace, part.first + i)), part.data];
  const xs = [];
  const ys = [];
  const bins = part.min.length;
  for (let b = 0; b < bins; ++b) {
    const x = indexToAxis(trace, part.first + Math.floor((b * part.count) / bins));
    xs.push(x, x);
    ys.push(part.min[b], part.max[b]);
  }
  return [xs, ys];
}

export class TraceView {
  // onZoom(range) hears every change of the time axis; fetchSamples(id,
  // first, count, points) brings a stretch of a long trace.
  constructor(element, onPick, onZoom, fetchSamples) {
    this.element = element;
    this.onPick = onPick;
    this.onZoom = onZoom;
    this.fetchSamples = fetchSamples;
    this.plot = null;
    this.trace = null;
    this.markers = [];
    this.bands = [];
    new ResizeObserver(() => this.resize()).observe(element);
  }

  size() {
    return { width: Math.max(200, this.element.clientWidth), height: Math.max(120, this.element.clientHeight) };
  }

  resize() {
    if (this.plot) this.plot.setSize(this.size());
  }

  // trace: the detail from the API; summary: its current pick.
  show(trace, summary) {
    const sameTrace = this.trace && this.trace.id === trace.id;
    const keep = sameTrace && this.plot ? { min: this.plot.scales.x.min, max: this.plot.scales.x.max } : null;
    this.trace = trace;
    this.markers = this.markersFor(trace, summary);
    this.bands = this.bandsFor(trace, summary);
    if (this.plot) this.plot.destroy();
    const whole = trace.data ? { first: 0, data: trace.data } : trace.envelope;
    const bad = summary.pick.status === 'bad';
    const options = {
      ...this.size(),
      scales: { x: { time: false } },
      legend: { show: false },
      cursor: { drag: { x: true, y: false, setScale: true }, points: { show: false } },
      axes: [{ label: axisLabel(trace) }, { label: 'int16 units', size: 60 }],
      series: [{}, { stroke: bad ? '#9a9a9a' : '#222', width: 1 }],
      plugins: [markerPlugin(() => this.markers, () => this.bands)],
      hooks: {
        setScale: [
          (u, key) => {
            if (key !== 'x') return;
            if (this.onZoom) this.onZoom(this.visibleRange());
            if (!trace.data) this.refine(u);
          },
        ],
      },
    };
    this.plot = new uPlot(options, seriesOf(trace, whole), this.element);
    if (keep) this.plot.setScale('x', keep);
    this.listen();
  }

  // Outside the analysed window, and the automatic pick's uncertainty.
  bandsFor(trace, summary) {
    const bands = [];
    const w = summary.window;
    if (w && w.source !== 'whole-trace') {
      bands.push({ from: indexToAxis(trace, 0), to: indexToAxis(trace, w.first), color: COLORS.outside });
      bands.push({ from: indexToAxis(trace, w.last), to: indexToAxis(trace, trace.samples - 1), color: COLORS.outside });
    }
    const automatic = summary.automatic.onsetIndex;
    if (automatic !== null && summary.uncertainty) {
      bands.push({
        from: indexToAxis(trace, automatic - summary.uncertainty),
        to: indexToAxis(trace, automatic + summary.uncertainty),
        color: 'rgba(44, 160, 44, 0.13)',
      });
    }
    return bands;
  }

  // A long trace's visible stretch, at the plot's resolution: its samples
  // once few enough are in view.
  async refine(u) {
    const trace = this.trace;
    const { min, max } = u.scales.x;
    const first = axisToIndex(trace, min);
    const count = axisToIndex(trace, max) - first + 1;
    const points = Math.max(64, Math.round(u.bbox.width));
    const asked = (this.asked = `${trace.id}:${first}:${count}:${points}`);
    let part;
    try {
      part = await this.fetchSamples(trace.id, first, count, points);
    } catch {
      return; // the overview stays
    }
    if (this.asked !== asked || this.plot !== u) return; // zoomed again, or another trace, meanwhile
    u.setData(seriesOf(trace, part), false);
  }

  markersFor(trace, summary) {
    const markers = [];
    for (const slot of trace.slots) {
      if (slot.slot === 0) continue;
      markers.push({ value: indexToAxis(trace, slot.onsetIndex), color: '#8c8c8c', width: 1, dash: [3, 3], label: `slot ${slot.slot}`, row: 4 });
    }
    const main = trace.slots.find((s) => s.slot === 0);
    if (main) markers.push({ value: indexToAxis(trace, main.peakIndex), color: '#9c6b3c', width: 1, dash: [2, 2], label: 'peak', row: 2 });
    if (summary.trend) {
      const label = summary.trend.outlier ? `trend (${summary.trend.periods} periods off)` : 'trend';
      markers.push({ value: indexToAxis(trace, summary.trend.expectedIndex), color: COLORS.trend, width: 1.5, dash: [2, 3], label, row: 3 });
    }
    const automatic = summary.automatic.onsetIndex;
    if (automatic !== null) {
      const color = COLORS[summary.grade] || COLORS.good;
      const label = summary.grade ? `automatic (${summary.grade})` : 'automatic';
      markers.push({ value: indexToAxis(trace, automatic), color, width: 2, dash: [6, 3], label, row: 0, grabbable: true });
    }
    if (summary.pick.source === 'manual' && summary.pick.onsetIndex !== null) {
      const before = automatic !== null && summary.pick.onsetIndex < automatic;
      markers.push({ value: indexToAxis(trace, summary.pick.onsetIndex), color: '#1f5fd6', width: 2.5, label: 'manual', row: 1, before });
    }
    return markers;
  }

  // The pick that a drag moves: the reviewed one, else the automatic one.
  pickMarker() {
    return this.markers.find((m) => m.label === 'manual') || this.markers.find((m) => m.grabbable);
  }

  nearPick(offsetX) {
    const marker = this.pickMarker();
    return marker && Math.abs(this.plot.valToPos(marker.value, 'x') - offsetX) <= GRAB_DISTANCE;
  }

  listen() {
    const over = this.plot.over;
    const offsetOf = (e) => e.clientX - over.getBoundingClientRect().left;
    let down = null;
    // Capture runs before uPlot's own handler, which would start a zoom.
    over.addEventListener(
      'mousedown',
      (e) => {
        if (e.button !== 0) return;
        if (!this.nearPick(offsetOf(e))) {
          down = { x: e.clientX, y: e.clientY };
          return;
        }
        e.stopImmediatePropagation();
        e.preventDefault();
        const marker = { ...this.pickMarker(), label: 'manual', color: '#1f5fd6', width: 2.5, row: 1, before: false };
        this.markers = [...this.markers.filter((m) => m.label !== 'manual'), marker];
        const move = (m) => {
          marker.value = this.plot.posToVal(offsetOf(m), 'x');
          this.plot.redraw(false, true);
        };
        const up = (m) => {
          window.removeEventListener('mousemove', move);
          window.removeEventListener('mouseup', up);
          this.onPick(axisToIndex(this.trace, this.plot.posToVal(offsetOf(m), 'x')));
        };
        window.addEventListener('mousemove', move);
        window.addEventListener('mouseup', up);
      },
      { capture: true },
    );
    over.addEventListener('mousemove', (e) => {
      over.style.cursor = this.nearPick(offsetOf(e)) ? 'ew-resize' : '';
    });
    over.addEventListener('mouseup', (e) => {
      if (!down) return;
      const moved = Math.abs(e.clientX - down.x) + Math.abs(e.clientY - down.y);
      down = null;
      if (moved > CLICK_SLOP) return; // a drag: uPlot zooms
      this.onPick(axisToIndex(this.trace, this.plot.posToVal(offsetOf(e), 'x')));
    });
    over.addEventListener(
      'wheel',
      (e) => {
        e.preventDefault();
        this.zoom(e.deltaY < 0 ? 0.8 : 1.25, this.plot.posToVal(offsetOf(e), 'x'));
      },
      { passive: false },
    );
  }

  extent() {
    const trace = this.trace;
    return { min: indexToAxis(trace, 0), max: indexToAxis(trace, trace.samples - 1) };
  }

  // factor < 1 zooms in, around `at` (an axis value).
  zoom(factor, at) {
    if (!this.plot) return;
    const whole = this.extent();
    const { min, max } = this.plot.scales.x;
    const center = at ?? (min + max) / 2;
    let lo = center - (center - min) * factor;
    let hi = center + (max - center) * factor;
    const least = 8 * (this.trace.dt ? this.trace.dt * 1000 : 1);
    if (hi - lo < least) return;
    lo = Math.max(whole.min, lo);
    hi = Math.min(whole.max, hi);
    this.plot.setScale('x', { min: lo, max: hi });
  }

  zoomTo(index, halfWidth) {
    if (!this.plot) return;
    const whole = this.extent();
    const c = indexToAxis(this.trace, index);
    const h = indexToAxis(this.trace, halfWidth) - indexToAxis(this.trace, 0);
    this.plot.setScale('x', { min: Math.max(whole.min, c - h), max: Math.min(whole.max, c + h) });
  }

  zoomAll() {
    if (this.plot) this.plot.setScale('x', this.extent());
  }

  visibleRange() {
    return this.plot ? { min: this.plot.scales.x.min, max: this.plot.scales.x.max } : null;
  }
}
