// The accounts of many traces analysed at once (batch/trace_batch.h), for
// the tool's batches: each as ExplainCalFirst gives it, but of its curves
// only the frame, and without its words, which OutcomeSummary,
// PeriodReason and VerdictReason (calfirst_account.hpp) build on demand.
#ifndef CALFIRST_EXPLAIN_TRACES_H
#define CALFIRST_EXPLAIN_TRACES_H

#include <vector>

#include "batch/trace_batch.h"
#include "calfirst_account.hpp"
#include "entry/trace_facts.h"

namespace calfirst {

class TraceAccounts {
public:
    // records[t], returned[t] and accounts[t] for every trace t of count.
    // An account used again keeps its frame's storage. Throws
    // std::bad_alloc when the facts or the accounts cannot be stored.
    void Explain(TraceBatch& batch, const TraceSamples* traces, int count, CalFirstResult* records,
                 bool* returned, AnalysisAccount* accounts);

private:
    std::vector<TraceFacts> facts_;
};

}  // namespace calfirst

#endif
