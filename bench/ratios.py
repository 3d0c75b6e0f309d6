#!/usr/bin/python3
"""Medians and ratios of one calfirst_bench run.

    build/perf/bench/calfirst_bench --benchmark_repetitions=5 \\
        --benchmark_out=bench.json --benchmark_out_format=json
    /usr/bin/python3 bench/ratios.py bench.json

Prints, as Markdown tables, the library against the step-by-step reference
(tests/reference) from the same run: the benchmark waveforms, the arrivals
of every frame period 8 to 50 (median over the periods of each one's
median), and each stage on the stage frame. Then the distinct frames (the
SEG-2 batch's traces and the period set, each once an iteration): the whole
call and each stage beside the baseline build of the same run
(CALFIRST_BENCH_BASELINE), and the analysis of many traces at once on each
kernel set, per trace.
"""
import json
import re
import statistics
import sys

# Library benchmark, the reference's counterpart, what it times.
STAGES = [
    ("BM_EstimateTrendFitTwice", "BM_ReferenceEstimateTrendFitTwice", "detrend (two sliding fits)"),
    ("BM_EstimatePeriod", "BM_ReferenceEstimatePeriod", "period (fit, envelope, half-waves)"),
    ("BM_CalEnvelopeCurve", "BM_ReferenceCalEnvelopeCurve", "envelope alone"),
    ("BM_ComputeErrorRatio", "BM_ReferenceComputeErrorRatio", "fit-error ratio (fit with residuals)"),
    ("BM_FindCandidates", "BM_ReferenceFindCandidates", "candidate search"),
    ("BM_ValidateAndRefine", "BM_ReferenceValidateAndRefine", "validation and refinement"),
    ("BM_PickCandidates", "BM_ReferencePickCandidates", "whole picker"),
]


# Distinct-frame stages, their names in the benchmarks and in the table.
DISTINCT = [
    ("call", "whole call"),
    ("detrend", "detrend"),
    ("period", "period"),
    ("envelope", "envelope"),
    ("half-waves", "zero points and half-wave mean"),
    ("fit-error-ratio", "fit-error ratio"),
    ("search", "candidate search"),
    ("validation", "validation and refinement"),
    ("picker", "whole picker"),
]


def medians(path):
    """Median µs of each benchmark: a call, or a frame where it times many."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = {}
    for run in runs:
        if run.get("run_type") == "aggregate":
            continue
        name = re.sub(r"/min_time:[0-9.]+", "", run["run_name"])
        if "per_frame" in run:
            value = run["per_frame"] * 1e6
        else:
            value = run["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run["time_unit"]]
        times.setdefault(name, []).append(value)
    return {name: statistics.median(values) for name, values in times.items()}


def row(*cells):
    print("| " + " | ".join(cells) + " |")


def main():
    t = medians(sys.argv[1])
    print("Whole calls (µs, medians):\n")
    row("Waveform", "Samples", "`ZUXCalFirst`", "Reference", "Reference / `ZUXCalFirst`")
    row("---", "---:", "---:", "---:", "---:")
    kinds = {0: "arrival", 1: "noise", 2: "constant"}
    for samples in (512, 1024, 4096, 65536):
        for kind, label in kinds.items():
            lib = t.get(f"BM_ZUXCalFirst/kind:{kind}/samples:{samples}")
            ref = t.get(f"BM_ReferenceCalFirst/kind:{kind}/samples:{samples}")
            if lib and ref:
                row(label, str(samples), f"{lib:.2f}", f"{ref:.1f}", f"{ref / lib:.1f}")

    print("\nArrivals of every frame period 8 to 50 (µs, median over the periods):\n")
    row("Samples", "`ZUXCalFirst`", "Reference", "Ratio of the medians",
        "Lowest ratio (period)", "Slowest call (period)")
    row("---:", "---:", "---:", "---:", "---:", "---:")
    for samples in (512, 4096):
        lib, ref = {}, {}
        for name, value in t.items():
            m = re.fullmatch(rf"BM_(ZUXCalFirst|ReferenceCalFirst)Period/period:(\d+)/samples:{samples}", name)
            if m:
                (lib if m.group(1) == "ZUXCalFirst" else ref)[int(m.group(2))] = value
        periods = sorted(set(lib) & set(ref))
        if not periods:
            continue
        libMedian = statistics.median(lib[p] for p in periods)
        refMedian = statistics.median(ref[p] for p in periods)
        lowest = min(periods, key=lambda p: ref[p] / lib[p])
        slowest = max(periods, key=lambda p: lib[p])
        row(str(samples), f"{libMedian:.2f}", f"{refMedian:.1f}", f"{refMedian / libMedian:.1f}",
            f"{ref[lowest] / lib[lowest]:.1f} ({lowest})", f"{lib[slowest]:.2f} ({slowest})")

    print("\nStages on the stage frame (µs, medians):\n")
    row("Stage", "Library", "Reference", "Reference / library")
    row("---", "---:", "---:", "---:")
    for lib, ref, label in STAGES:
        if lib in t and ref in t:
            row(label, f"{t[lib]:.2f}", f"{t[ref]:.1f}", f"{t[ref] / t[lib]:.1f}")

    print("\nDistinct frames, each once an iteration (µs per frame, medians), this build "
          "beside the baseline build of the same run:\n")
    row("Stage", "Batch traces", "Baseline", "This / baseline", "Period set", "Baseline",
        "This / baseline")
    row("---", "---:", "---:", "---:", "---:", "---:", "---:")
    for stage, label in DISTINCT:
        cells = [label]
        for frames in ("batch", "periods"):
            new = t.get(f"BM_Distinct/{stage}/frames:{frames}")
            old = t.get(f"BM_BaselineDistinct/{stage}/frames:{frames}")
            cells += [f"{new:.2f}" if new else "", f"{old:.2f}" if old else "",
                      f"{new / old:.2f}" if new and old else ""]
        if any(cells[1:]):
            row(*cells)

    print("\nMany traces at once, calls of 48 traces (µs per trace, medians), against the "
          "baseline build's whole call of the same run:\n")
    row("Kernel set", "Batch traces", "Baseline call / this", "Period set",
        "Baseline call / this", "With accounts: batch", "Period set")
    row("---", "---:", "---:", "---:", "---:", "---:", "---:")
    sets = sorted({m.group(1) for name in t
                   for m in [re.fullmatch(r"BM_Batch/set:([^/]+)/frames:batch", name)] if m},
                  key=lambda s: t[f"BM_Batch/set:{s}/frames:batch"], reverse=True)
    for s in sets:
        cells = [s]
        for frames in ("batch", "periods"):
            new = t.get(f"BM_Batch/set:{s}/frames:{frames}")
            old = t.get(f"BM_BaselineDistinct/call/frames:{frames}")
            cells += [f"{new:.2f}" if new else "", f"{old / new:.2f}" if new and old else ""]
        for frames in ("batch", "periods"):
            accounts = t.get(f"BM_BatchAccounts/set:{s}/frames:{frames}")
            cells.append(f"{accounts:.2f}" if accounts else "")
        row(*cells)


if __name__ == "__main__":
    main()
