#include "pick_batch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "calfirst_account.hpp"

namespace calfirst_python {
namespace {

// Traces claimed at a time: few enough to balance the threads, many enough
// that the shared counter is not contended and that threads do not write
// the same cache lines of the byte columns.
constexpr std::size_t kBlock = 64;
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// As the tool's pick: times from the delay and the record's onset, the
// frequency from the half-wave, where the interval is known.
void WriteRow(std::size_t i, bool accepted, const CalFirstResult& record, const calfirst::AnalysisAccount& account,
              const TraceView& trace, const RowColumns& rows) {
    rows.accepted[i] = accepted ? 1 : 0;
    rows.period[i] = accepted ? record.period : 0;
    rows.periodMissing[i] = accepted ? 0 : 1;
    rows.periodSource[i] = accepted ? static_cast<std::uint8_t>(1 + static_cast<int>(account.periodSource)) : 0;
    const bool timed = !std::isnan(trace.dt);
    for (int p = 0; p < kSlots; ++p) {
        const bool reported = accepted && record.candidateValid[p] != 0;
        rows.slotMissing[p][i] = reported ? 0 : 1;
        rows.onsetIndex[p][i] = reported ? record.onsetIndex[p] : 0;
        rows.peakIndex[p][i] = reported ? record.peakIndex[p] : 0;
        rows.peakLevel[p][i] = reported ? record.peakLevel[p] : std::numeric_limits<float>::quiet_NaN();
        rows.featureWidth[p][i] = reported ? record.featureWidth[p] : std::numeric_limits<float>::quiet_NaN();
        const float width = record.featureWidth[p];
        rows.onsetTime[p][i] = reported && timed ? trace.delay + record.onsetIndex[p] * trace.dt : kMissing;
        const double frequency = 1.0 / (2.0 * width * trace.dt);
        rows.frequency[p][i] = reported && timed && width > 0.0f && std::isfinite(frequency) ? frequency : kMissing;
        // As the tool's rows: every candidate found has its verdict and reason.
        const bool found = static_cast<std::size_t>(p) < account.candidates.size();
        const calfirst::CandidateAccount* c = found ? &account.candidates[static_cast<std::size_t>(p)] : nullptr;
        rows.snrDb[p][i] = reported && c->quality.hasSnr ? c->quality.snrDb : kMissing;
        rows.verdict[p][i] = found ? static_cast<std::uint8_t>(1 + static_cast<int>(c->verdict)) : 0;
        if (found) rows.reason[p][i] = c->reason;
    }
}

void PickClaimed(const TraceView* traces, std::size_t count, const RowColumns& rows,
                 std::atomic<std::size_t>& next, std::atomic<bool>& outOfMemory) {
    try {
        // Used again for every trace, so that its curves are allocated once.
        calfirst::AnalysisAccount account;
        for (;;) {
            const std::size_t first = next.fetch_add(kBlock, std::memory_order_relaxed);
            if (first >= count) return;
            const std::size_t last = std::min(count, first + kBlock);
            for (std::size_t i = first; i < last; ++i) {
                CalFirstResult record{};
                const bool accepted =
                    calfirst::ExplainCalFirst(traces[i].samples, traces[i].count, &record, &account);
                WriteRow(i, accepted, record, account, traces[i], rows);
            }
        }
    } catch (const std::bad_alloc&) {
        // The account could not be stored; an exception leaving a thread
        // would end the interpreter, so the others stop and the caller throws.
        outOfMemory = true;
        next = count;
    }
}

}  // namespace

void PickBatch(const TraceView* traces, std::size_t count, const RowColumns& rows, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> outOfMemory{false};
    const std::size_t helpers =
        std::min<std::size_t>(threads > 1 ? threads - 1 : 0, count / kBlock);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            pool.emplace_back(PickClaimed, traces, count, std::cref(rows), std::ref(next), std::ref(outOfMemory));
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones running take the rest
        }
    }
    PickClaimed(traces, count, rows, next, outOfMemory);
    for (std::thread& thread : pool) thread.join();
    if (outOfMemory) throw std::bad_alloc();
}

}  // namespace calfirst_python
