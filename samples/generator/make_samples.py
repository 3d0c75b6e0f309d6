#!/usr/bin/env python3
"""Writes the bundled sample waveforms into samples/ (or the given folder).

Each trace is a quiet stretch with a little noise, then a damped wave train
starting at a known sample. The output is the same on every run and platform
(a seeded generator, integer samples, fixed text formatting).

crosshole_survey/ is a cross-hole survey from a straight-ray model: one SEG-2
file a source depth in shots/, and model.sgt, the model's travel times in
the unified data format that calfirst --format sgt writes.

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


def field_shot(rng):
    """A refraction spread as a field seismograph records it: 12 geophones
    5 m apart, two seconds at 8 kHz, the first break in the first twentieth
    of the record with a 24-sample wavelet, and the slow, strong ground roll
    after it."""
    traces = []
    for k in range(12):
        offset = 5.0 * (k + 1)
        onset = int((0.02 + offset / 2000.0) * 8000)
        first = arrival(16000, onset, 24, 3000 - 150 * k, 0.02, 60, rng)
        roll = arrival(16000, int(offset / 300.0 * 8000) + 400, 220, 9000 - 400 * k, 0.003, 0, rng)
        strings = ["CHANNEL_NUMBER %d" % (k + 1), "DELAY 0", "RECEIVER_LOCATION %g" % offset,
                   "SAMPLE_INTERVAL 0.000125", "SOURCE_LOCATION 0"]
        traces.append((1, to_int16([a + b for a, b in zip(first, roll)]), strings))
    files = ["ACQUISITION_DATE 21/JUN/2024", "ACQUISITION_TIME 09:12:44", "UNITS METERS",
             "NOTE synthetic refraction shot, 2 s at 8 kHz, calfirst sample data"]
    return seg2(traces, files)


def sonic_float(rng):
    """Four float32 traces in millivolts, big-endian: scaled into int16."""
    traces = []
    for k in range(4):
        samples = arrival(1500, 500 + 60 * k, 52, 0.8 - 0.1 * k, 0.012, 0.004, rng)
        traces.append((4, samples, ["SAMPLE_INTERVAL 0.000004"]))
    return seg2(traces, ["NOTE synthetic sonic log, float32 big-endian"], big_endian=True)


# The cross-hole model: sources down one borehole, receivers down another,
# rays straight through a uniform medium.
SURVEY_VELOCITY = 2500.0          # m/s
SURVEY_SEPARATION = 15.0          # m between the boreholes
SURVEY_SOURCE_DEPTHS = (6, 14, 22, 30)
SURVEY_RECEIVER_DEPTHS = tuple(range(4, 36, 2))
SURVEY_INTERVAL = 0.00002         # s
SURVEY_DELAY = -0.001             # s: recording starts 1 ms before the shot
SURVEY_SAMPLES = 1024


def survey_time(source_depth, receiver_depth):
    """Travel time in seconds along the straight ray."""
    return math.hypot(SURVEY_SEPARATION, receiver_depth - source_depth) / SURVEY_VELOCITY


def survey_shot(rng, number, source_depth):
    """One source depth: (samples, strings) for each receiver, and the file's strings."""
    traces = []
    for k, depth in enumerate(SURVEY_RECEIVER_DEPTHS):
        t = survey_time(source_depth, depth)
        onset = round((t - SURVEY_DELAY) / SURVEY_INTERVAL)
        distance = t * SURVEY_VELOCITY
        samples = to_int16(arrival(SURVEY_SAMPLES, onset, 40, 9000 * 15 / distance, 0.01, 30, rng))
        strings = ["CHANNEL_NUMBER %d" % (k + 1), "DELAY %g" % SURVEY_DELAY,
                   "RECEIVER_LOCATION %g 0 %d" % (SURVEY_SEPARATION, depth),
                   "RECEIVER_STATION_NUMBER %d" % (k + 1), "SAMPLE_INTERVAL %g" % SURVEY_INTERVAL,
                   "SHOT_SEQUENCE_NUMBER %d" % number, "SOURCE_LOCATION 0 0 %d" % source_depth,
                   "SOURCE_STATION_NUMBER %d" % number]
        traces.append((samples, strings))
    files = ["ACQUISITION_DATE 02/APR/2024", "UNITS METERS",
             "NOTE synthetic cross-hole survey, %g m/s straight rays, calfirst sample data" % SURVEY_VELOCITY]
    return traces, files


def survey_model():
    """The model's travel times: sensors numbered by position, in the boreholes' plane (y the elevation,
    negative down the holes), then s g t."""
    sensors = [(0.0, d) for d in SURVEY_SOURCE_DEPTHS] + [(SURVEY_SEPARATION, d) for d in SURVEY_RECEIVER_DEPTHS]
    lines = ["%d # shot/geophone points" % len(sensors), "#x y"]
    lines += ["%g %g" % (x, -d) for x, d in sensors]
    rows = []
    for s, source in enumerate(SURVEY_SOURCE_DEPTHS):
        for g, receiver in enumerate(SURVEY_RECEIVER_DEPTHS):
            rows.append("%d %d %.9g" % (s + 1, len(SURVEY_SOURCE_DEPTHS) + g + 1, survey_time(source, receiver)))
    lines += ["%d # measurements" % len(rows), "#s g t"] + rows
    return "\n".join(lines) + "\n"


def crosshole_survey(folder, rng):
    shots = folder / "shots"
    shots.mkdir(parents=True, exist_ok=True)
    for number, depth in enumerate(SURVEY_SOURCE_DEPTHS, 1):
        traces, files = survey_shot(rng, number, depth)
        (shots / ("shot_%02dm.sg2" % depth)).write_bytes(seg2([(1, a, b) for a, b in traces], files))
    (folder / "model.sgt").write_text(survey_model(), newline="\n")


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
    crosshole_survey(out / "crosshole_survey", random.Random(20240402))
    (out / "field_shot.sg2").write_bytes(field_shot(random.Random(20240621)))


if __name__ == "__main__":
    main()
