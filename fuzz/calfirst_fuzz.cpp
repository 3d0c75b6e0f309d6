// libFuzzer target for ZUXCalFirst. Whatever the waveform and the count, the
// record must end in a state the public header allows, the samples must stay
// as they were, and a second call on the same input must give the same bytes,
// as must the analysis of many traces at once on every kernel set with lane
// kernels, the input in each lane.
//
// Input layout (see fuzz_input.h): a little-endian control word, then
// little-endian int16 samples.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "batch/trace_batch.h"
#include "calfirst.h"
#include "fuzz_input.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "ZUXCalFirst invariant violated: %s\n", what);
    std::abort();
}

// Each byte differs from its neighbours, so a stray write shows wherever it
// lands; none of the candidateValid bytes is 1.
CalFirstResult Prefilled() {
    CalFirstResult r;
    unsigned char bytes[sizeof r];
    for (unsigned i = 0; i < sizeof r; ++i) bytes[i] = static_cast<unsigned char>(0xA5 + 3 * i);
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

bool Same(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

bool IsPlusZero(float f) {
    const float zero = 0.0f;
    return Same(&f, &zero, sizeof f);
}

void CheckSlot(const CalFirstResult& before, const CalFirstResult& r, int p, std::int32_t count) {
    if (r.candidateValid[p] == before.candidateValid[p]) {
        if (r.onsetIndex[p] != before.onsetIndex[p] || r.peakIndex[p] != before.peakIndex[p] ||
            !Same(&r.peakLevel[p], &before.peakLevel[p], sizeof(float)) ||
            !Same(&r.featureWidth[p], &before.featureWidth[p], sizeof(float)) ||
            !Same(&r.spareMeasure[p], &before.spareMeasure[p], sizeof(float)))
            Fail("an unreported slot was written");
        return;
    }
    if (r.candidateValid[p] != 1) Fail("candidateValid is neither untouched nor 1");
    if (!IsPlusZero(r.spareMeasure[p])) Fail("spareMeasure is not 0.0");
    if (r.onsetIndex[p] < 0 || r.onsetIndex[p] >= count) Fail("onsetIndex outside the input");
    if (r.peakIndex[p] < 0 || r.peakIndex[p] >= count) Fail("peakIndex outside the input");
}

void CheckRecord(bool ok, const CalFirstResult& before, const CalFirstResult& r,
                 std::int32_t count) {
    if (!ok) {
        if (!Same(&r, &before, sizeof r)) Fail("false but the record changed");
        return;
    }
    if (count < 1) Fail("true for a count below 1");
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&before);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&r);
    if (!Same(a, b, 4) || a[7] != b[7]) Fail("bytes 0..3 or 7 were written");
    if (r.candidateValid[0] != 1) Fail("true without slot 0");
    for (int p = 0; p < 3; ++p) CheckSlot(before, r, p, count);
    if (r.resultFactor != 1.0f) Fail("resultFactor is not 1.0");
    if (r.period != 26 && (r.period < 15 || r.period > 45)) Fail("period outside the band");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const calfirst_fuzz::FuzzInput in = calfirst_fuzz::DecodeFuzzInput(data, size);
    // Counts below 1 still get a valid address, so only the count is wrong.
    const std::int16_t dummy = 0;
    const std::int16_t* samples = in.samples.empty() ? &dummy : in.samples.data();
    const std::vector<std::int16_t> original = in.samples;

    const CalFirstResult before = Prefilled();
    CalFirstResult first = before;
    const bool ok = ZUXCalFirst(samples, in.count, &first);
    CheckRecord(ok, before, first, in.count);
    if (in.samples != original) Fail("the samples were written");

    CalFirstResult second = before;
    if (ZUXCalFirst(samples, in.count, &second) != ok || !Same(&first, &second, sizeof first))
        Fail("a second call on the same input differs");

    static std::vector<calfirst::TraceBatch>* batches = [] {
        auto* all = new std::vector<calfirst::TraceBatch>;
        for (const calfirst::KernelSet& set : calfirst::KernelSets()) {
            if (set.lanes != nullptr && calfirst::IsAvailable(set)) all->emplace_back(set);
        }
        return all;
    }();
    for (calfirst::TraceBatch& batch : *batches) {
        const calfirst::TraceSamples trace{samples, in.count};
        CalFirstResult many = before;
        bool returned = !ok;
        batch.Analyse(&trace, 1, &many, &returned);
        if (returned != ok || !Same(&first, &many, sizeof first))
            Fail("the analysis of many traces at once differs");
    }
    return 0;
}
