#include "account/account_recorder.h"
#include "calfirst_account.hpp"
#include "entry/entry.h"

namespace calfirst {

// Indexed by the enumerators, in their order.
constexpr const char* kPeriodSourceCodes[] = {"half-waves", "spectrum", "nominal"};
constexpr const char* kOutcomeCodes[] = {"reported",     "refused",       "straight-line",
                                         "no-candidate", "main-rejected", "failed"};
constexpr const char* kVerdictCodes[] = {"accepted",         "ratio-gate",    "no-zero-point",
                                         "past-short-input", "main-rejected", "beyond-count"};

const char* PeriodSourceCode(PeriodSource source) {
    return kPeriodSourceCodes[static_cast<int>(source)];
}

const char* OutcomeCode(Outcome outcome) { return kOutcomeCodes[static_cast<int>(outcome)]; }

const char* VerdictCode(Verdict verdict) { return kVerdictCodes[static_cast<int>(verdict)]; }

bool ExplainCalFirst(const std::int16_t* samples, std::int32_t sampleCount, CalFirstResult* out,
                     AnalysisAccount* account) {
    if (account == nullptr) {
        NoObserver none;
        return RunCalFirst(samples, sampleCount, out, none, DefaultKernelSet());
    }
    AccountRecorder recorder(account, sampleCount);
    const bool returned = RunCalFirst(samples, sampleCount, out, recorder, DefaultKernelSet());
    recorder.Finish(returned, out);
    return returned;
}

AnalysisAccount ExplainCalFirst(const std::int16_t* samples, std::int32_t sampleCount) {
    AnalysisAccount account;
    CalFirstResult record = {};
    ExplainCalFirst(samples, sampleCount, &record, &account);
    return account;
}

}  // namespace calfirst
