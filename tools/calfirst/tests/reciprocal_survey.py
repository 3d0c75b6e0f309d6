#!/usr/bin/python3
"""Writes a cross-hole survey with its reciprocal shots, for the survey
checks' test: two boreholes 15 m apart, a source at each of 12 depths down
one with the receivers down the other, and the same the other way round;
straight rays at 2,500 m/s. In a tenth of the second direction's traces the
first arrival is too weak to see and a later phase, 0.8 ms on, is the first
thing a picker sees. Writes one SEG-2 file a shot into OUT_DIR/shots and
OUT_DIR/truth.csv (file, trace, the true travel time, whether the trace is
spoiled).

    reciprocal_survey.py OUT_DIR
"""
import math
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "samples" / "generator"))
from make_samples import arrival, seg2, to_int16  # noqa: E402

SEPARATION = 15.0
VELOCITY = 2500.0
DEPTHS = [2.0 * k for k in range(1, 13)]
INTERVAL = 20e-6
SAMPLES = 1024
LATER_PHASE = 0.8e-3  # after the true arrival, in a spoiled trace
SPOILED_SHARE = 0.1


def main():
    out = pathlib.Path(sys.argv[1])
    shots = out / "shots"
    shots.mkdir(parents=True, exist_ok=True)
    rng = random.Random(20261231)
    holes = ((0.0, SEPARATION), (SEPARATION, 0.0))
    truth = ["file,trace,travel_time,spoiled"]
    for direction, (source_x, receiver_x) in enumerate(holes):
        for s, source_depth in enumerate(DEPTHS):
            traces = []
            name = "shot_%s_%02dm.sg2" % ("ab"[direction], source_depth)
            for k, depth in enumerate(DEPTHS):
                t = math.hypot(SEPARATION, depth - source_depth) / VELOCITY
                onset = round(t / INTERVAL)
                spoiled = direction == 1 and rng.random() < SPOILED_SHARE
                amplitude = 9000 * SEPARATION / (t * VELOCITY)
                period = rng.uniform(34, 46)
                values = arrival(SAMPLES, onset, period, amplitude * (0.02 if spoiled else 1.0), 0.01, 60, rng)
                if spoiled:
                    later = arrival(SAMPLES, onset + round(LATER_PHASE / INTERVAL), period, amplitude, 0.01, 0, rng)
                    values = [a + b for a, b in zip(values, later)]
                strings = ["CHANNEL_NUMBER %d" % (k + 1), "DELAY 0", "RECEIVER_LOCATION %g 0 %g" % (receiver_x, depth),
                           "SAMPLE_INTERVAL %g" % INTERVAL, "SOURCE_LOCATION %g 0 %g" % (source_x, source_depth)]
                traces.append((1, to_int16(values), strings))
                truth.append("%s,%d,%.9g,%d" % (name, k, onset * INTERVAL, spoiled))
            (shots / name).write_bytes(seg2(traces, ["UNITS METERS", "NOTE calfirst reciprocal survey"]))
    (out / "truth.csv").write_text("\n".join(truth) + "\n", newline="\n")


if __name__ == "__main__":
    main()
