#!/usr/bin/python3
"""Writes one SEG-Y file (IEEE float, revision 1, through segyio) of the
traces of make_seg2_batch.py's gathers, shot after shot, for the tool's
memory check on a file larger than its window: memory must not grow with
the file. Deterministic.

usage: make_segy_file.py OUT [--traces 25600] [--samples 2048]
"""
import argparse
import pathlib
import sys

import numpy as np
import segyio

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_seg2_batch import SAMPLE_INTERVAL, gather  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("--traces", type=int, default=25600)
    parser.add_argument("--samples", type=int, default=2048)
    args = parser.parse_args()
    spec = segyio.spec()
    spec.format = 5
    spec.samples = range(args.samples)
    spec.tracecount = args.traces
    rng = np.random.default_rng(12)
    interval = int(round(SAMPLE_INTERVAL * 1e6))
    tmp = args.out.with_suffix(".tmp")
    with segyio.create(str(tmp), spec) as f:
        f.bin.update(hdt=interval)
        written, shot = 0, 0
        while written < args.traces:
            for trace in gather(rng, shot, 48, args.samples)[: args.traces - written]:
                f.trace[written] = trace.astype(np.float32)
                f.header[written] = {segyio.TraceField.TRACE_SAMPLE_INTERVAL: interval}
                written += 1
            shot += 1
    tmp.replace(args.out)


if __name__ == "__main__":
    main()
