// The kernel sets of this build: for each instruction set the library has
// kernels for, its name, the processor features it needs and its kernels.
// Every set gives the same bytes, so the choice is one of speed alone. The
// widest set the processor has is found once and used by default; the
// entries that take a set run every stage of the analysis on it, so that a
// harness can ask for another by name.
#ifndef CALFIRST_KERNEL_SET_H
#define CALFIRST_KERNEL_SET_H

#include "numeric/sliding_fit_kernels.h"

namespace calfirst {

struct ExtremumSides;
struct LaneKernels;

// The kernels of a set that run along a stretch of one trace's samples
// (extreme_scan.h): the earliest-extreme scans, the sides of the level that
// the envelope's classification of a candidate extremum reads
// (ClassifyExtremum) and its drawing of a line over a stretch.
struct ScanKernels {
    int (*max)(const float* values, int lo, int hi);
    int (*min)(const float* values, int lo, int hi);
    void (*sides)(const float* p, int lo, int hi, float level, int pos, ExtremumSides* sides);
    // out[k] = float(k) * slope + intercept over [k0, k1].
    void (*drawLine)(float slope, float intercept, int k0, int k1, float* out);
};

struct KernelSet {
    const char* name;      // "scalar", "sse2", "avx2", "avx2-fma", "avx512" or "neon"
    const char* features;  // the processor features it needs, space-separated
    bool (*supported)();   // whether this processor has them
    SlidingFitKernels fit;
    ScanKernels scans;
    // The stages that run one trace per lane over a block of traces; null
    // where a block is analysed one trace at a time.
    const LaneKernels* lanes;
};

// The sets of this build, narrowest first; the first is the scalar set.
struct KernelSetList {
    const KernelSet* first;
    const KernelSet* stop;
    const KernelSet* begin() const { return first; }
    const KernelSet* end() const { return stop; }
};
KernelSetList KernelSets();

// Whether this processor can run the set.
inline bool IsAvailable(const KernelSet& set) { return set.supported(); }

// The widest available set, found once.
const KernelSet& DefaultKernelSet();
const KernelSet& ScalarKernelSet();

// The set of this name in this build, available or not; null for none.
const KernelSet* FindKernelSet(const char* name);

}  // namespace calfirst

#endif
