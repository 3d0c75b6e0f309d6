#!/usr/bin/env python3
"""Writes the bundled sample waveforms into samples/ (or the given folder).

Each trace is a quiet stretch with a little noise, then a damped wave train
starting at a known sample. The output is the same on every run and platform
(a seeded generator, integer samples, fixed text formatting).

    python3 samples/generator/make_samples.py [FOLDER]
"""
import math
import pathlib
import random
import struct
import sys
import wave

SAMPLES = pathlib.Path(__file__).resolve().parent.parent


def arrival(length, onset, period, amplitude, damping, noise, rng, polarity=1):
    """Samples as floats: noise everywhere, the wave train from `onset` on."""
    out = []
    for i in range(length):
        v = rng.gauss(0.0, noise)
        if onset is not None and i >= onset:
            t = i - onset
            v += polarity * amplitude * math.exp(-damping * t) * math.sin(2 * math.pi * t / period)
        out.append(v)
    return out


def to_int16(values):
    return [max(-32768, min(32767, round(v))) for v in values]


def free_strings(strings, align=4):
    """SEG-2 free-form strings: each led by its 16-bit length, NUL ended,
    closed by a zero length and padded to a multiple of `align`."""
    blob = b""
    for s in strings:
        text = s.encode("ascii") + b"\0"
        blob += struct.pack("<H", len(text) + 2) + text
    blob += b"\0\0"
    return blob + b"\0" * (-len(blob) % align)


def seg2(traces, file_strings, big_endian=False):
    """traces: (format code, samples, strings). Codes 1 (int16) and 4 (float32)."""
    e = ">" if big_endian else "<"
    count = len(traces)
    pointer_block = 4 * count
    header = struct.pack(e + "HHHH", 0x3A55, 1, pointer_block, count)
    header += bytes([1, 0, 0, 1, 0x0A, 0]) + b"\0" * 18
    strings = free_strings(file_strings)
    if big_endian:  # the length fields follow the file's byte order
        strings = swap_string_lengths(strings)
    body = b""
    pointers = []
    offset = 32 + pointer_block + len(strings)
    for code, samples, trace_strings in traces:
        text = free_strings(trace_strings)
        if big_endian:
            text = swap_string_lengths(text)
        fmt = {1: "h", 4: "f"}[code]
        data = struct.pack(e + fmt * len(samples), *samples)
        descriptor = struct.pack(e + "HHII", 0x4422, 32 + len(text), len(data), len(samples))
        descriptor += bytes([code]) + b"\0" * 19 + text
        pointers.append(offset)
        body += descriptor + data
        offset += len(descriptor) + len(data)
    return header + struct.pack(e + "I" * count, *pointers) + strings + body


def swap_string_lengths(blob):
    out = bytearray(blob)
    pos = 0
    while pos + 2 <= len(out):
        length = struct.unpack_from("<H", out, pos)[0]
        struct.pack_into(">H", out, pos, length)
        if length == 0:
            break
        pos += length
    return bytes(out)


def crosshole_log(rng):
    """16 receivers down a borehole; the arrival comes later with distance
    and one receiver (at 44 m) recorded nothing but noise."""
    traces = []
    for k in range(16):
        depth = 30 + 2 * k
        distance = math.hypot(12.0, depth - 40.0)
        onset = None if k == 7 else int(300 + 42 * distance)
        period = 100 + 2 * (k % 5)
        samples = to_int16(arrival(2048, onset, period, 7000 - 150 * k, 0.006, 40, rng))
        strings = ["CHANNEL_NUMBER %d" % (k + 1), "DELAY 0.0005", "DESCALING_FACTOR 0.05",
                   "RECEIVER_LOCATION 0 0 %d" % depth, "SAMPLE_INTERVAL 0.00001"]
        traces.append((1, samples, strings))
    files = ["ACQUISITION_DATE 14/MAR/2024", "ACQUISITION_TIME 10:31:07",
             "NOTE synthetic cross-hole survey, calfirst sample data"]
    return seg2(traces, files)


def sonic_float(rng):
    """Four float32 traces in millivolts, big-endian: scaled into int16."""
    traces = []
    for k in range(4):
        samples = arrival(1500, 500 + 60 * k, 52, 0.8 - 0.1 * k, 0.012, 0.004, rng)
        traces.append((4, samples, ["SAMPLE_INTERVAL 0.000004"]))
    return seg2(traces, ["NOTE synthetic sonic log, float32 big-endian"], big_endian=True)


def hydrophone_wav(path, rng):
    """Two channels of 16-bit PCM at 48 kHz."""
    left = to_int16(arrival(4096, 1400, 208, 12000, 0.003, 60, rng))
    right = to_int16(arrival(4096, 1900, 208, 9000, 0.003, 60, rng))
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<hh", a, b) for a, b in zip(left, right)))


def borehole_csv(rng):
    """Three traces as columns under a header line."""
    columns = [to_int16(arrival(1024, onset, 52, 5000, 0.012, 25, rng)) for onset in (330, 380, 450)]
    lines = ["depth_10m,depth_12m,depth_14m"]
    lines += [",".join(str(c[i]) for c in columns) for i in range(1024)]
    return "\n".join(lines) + "\n"


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else SAMPLES
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(20240314)
    (out / "crosshole_log.sg2").write_bytes(crosshole_log(rng))
    (out / "sonic_float_be.sg2").write_bytes(sonic_float(rng))
    hydrophone_wav(out / "hydrophone.wav", rng)
    (out / "borehole_traces.csv").write_text(borehole_csv(rng), newline="\n")


if __name__ == "__main__":
    main()
