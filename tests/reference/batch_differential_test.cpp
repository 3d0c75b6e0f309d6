// Every kernel set gives the records of ZUXCalFirst, which the other
// differential tests hold to the reference: the whole call on the set, and
// the analysis of many traces at once (TraceBatch), in blocks of every size
// from one trace to more than one chunk, with traces that are refused
// among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch/trace_batch.h"
#include "calfirst.h"
#include "entry/entry.h"
#include "support/kernel_choice.h"
#include "waveform_corpus.h"

namespace {

using calfirst::KernelSet;
using calfirst::TraceBatch;
using calfirst::TraceSamples;
using calfirst_reference::CorpusWaveform;

std::vector<CorpusWaveform> Corpus() {
    std::vector<CorpusWaveform> corpus;
    calfirst_reference::VisitWholeCorpus([&](const CorpusWaveform& w) { corpus.push_back(w); });
    return corpus;
}

struct Expected {
    bool returned;
    CalFirstResult record;
};

// ZUXCalFirst on a record filled with fill.
Expected Call(const TraceSamples& t, unsigned char fill) {
    Expected e{};
    std::memset(&e.record, fill, sizeof e.record);
    e.returned = ZUXCalFirst(t.samples, t.sampleCount, &e.record);
    return e;
}

class EverySet : public testing::Test {
protected:
    static void SetUpTestSuite() { corpus_ = new std::vector<CorpusWaveform>(Corpus()); }
    static void TearDownTestSuite() {
        delete corpus_;
        corpus_ = nullptr;
    }
    static std::vector<CorpusWaveform>* corpus_;
};

std::vector<CorpusWaveform>* EverySet::corpus_ = nullptr;

// Every fourth waveform: the narrow sets take long, and the batch test
// below runs every set on every waveform.
TEST_F(EverySet, WholeCallGivesTheRecordsOfZUXCalFirst) {
    for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
        int mismatches = 0;
        for (std::size_t n = 0; n < corpus_->size(); n += 4) {
            const CorpusWaveform& w = (*corpus_)[n];
            const TraceSamples t{w.samples.data(), static_cast<std::int32_t>(w.samples.size())};
            const Expected e = Call(t, 0xA5);
            CalFirstResult record;
            std::memset(&record, 0xA5, sizeof record);
            calfirst::NoObserver none;
            const bool returned = calfirst::RunCalFirst(t.samples, t.sampleCount, &record, none,
                                                        *set);
            if (returned != e.returned || std::memcmp(&record, &e.record, sizeof record) != 0) {
                if (++mismatches <= 5) ADD_FAILURE() << set->name << ": " << w.name;
            }
        }
        EXPECT_EQ(mismatches, 0) << set->name;
    }
}

TEST_F(EverySet, BatchGivesTheRecordsOfZUXCalFirst) {
    // Blocks of 1 to 300 traces, cut from the corpus in its order, with a
    // null, an empty and a refused record among them now and then.
    const int sizes[] = {1, 7, 16, 33, 97, 300};
    for (const KernelSet* set : calfirst_testing::KernelSetsToRun()) {
        TraceBatch batch(*set);
        int mismatches = 0;
        int compared = 0;
        std::size_t next = 0;
        for (int round = 0; next < corpus_->size(); ++round) {
            const int size = sizes[round % 6];
            const std::size_t start = next;
            std::vector<TraceSamples> traces;
            for (int t = 0; t < size && next < corpus_->size(); ++t, ++next) {
                const std::vector<std::int16_t>& s = (*corpus_)[next].samples;
                traces.push_back({s.data(), static_cast<std::int32_t>(s.size())});
            }
            if (round % 5 == 1) traces.push_back({nullptr, 512});
            if (round % 5 == 2) traces.push_back({traces[0].samples, 0});
            const unsigned char fill = round % 2 ? 0x5A : 0xA5;
            std::vector<CalFirstResult> records(traces.size());
            for (CalFirstResult& r : records) std::memset(&r, fill, sizeof r);
            const std::unique_ptr<bool[]> returned(new bool[traces.size()]);
            batch.Analyse(traces.data(), static_cast<int>(traces.size()), records.data(),
                          returned.get());
            for (std::size_t t = 0; t < traces.size(); ++t) {
                const Expected e = Call(traces[t], fill);
                ++compared;
                if (returned[t] == e.returned &&
                    std::memcmp(&records[t], &e.record, sizeof e.record) == 0) {
                    continue;
                }
                if (++mismatches <= 5) {
                    ADD_FAILURE() << set->name << ", block of " << traces.size() << ": trace " << t
                                  << (start + t < next ? " " + (*corpus_)[start + t].name
                                                       : std::string(" (refused)"));
                }
            }
        }
        std::printf("[batch %s, %d a lane] %d traces, %d mismatches\n", set->name, batch.Lanes(),
                    compared, mismatches);
        EXPECT_EQ(mismatches, 0) << set->name;
    }
}

}  // namespace
