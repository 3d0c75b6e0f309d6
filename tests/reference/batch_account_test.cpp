// The accounts of many traces at once (TraceAccounts) against
// ExplainCalFirst's on the differential corpus, on every kernel set: every
// fact the same to the bit, the frame the same, and the words built on
// demand those ExplainCalFirst writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "account/explain_traces.h"
#include "calfirst_account.hpp"
#include "support/kernel_choice.h"
#include "waveform_corpus.h"

namespace {

using calfirst::AnalysisAccount;
using calfirst::CandidateAccount;

std::string Bits(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Every fact of an account but its curves, the frame included, and its
// words, taken from the account or built from its facts.
std::string Facts(const AnalysisAccount& a, bool builtWords) {
    std::ostringstream s;
    s << a.returned << ' ' << static_cast<int>(a.outcome) << ' ' << a.sampleCount << ' '
      << a.stride << ' ' << a.lastIndex << ' ' << a.period << ' '
      << static_cast<int>(a.periodSource) << ' ' << Bits(a.halfWaveEstimate) << ' '
      << a.spectrumTried << ' ' << a.judgedPeriod << ' ' << a.bandFirst << ' ' << a.bandLast
      << ' ' << Bits(a.errorRange) << ' ' << a.ratioFirst << ' ' << a.ratioLast << ' '
      << a.searched << " frame";
    for (float v : a.frame) s << ' ' << Bits(v);
    s << "\nrecord";
    const auto* record = reinterpret_cast<const unsigned char*>(&a.record);
    for (std::size_t i = 0; i < sizeof a.record; ++i) s << ' ' << static_cast<int>(record[i]);
    s << "\nsummary " << (builtWords ? calfirst::OutcomeSummary(a) : a.summary);
    s << "\nperiod " << (builtWords ? calfirst::PeriodReason(a) : a.periodReason);
    for (std::size_t p = 0; p < a.candidates.size(); ++p) {
        const CandidateAccount& c = a.candidates[p];
        s << "\ncandidate " << c.ratioPeakIndex << ' ' << c.changeIndex << ' ' << Bits(c.ratioPeak)
          << ' ' << static_cast<int>(c.verdict) << ' ' << c.gatePassed << ' '
          << Bits(c.gateThreshold) << ' ' << c.baselineFirst << ' ' << c.baselineLast << ' '
          << Bits(c.baseIntercept) << ' ' << Bits(c.baseSlope) << ' ' << Bits(c.baseResidual)
          << ' ' << Bits(c.F2NP) << ' ' << Bits(c.FNP) << ' ' << Bits(c.BNP) << ' '
          << Bits(c.B2NP) << ' ' << c.chosenHalfWave << ' ' << c.hasFeature << ' '
          << c.validatedOnset << ' ' << c.validatedPeak << ' ' << c.onsetIndex << ' '
          << c.peakIndex << ' ' << Bits(c.peakLevel) << ' ' << Bits(c.featureWidth) << " quality "
          << c.quality.hasSnr << ' ' << c.quality.noiseFirst << ' ' << c.quality.noiseLast << ' '
          << Bits(c.quality.noiseRms) << ' ' << Bits(c.quality.snr) << ' '
          << Bits(c.quality.snrDb) << ' ' << c.quality.periodNominal << ' '
          << c.quality.underSampled;
        for (const calfirst::HalfWave& h : c.halfWaves) {
            s << " [" << Bits(h.start) << ' ' << Bits(h.end) << ' ' << h.startEstimated << ' '
              << h.endEstimated << ' ' << h.peakIndex << ' ' << Bits(h.peakLevel) << ']';
        }
        s << "\nreason " << (builtWords ? calfirst::VerdictReason(a, static_cast<int>(p)) : c.reason);
    }
    return s.str();
}

TEST(BatchAccounts, FactsAndWordsAreThoseOfExplainCalFirst) {
    std::vector<calfirst_reference::CorpusWaveform> corpus;
    const auto keep = [&](const calfirst_reference::CorpusWaveform& w) { corpus.push_back(w); };
    calfirst_reference::VisitRandomArrivals(400, 7u, keep);
    calfirst_reference::VisitBursts(300, 8u, keep);
    calfirst_reference::VisitShortInputs(keep);
    for (const calfirst::KernelSet* set : calfirst_testing::KernelSetsToRun()) {
        calfirst::TraceBatch batch(*set);
        calfirst::TraceAccounts explain;
        std::vector<AnalysisAccount> accounts(97);
        int mismatches = 0;
        for (std::size_t start = 0; start < corpus.size(); start += 97) {
            std::vector<calfirst::TraceSamples> traces;
            for (std::size_t t = start; t < start + 97 && t < corpus.size(); ++t) {
                traces.push_back({corpus[t].samples.data(),
                                  static_cast<std::int32_t>(corpus[t].samples.size())});
            }
            traces.push_back({nullptr, 0});
            const int n = static_cast<int>(traces.size());
            if (accounts.size() < traces.size()) accounts.resize(traces.size());
            std::vector<CalFirstResult> records(traces.size(), CalFirstResult{});
            const std::unique_ptr<bool[]> returned(new bool[traces.size()]);
            explain.Explain(batch, traces.data(), n, records.data(), returned.get(),
                            accounts.data());
            for (int t = 0; t < n; ++t) {
                const AnalysisAccount full =
                    calfirst::ExplainCalFirst(traces[t].samples, traces[t].sampleCount);
                EXPECT_TRUE(accounts[t].summary.empty() && accounts[t].trend.empty());
                if (Facts(accounts[t], true) == Facts(full, false)) continue;
                if (++mismatches <= 3) {
                    ADD_FAILURE() << set->name << ": "
                                  << (t < n - 1 ? corpus[start + t].name : "refused") << "\n"
                                  << Facts(accounts[t], true) << "\nagainst\n"
                                  << Facts(full, false);
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << set->name;
    }
}

}  // namespace
