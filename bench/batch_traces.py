#!/usr/bin/python3
"""Writes the traces of the first FILES files of make_seg2_batch.py's batch,
the int16 samples its SEG-2 files hold, into one file of little-endian int16
(48 traces of 2,048 samples per file, one after another): the distinct
frames of the benchmarks.

usage: batch_traces.py OUT [--files 62]
"""
import argparse
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_seg2_batch import gather  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("--files", type=int, default=62)
    args = parser.parse_args()
    # The generator's own seed and order, so that shot k is that of the batch.
    rng = np.random.default_rng(12)
    traces = [gather(rng, shot, 48, 2048) for shot in range(args.files)]
    args.out.parent.mkdir(parents=True, exist_ok=True)
    tmp = args.out.with_suffix(".tmp")
    np.concatenate(traces).astype("<i2").tofile(tmp)
    tmp.replace(args.out)


if __name__ == "__main__":
    main()
