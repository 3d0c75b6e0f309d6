// Runs the library and the scalar reference on the same waveforms and
// requires identical return values and byte-identical records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "calfirst.h"
#include "reference_calfirst.h"
#include "waveform_corpus.h"

namespace {

using calfirst_reference::AnalysisTrace;
using calfirst_reference::CorpusWaveform;

void PrintRecord(const char* who, bool result, const CalFirstResult& r) {
    std::printf("  %-9s -> %s period=%d factor=%a\n", who, result ? "true " : "false", r.period,
                static_cast<double>(r.resultFactor));
    for (int p = 0; p < 3; ++p) {
        std::printf("    slot %d valid=%u onset=%d peak=%d level=%a width=%a spare=%a\n", p,
                    r.candidateValid[p], r.onsetIndex[p], r.peakIndex[p],
                    static_cast<double>(r.peakLevel[p]), static_cast<double>(r.featureWidth[p]),
                    static_cast<double>(r.spareMeasure[p]));
    }
}

void PrintTrace(const AnalysisTrace& t) {
    std::printf("  reference: stride=%d period=%d errorRange=%a straight=%d candidates=%d "
                "count=%d\n",
                t.stride, t.period, static_cast<double>(t.errorRange), t.straightLine ? 1 : 0,
                t.candidateNum, t.candidateCount);
    for (int p = 0; p < t.candidateNum; ++p) {
        const auto& c = t.candidates[p];
        std::printf("    cand %d: S1R=%d Dif=%d ratio=%a gate=%d base=[%d,%d] A=%a B=%a S=%a\n", p,
                    c.peakRatioIndex, c.changeIndex, static_cast<double>(c.ratioPeak),
                    c.gate ? 1 : 0, c.baseLo, c.baseHi, static_cast<double>(c.tmpA),
                    static_cast<double>(c.tmpB), static_cast<double>(c.tmpS));
        std::printf("      NP F2=%a F=%a B=%a B2=%a maxI=%d/%d/%d table=%d valid=%u\n",
                    static_cast<double>(c.F2NP), static_cast<double>(c.FNP),
                    static_cast<double>(c.BNP), static_cast<double>(c.B2NP), c.FMaxI, c.MMaxI,
                    c.BMaxI, c.tmpNPNum, c.valid);
        std::printf("      onset %d -> %d, peak %d -> %d\n", c.onsetValidated, c.onsetRefined,
                    c.peakValidated, c.peakRefined);
    }
}

class Comparison {
public:
    explicit Comparison(const char* family) : family_(family) {}

    void operator()(const CorpusWaveform& w) {
        // Alternate two fill patterns so that an unwritten byte cannot hide.
        const unsigned char fill = (compared_ % 2) ? 0xA5 : 0x5A;
        CalFirstResult lib;
        CalFirstResult ref;
        std::memset(&lib, fill, sizeof lib);
        std::memset(&ref, fill, sizeof ref);
        const auto count = static_cast<std::int32_t>(w.samples.size());
        const bool libResult = ZUXCalFirst(w.samples.data(), count, &lib);
        const bool refResult = calfirst_reference::ReferenceCalFirst(w.samples.data(), count, &ref);
        ++compared_;
        if (refResult) {
            ++reported_;
            for (int p = 0; p < 3; ++p) slots_ += (ref.candidateValid[p] == 1) ? 1 : 0;
        }
        if (libResult == refResult && std::memcmp(&lib, &ref, sizeof lib) == 0) return;
        ++mismatches_;
        if (mismatches_ > 8) return;
        std::printf("[%s] mismatch on %s\n", family_, w.name.c_str());
        PrintRecord("library", libResult, lib);
        PrintRecord("reference", refResult, ref);
        CalFirstResult again;
        AnalysisTrace trace;
        calfirst_reference::ReferenceCalFirstTraced(w.samples.data(), count, &again, &trace);
        PrintTrace(trace);
    }

    void Expect() const {
        std::printf("[%s] compared %d waveforms (%d reported, %d slots), %d mismatches\n", family_,
                    compared_, reported_, slots_, mismatches_);
        EXPECT_GT(compared_, 0);
        EXPECT_EQ(mismatches_, 0) << family_;
    }

private:
    const char* family_;
    int compared_ = 0;
    int reported_ = 0;
    int slots_ = 0;
    int mismatches_ = 0;
};

TEST(DifferentialTest, RefusedArgumentsLeaveBothRecordsAlone) {
    const std::int16_t samples[4] = {1, 2, 3, 4};
    const std::int32_t counts[] = {0, -1, -70000};
    for (std::int32_t count : counts) {
        CalFirstResult lib;
        CalFirstResult ref;
        std::memset(&lib, 0x33, sizeof lib);
        std::memset(&ref, 0x33, sizeof ref);
        EXPECT_FALSE(ZUXCalFirst(samples, count, &lib));
        EXPECT_FALSE(calfirst_reference::ReferenceCalFirst(samples, count, &ref));
        EXPECT_EQ(std::memcmp(&lib, &ref, sizeof lib), 0);
    }
    CalFirstResult lib;
    CalFirstResult ref;
    std::memset(&lib, 0x33, sizeof lib);
    std::memset(&ref, 0x33, sizeof ref);
    EXPECT_FALSE(ZUXCalFirst(nullptr, 4, &lib));
    EXPECT_FALSE(calfirst_reference::ReferenceCalFirst(nullptr, 4, &ref));
    EXPECT_EQ(std::memcmp(&lib, &ref, sizeof lib), 0);
    EXPECT_FALSE(ZUXCalFirst(samples, 4, nullptr));
    EXPECT_FALSE(calfirst_reference::ReferenceCalFirst(samples, 4, nullptr));
}

TEST(DifferentialTest, ArrivalGrid) {
    Comparison compare("arrival grid");
    calfirst_reference::VisitArrivalGrid(std::ref(compare));
    compare.Expect();
}

TEST(DifferentialTest, RandomArrivals) {
    Comparison compare("random arrivals");
    calfirst_reference::VisitRandomArrivals(3000, 20240601u, std::ref(compare));
    compare.Expect();
}

TEST(DifferentialTest, Bursts) {
    Comparison compare("bursts");
    calfirst_reference::VisitBursts(1500, 31u, std::ref(compare));
    compare.Expect();
}

TEST(DifferentialTest, ShortInputs) {
    Comparison compare("short inputs");
    calfirst_reference::VisitShortInputs(std::ref(compare));
    compare.Expect();
}

TEST(DifferentialTest, Shapes) {
    Comparison compare("shapes");
    calfirst_reference::VisitShapes(std::ref(compare));
    compare.Expect();
}

TEST(DifferentialTest, Noise) {
    Comparison compare("noise");
    calfirst_reference::VisitNoise(std::ref(compare));
    compare.Expect();
}

TEST(DifferentialTest, LongInputs) {
    Comparison compare("long inputs");
    calfirst_reference::VisitLongInputs(60, 77u, std::ref(compare));
    compare.Expect();
}

}  // namespace
