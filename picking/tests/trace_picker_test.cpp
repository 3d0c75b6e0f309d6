// Many traces picked at once (TracePicker) against PickTrace one at a
// time, on every kernel set: every field of every pick, its warnings and
// its errors the same, for every kind of window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "picking/pick.h"
#include "picking/trace_picker.h"
#include "support/kernel_choice.h"
#include "support/synthetic_waveform.h"

namespace calfirst_picking {
namespace {

std::string Bits(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

template <typename T>
std::string Maybe(const std::optional<T>& v) {
    if (!v) return "-";
    if constexpr (std::is_floating_point_v<T>) {
        return Bits(*v);
    } else {
        return std::to_string(*v);
    }
}

std::string Describe(const TracePick& p, const std::vector<calfirst_readers::Warning>& warnings,
                     const std::string& error) {
    std::ostringstream s;
    s << "error " << error << "\naccepted " << p.accepted << " period " << Maybe(p.period) << ' ' << p.periodSource
      << " stride " << p.stride << " window " << p.first << ' ' << p.end << ' ' << p.windowSource << " ("
      << p.windowReason << ") interior " << Maybe(p.interiorFirst) << ' ' << Maybe(p.interiorLast) << "\nwhy "
      << p.why << "\nshort " << p.shortPretrigger.value_or("-") << "\nlocated";
    if (p.located) s << ' ' << p.located->onset << ' ' << p.located->strongest << ' ' << Bits(p.located->period);
    for (const SlotPick& slot : p.slots) {
        s << "\nslot " << slot.slot << ' ' << slot.onsetIndex << ' ' << slot.peakIndex << ' ' << Bits(slot.peakLevel)
          << ' ' << Bits(slot.featureWidth) << ' ' << Maybe(slot.onsetTime) << ' ' << Maybe(slot.frequency) << ' '
          << Maybe(slot.snrDb) << ' ' << slot.verdict << " (" << slot.reason << ") " << slot.underSampled << ' '
          << GradeName(slot.grade);
    }
    for (const CandidatePick& c : p.candidates) {
        s << "\ncandidate " << c.peakIndex << ' ' << c.changeIndex << ' ' << c.verdict << " (" << c.reason << ")";
    }
    for (const calfirst_readers::Warning& w : warnings) s << "\nwarning " << w.code << ": " << w.message;
    return s.str();
}

struct Corpus {
    std::vector<std::vector<std::int16_t>> samples;
    std::vector<Int16Samples> traces;
};

// Arrivals of many lengths, periods and noise levels, with and without an
// interval, and traces with nothing to pick.
Corpus MakeCorpus() {
    Corpus corpus;
    calfirst_testing::Xorshift32 rng(11);
    const int lengths[] = {1, 31, 200, 512, 700, 1024, 2048, 5000, 16384};
    for (int i = 0; i < 300; ++i) {
        calfirst_testing::ArrivalSpec spec;
        spec.length = lengths[rng.Next() % 9];
        spec.onset = static_cast<int>(rng.Next() % static_cast<std::uint32_t>(spec.length));
        spec.period = 4.0 + (rng.Next() % 3000) / 10.0;
        spec.damping = (rng.Next() % 100) / 1000.0;
        spec.noise = rng.Next() % 4 == 0 ? 0.0 : (rng.Next() % 20000);
        spec.offset = static_cast<double>(rng.Next() % 2000) - 1000.0;
        spec.polarity = rng.Next() % 2 ? 1 : -1;
        spec.seed = rng.Next();
        corpus.samples.push_back(calfirst_testing::MakeArrival(spec));
    }
    corpus.samples.push_back(std::vector<std::int16_t>(4096, 7));
    corpus.samples.emplace_back();
    for (std::size_t t = 0; t < corpus.samples.size(); ++t) {
        const std::vector<std::int16_t>& x = corpus.samples[t];
        const std::optional<double> dt = t % 3 == 0 ? std::nullopt : std::optional<double>(2.5e-4);
        corpus.traces.push_back({x.data(), x.size(), dt, t % 5 == 0 ? 0.01 : 0.0});
    }
    return corpus;
}

std::vector<PickOptions> OptionsToTry() {
    std::vector<PickOptions> all;
    for (const char* window : {"", "100:1500", "2ms:40ms", "3000:", "auto"}) {
        for (const bool strict : {false, true}) {
            PickOptions options;
            std::string error;
            if (*window != '\0') options.window = ParseWindowSpec(window, &error);
            if (strict) options.minSnrDb = 12.0;
            options.reasons = !strict;
            options.why = strict || *window == '\0';
            all.push_back(options);
        }
    }
    return all;
}

TEST(TracePicker, PicksEveryTraceAsPickTraceDoes) {
    const Corpus corpus = MakeCorpus();
    const std::size_t n = corpus.traces.size();
    for (const calfirst::KernelSet* set : calfirst_testing::KernelSetsToRun()) {
        TracePicker picker(*set);
        int switched = 0, mismatches = 0;
        for (const PickOptions& options : OptionsToTry()) {
            std::vector<TracePick> picks(n);
            std::vector<std::vector<calfirst_readers::Warning>> warnings(n);
            std::vector<std::string> errors(n);
            std::vector<TraceToPick> traces;
            for (std::size_t t = 0; t < n; ++t) traces.push_back({corpus.traces[t], &picks[t], &warnings[t], &errors[t]});
            // In calls of several sizes, as the batch and Python make them.
            for (std::size_t first = 0, size = 1; first < n; first += size, size = size * 3 % 97 + 1) {
                picker.Pick(&traces[first], std::min(size, n - first), options);
            }
            for (std::size_t t = 0; t < n; ++t) {
                std::vector<calfirst_readers::Warning> told;
                std::string error;
                TracePick pick;
                try {
                    pick = PickTrace(corpus.traces[t], options, nullptr, &told);
                } catch (const calfirst_readers::ReadError& e) {
                    error = e.what();
                }
                switched += pick.windowReason.find("several widths") != std::string::npos;
                const std::string expected = Describe(pick, told, error);
                const std::string got = Describe(picks[t], warnings[t], errors[t]);
                if (got != expected && ++mismatches <= 3) {
                    ADD_FAILURE() << set->name << " trace " << t << "\n" << got << "\nagainst PickTrace's\n"
                                  << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << set->name;
        // The other aimed windows were tried and chosen somewhere.
        EXPECT_GT(switched, 0) << set->name;
    }
}

}  // namespace
}  // namespace calfirst_picking
