#include "account/account_recorder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "account/quality.h"
#include "numeric/numeric.h"

namespace calfirst {

namespace {

void Keep(const float* values, int n, std::vector<float>* into) {
    into->assign(values, values + n);  // within the reserved capacity
}

void Reserve(std::vector<float>* v) { v->reserve(kFrameLength); }

HalfWave HalfWaveOf(const HalfWaveTable& table, int j) {
    HalfWave h;
    h.start = table.tmpNP[j];
    h.end = table.tmpNP[j + 1];
    h.startEstimated = j == 0 && (table.estimatedEnds & kFirstEstimated) != 0;
    h.endEstimated = j + 1 == table.tmpNPNum - 1 && (table.estimatedEnds & kLastEstimated) != 0;
    h.peakIndex = table.tmpNPMaxI[j];
    h.peakLevel = table.tmpNPMax[j];
    return h;
}

// The copy rule of the entry: nothing without slot 0, nothing from the
// count of accepted slots on.
bool Reported(const TraceFacts& f, int p) {
    return f.candidateCount >= 1 && f.candidates[0].final.candidateValid != 0 &&
           p < f.candidateCount && f.candidates[p].final.candidateValid != 0;
}

void FinishPeriod(const TraceFacts& f, AnalysisAccount* account) {
    AnalysisAccount& a = *account;
    a.halfWaveEstimate = f.period.halfWaveValue;
    a.spectrumTried = f.period.spectrumTried;
    a.judgedPeriod = f.period.judged;
    // The band's integer ends, as the acceptance step itself draws them.
    const int c = kNominalPeriod;
    a.bandFirst = c;
    while (a.bandFirst > 1 &&
           AcceptPeriod(a.bandFirst - 1, c, kPeriodBandFactor) == a.bandFirst - 1)
        --a.bandFirst;
    a.bandLast = c;
    while (AcceptPeriod(a.bandLast + 1, c, kPeriodBandFactor) == a.bandLast + 1) ++a.bandLast;
    if (f.period.judged != f.period.tmpST) {
        a.periodSource = PeriodSource::kNominal;
    } else {
        a.periodSource = f.period.spectrumTried ? PeriodSource::kSpectrum : PeriodSource::kHalfWaves;
    }
    WindowedRatioInterior(0, kFrameLength - 1, ErrorRatioSegment(a.period, kSegmentFactor),
                          &a.ratioFirst, &a.ratioLast);
}

void FinishCandidate(const TraceFacts& f, int p, const AnalysisAccount& a, CandidateAccount* c) {
    const CandidateFacts& s = f.candidates[p];
    c->ratioPeakIndex = f.TI_S1R[p];
    c->changeIndex = f.TI_Dif[p];
    c->ratioPeak = f.ratioPeak[p];
    c->gatePassed = s.work.gatePassed;
    c->gateThreshold = RatioGateThreshold(a.errorRange);
    if (c->gatePassed) {
        c->baselineFirst = s.work.lo;
        c->baselineLast = s.work.hi;
        c->baseIntercept = s.work.baseline.tmpA;
        c->baseSlope = s.work.baseline.tmpB;
        c->baseResidual = s.work.baseline.tmpS;
        c->F2NP = s.work.zeroPoints.F2NP;
        c->FNP = s.work.zeroPoints.FNP;
        c->BNP = s.work.zeroPoints.BNP;
        c->B2NP = s.work.zeroPoints.B2NP;
        for (int j = 0; j + 1 < s.work.table.tmpNPNum; ++j) {
            c->halfWaves.push_back(HalfWaveOf(s.work.table, j));
        }
        c->chosenHalfWave = s.work.chosen;
    }
    c->hasFeature = c->gatePassed && s.validated.candidateValid == 1;
    if (c->hasFeature) {
        c->validatedOnset = s.validated.onsetIndex;
        c->validatedPeak = s.validated.peakIndex;
        c->onsetIndex = s.refined.onsetIndex;
        c->peakIndex = s.refined.peakIndex;
        c->peakLevel = s.refined.peakLevel;
        c->featureWidth = s.refined.featureWidth;
        c->quality = MeasureQuality(a, *c);
    }

    if (!c->gatePassed) {
        c->verdict = Verdict::kRatioGate;
    } else if (!c->hasFeature) {
        c->verdict = Verdict::kNoZeroPoint;
    } else if (s.final.candidateValid == 0) {
        c->verdict = Verdict::kPastShortInput;
    } else if (Reported(f, p)) {
        c->verdict = Verdict::kAccepted;
    } else if (f.candidates[0].final.candidateValid == 0) {
        c->verdict = Verdict::kMainRejected;
    } else {
        c->verdict = Verdict::kBeyondCount;
    }
}

}  // namespace

AccountRecorder::AccountRecorder(AnalysisAccount* account, std::int32_t sampleCount)
    : account_(account), found_(NoFacts()), facts_(&found_) {
    // An account used again keeps its curves' storage, so that a run of
    // calls on one account allocates them once.
    std::vector<float>* const curves[] = {&account_->frame,        &account_->trend,    &account_->detrended,
                                          &account_->fitIntercept, &account_->fitSlope, &account_->fitError,
                                          &account_->errorRatio,   &account_->errorRatioStep};
    std::vector<float> kept[std::size(curves)];
    for (std::size_t i = 0; i < std::size(curves); ++i) kept[i] = std::move(*curves[i]);
    *account_ = AnalysisAccount{};
    account_->sampleCount = sampleCount;
    for (std::size_t i = 0; i < std::size(curves); ++i) {
        *curves[i] = std::move(kept[i]);
        curves[i]->clear();
        Reserve(curves[i]);
    }
}

void AccountRecorder::Detrended(const float* trend, const float* detrended, int n) {
    Keep(trend, n, &account_->trend);
    Keep(detrended, n, &account_->detrended);
}

void AccountRecorder::Fits(const float* fitIntercept, const float* fitSlope, const float* fitError,
                           int n) {
    Keep(fitIntercept, n, &account_->fitIntercept);
    Keep(fitSlope, n, &account_->fitSlope);
    Keep(fitError, n, &account_->fitError);
}

void AccountRecorder::Analysed(const FrameLayout& layout, const AnalysisContext& ctx) {
    facts_.Analysed(layout, ctx);
    Keep(ctx.frame, kFrameLength, &account_->frame);
    Keep(ctx.picker.errorRatio, kFrameLength, &account_->errorRatio);
    Keep(ctx.picker.errorRatioStep, kFrameLength, &account_->errorRatioStep);
}

void AccountRecorder::Finish(bool returned, const CalFirstResult* out) {
    AccountFromFacts(found_, returned, out, true, account_);
}

void AccountFromFacts(const TraceFacts& f, bool returned, const CalFirstResult* out, bool words,
                      AnalysisAccount* account) {
    AnalysisAccount& a = *account;
    a.returned = returned;
    if (out != nullptr) a.record = *out;
    if (f.failed) {
        a.outcome = Outcome::kFailed;
    } else if (!f.analysed) {
        a.outcome = Outcome::kRefused;
    } else {
        a.stride = f.layout.stride;
        a.lastIndex = f.layout.lastIndex;
        a.errorRange = f.errorRange;
        a.period = f.periodUsed;
        FinishPeriod(f, account);
        a.searched = f.searched;
        a.candidates.resize(static_cast<std::size_t>(f.found));
        for (int p = 0; p < f.found; ++p) {
            FinishCandidate(f, p, a, &a.candidates[static_cast<std::size_t>(p)]);
        }
        if (returned) {
            a.outcome = Outcome::kReported;
        } else if (!f.searched) {
            a.outcome = Outcome::kStraightLine;
        } else if (f.found == 0) {
            a.outcome = Outcome::kNoCandidate;
        } else {
            a.outcome = Outcome::kMainRejected;
        }
    }
    if (!words) return;
    a.periodReason = PeriodReason(a);
    for (std::size_t p = 0; p < a.candidates.size(); ++p) {
        a.candidates[p].reason = VerdictReason(a, static_cast<int>(p));
    }
    a.summary = OutcomeSummary(a);
}

}  // namespace calfirst
