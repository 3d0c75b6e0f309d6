#include "account/explain_traces.h"

#include <utility>

#include "account/account_recorder.h"

namespace calfirst {

void TraceAccounts::Explain(TraceBatch& batch, const TraceSamples* traces, int count,
                            CalFirstResult* records, bool* returned, AnalysisAccount* accounts) {
    if (facts_.size() < static_cast<std::size_t>(count)) facts_.resize(static_cast<std::size_t>(count));
    batch.Analyse(traces, count, records, returned, facts_.data());
    for (int t = 0; t < count; ++t) {
        const TraceFacts& facts = facts_[static_cast<std::size_t>(t)];
        AnalysisAccount& a = accounts[t];
        std::vector<float> frame = std::move(a.frame);
        a = AnalysisAccount{};
        a.sampleCount = traces[t].sampleCount;
        frame.clear();
        if (facts.analysed) {
            // The frame as the analysis saw it, for the quality of the picks.
            std::int16_t decimated[kFrameLength];
            FillScratchFrame(traces[t].samples, facts.layout, decimated);
            frame.assign(decimated, decimated + kFrameLength);
        }
        a.frame = std::move(frame);
        AccountFromFacts(facts, returned[t], records != nullptr ? &records[t] : nullptr, false, &a);
    }
}

}  // namespace calfirst
