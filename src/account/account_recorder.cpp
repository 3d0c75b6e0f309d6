#include "account/account_recorder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "account/account_words.h"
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

}  // namespace

AccountRecorder::AccountRecorder(AnalysisAccount* account, std::int32_t sampleCount)
    : account_(account) {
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

void AccountRecorder::Period(const PeriodEstimate& estimate) { period_ = estimate; }

void AccountRecorder::Fits(const float* fitIntercept, const float* fitSlope, const float* fitError,
                           int n) {
    Keep(fitIntercept, n, &account_->fitIntercept);
    Keep(fitSlope, n, &account_->fitSlope);
    Keep(fitError, n, &account_->fitError);
}

void AccountRecorder::Candidates(bool searched, int count, const int* TI_S1R, const int* TI_Dif) {
    searched_ = searched;
    found_ = count;
    std::copy(TI_S1R, TI_S1R + count, TI_S1R_);
    std::copy(TI_Dif, TI_Dif + count, TI_Dif_);
}

void AccountRecorder::Validated(int p, const ValidationWork& work, const CandidateSlot& slot) {
    seen_[p].work = work;
    seen_[p].validated = slot;
    seen_[p].refined = slot;
}

void AccountRecorder::Refined(int p, const CandidateSlot& slot) { seen_[p].refined = slot; }

void AccountRecorder::Analysed(const FrameLayout& layout, const AnalysisContext& ctx) {
    analysed_ = true;
    account_->stride = layout.stride;
    account_->lastIndex = layout.lastIndex;
    Keep(ctx.frame, kFrameLength, &account_->frame);
    Keep(ctx.picker.errorRatio, kFrameLength, &account_->errorRatio);
    Keep(ctx.picker.errorRatioStep, kFrameLength, &account_->errorRatioStep);
    account_->errorRange = ctx.picker.errorRange;
    account_->period = ctx.period;
    candidateCount_ = ctx.candidateCount;
    for (int p = 0; p < kMaxCandidates; ++p) seen_[p].final = ctx.slots[p];
}

// The copy rule of the entry: nothing without slot 0, nothing from the
// count of accepted slots on.
bool AccountRecorder::Reported(int p) const {
    return candidateCount_ >= 1 && seen_[0].final.candidateValid != 0 && p < candidateCount_ &&
           seen_[p].final.candidateValid != 0;
}

void AccountRecorder::FinishPeriod() {
    AnalysisAccount& a = *account_;
    a.halfWaveEstimate = period_.halfWaveValue;
    a.spectrumTried = period_.spectrumTried;
    a.judgedPeriod = period_.judged;
    // The band's integer ends, as the acceptance step itself draws them.
    const int c = kNominalPeriod;
    a.bandFirst = c;
    while (a.bandFirst > 1 &&
           AcceptPeriod(a.bandFirst - 1, c, kPeriodBandFactor) == a.bandFirst - 1)
        --a.bandFirst;
    a.bandLast = c;
    while (AcceptPeriod(a.bandLast + 1, c, kPeriodBandFactor) == a.bandLast + 1) ++a.bandLast;
    if (period_.judged != period_.tmpST) {
        a.periodSource = PeriodSource::kNominal;
    } else {
        a.periodSource = period_.spectrumTried ? PeriodSource::kSpectrum : PeriodSource::kHalfWaves;
    }
    WindowedRatioInterior(0, kFrameLength - 1, ErrorRatioSegment(a.period, kSegmentFactor),
                          &a.ratioFirst, &a.ratioLast);
    a.periodReason = PeriodReason(a);
}

void AccountRecorder::FinishCandidate(int p, CandidateAccount* c) const {
    const AnalysisAccount& a = *account_;
    const Seen& s = seen_[p];
    c->ratioPeakIndex = TI_S1R_[p];
    c->changeIndex = TI_Dif_[p];
    c->ratioPeak = a.errorRatio[static_cast<std::size_t>(TI_S1R_[p])];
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
    } else if (Reported(p)) {
        c->verdict = Verdict::kAccepted;
    } else if (seen_[0].final.candidateValid == 0) {
        c->verdict = Verdict::kMainRejected;
    } else {
        c->verdict = Verdict::kBeyondCount;
    }
}

void AccountRecorder::Finish(bool returned, const CalFirstResult* out) {
    AnalysisAccount& a = *account_;
    a.returned = returned;
    if (out != nullptr) a.record = *out;
    if (failed_) {
        a.outcome = Outcome::kFailed;
    } else if (!analysed_) {
        a.outcome = Outcome::kRefused;
    } else {
        FinishPeriod();
        a.searched = searched_;
        a.candidates.resize(static_cast<std::size_t>(found_));
        for (int p = 0; p < found_; ++p) {
            FinishCandidate(p, &a.candidates[static_cast<std::size_t>(p)]);
            a.candidates[static_cast<std::size_t>(p)].reason = VerdictReason(a, p);
        }
        if (returned) {
            a.outcome = Outcome::kReported;
        } else if (!searched_) {
            a.outcome = Outcome::kStraightLine;
        } else if (found_ == 0) {
            a.outcome = Outcome::kNoCandidate;
        } else {
            a.outcome = Outcome::kMainRejected;
        }
    }
    a.summary = OutcomeSummary(a);
}

}  // namespace calfirst
