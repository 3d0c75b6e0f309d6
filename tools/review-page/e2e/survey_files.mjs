// Generated survey files for the page's tests, its picture and its timing:
// SEG-Y refraction shots (big-endian, revision 1, int16 samples) whose
// first arrivals follow a two-layer model, some of them moved later by a
// few periods, as a picker that took a later phase would have them.
import { writeFileSync } from 'node:fs';

// mulberry32: the same numbers on every machine.
export function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Noise everywhere, a damped wave train from `onset` on.
export function arrival(length, onset, period, amplitude, damping, noise, rnd) {
  const out = new Int16Array(length);
  for (let i = 0; i < length; ++i) {
    let v = noise * (rnd() + rnd() + rnd() - 1.5);
    if (i >= onset) {
      const t = i - onset;
      v += amplitude * Math.exp(-damping * t) * Math.sin((2 * Math.PI * t) / period);
    }
    out[i] = Math.max(-32768, Math.min(32767, Math.round(v)));
  }
  return out;
}

// traces: [{samples: Int16Array, sourceX, receiverX}] in metres; one
// interval (seconds) and delay (seconds, whole milliseconds) for all. With
// `coordinates` false the headers give the offsets alone, as many field
// files do.
export function segy(traces, { interval, delay, coordinates = true }) {
  const count = traces[0].samples.length;
  const text = Array.from({ length: 40 }, (_, n) => `C${String(n + 1).padStart(2)} calfirst review test shot`.padEnd(80))
    .join('');
  const binary = Buffer.alloc(400);
  binary.writeInt16BE(traces.length, 12);
  binary.writeUInt16BE(Math.round(interval * 1e6), 16);
  binary.writeUInt16BE(count, 20);
  binary.writeInt16BE(3, 24); // int16 samples
  binary.writeInt16BE(1, 54); // metres
  binary.writeUInt16BE(0x0100, 300);
  binary.writeInt16BE(1, 302); // every trace as long
  const parts = [Buffer.from(text, 'ascii'), binary];
  traces.forEach((trace, k) => {
    const header = Buffer.alloc(240);
    header.writeInt32BE(k + 1, 0);
    header.writeInt32BE(k + 1, 4);
    header.writeInt32BE(1, 8);
    header.writeInt32BE(k + 1, 12);
    header.writeInt32BE(Math.round(trace.receiverX - trace.sourceX), 36);
    if (coordinates) {
      header.writeInt16BE(1, 68);
      header.writeInt16BE(-100, 70); // coordinates in centimetres
      header.writeInt32BE(Math.round(trace.sourceX * 100), 72);
      header.writeInt32BE(Math.round(trace.receiverX * 100), 80);
      header.writeInt16BE(1, 88);
    }
    header.writeInt16BE(Math.round(delay * 1000), 108);
    header.writeUInt16BE(count, 114);
    header.writeUInt16BE(Math.round(interval * 1e6), 116);
    const data = Buffer.alloc(2 * count);
    trace.samples.forEach((v, i) => data.writeInt16BE(v, 2 * i));
    parts.push(header, data);
  });
  return Buffer.concat(parts);
}

// First arrival at `offset` metres from the shot: the direct wave in the
// top layer, or the head wave along the one below, whichever comes first.
export function refractionTime(offset, { top = 600, below = 2400, intercept = 0.02 } = {}) {
  const x = Math.abs(offset);
  return Math.min(x / top, x / below + intercept);
}

// One shot into `path`: receivers every `spacing` metres from `first`,
// written in the order of `order` (indices into the receivers), the
// traces numbered in `moved` with their arrival that many periods later.
// The period is the analysis's nominal one at the stride of the samples
// (26 frame samples), and a pick ten periods late still lies in its frame.
// Returns each trace's offset and whether it was moved.
export function writeRefractionShot(path, options) {
  const {
    shotX = 0, first = 2, spacing = 2, receivers = 24, samples = 1280, interval = 400e-6, delay = -0.06,
    period = 52, seed = 1, moved = new Map(), order = null, coordinates = true,
  } = options;
  const rnd = random(seed);
  const traces = [];
  const truth = [];
  const indices = order || Array.from({ length: receivers }, (_, k) => k);
  for (const k of indices) {
    const receiverX = shotX + first + spacing * k;
    const shift = moved.get(traces.length) || 0;
    const onset = Math.round((refractionTime(receiverX - shotX) - delay) / interval + shift * period);
    const amplitude = 9000 / (1 + 0.03 * Math.abs(receiverX - shotX));
    traces.push({ samples: arrival(samples, onset, period, amplitude, 0.012, 40, rnd), sourceX: shotX, receiverX });
    truth.push({ offset: receiverX - shotX, moved: shift !== 0 });
  }
  writeFileSync(path, segy(traces, { interval, delay, coordinates }));
  return truth;
}
