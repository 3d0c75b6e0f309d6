// The picker driver, written once for every observer (analysis_observer.h).
#ifndef CALFIRST_PICK_CANDIDATES_H
#define CALFIRST_PICK_CANDIDATES_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>

#include "picker/analysis_observer.h"
#include "picker/candidate_picker.h"
#include "picker/front_end.h"
#include "refinement/refinement.h"
#include "validation/validation.h"

namespace calfirst {

// Exact for integer-valued frames: a dead channel, a constant or a ramp.
bool LiesOnOneLine(const float* frame, int first, int last);
// S1Max over the floored S1Min of the fit error, between 1 and 50.
float FitErrorRange(const float* fitError, int first, int last,
                    const KernelSet& set = DefaultKernelSet());

// The driver's stages after the fit-error curves: the search, then the
// validation and, for the accepted, the refinement of each candidate into
// its slot; the number of accepted candidates into *countOut.
template <class Observer>
void SearchAndValidate(const float* frame, int first, int last, int polarity, int tmpST,
                       const LineFits& fits, float errorRange, const float* errorRatio,
                       const float* errorRatioStep, int* countOut, CandidateSlot* slots,
                       Observer& observer, const KernelSet& set) {
    int tmpTINum = 0;
    int TI_S1R[kMaxCandidates] = {};
    int TI_Dif[kMaxCandidates] = {};
    // Rounding noise in the fit errors of a straight line would look like
    // arrivals; such a frame has none.
    const bool searched = !LiesOnOneLine(frame, first, last);
    if (searched) {
        FindCandidates(errorRatio, errorRatioStep, first, last, tmpST, kCandidateWindowFactor,
                       &tmpTINum, TI_S1R, TI_Dif, set);
    }
    observer.Candidates(searched, tmpTINum, TI_S1R, TI_Dif);

    *countOut = 0;
    for (int p = 0; p < tmpTINum; ++p) {
        CandidateSlot& slot = slots[p];
        ValidationWork validation;
        const bool passed =
            ValidateCandidate(frame, first, last, tmpST, polarity, fits, errorRange,
                              errorRatio[TI_S1R[p]], &TI_Dif[p], &slot, &validation);
        observer.Validated(p, validation, slot);
        if (passed && slot.candidateValid == 1) {
            RefineCandidate(frame, first, last, tmpST, &slot);
            *countOut += 1;
            observer.Refined(p, slot);
        }
    }
}

template <class Observer>
void CandidatePicker::PickCandidates(const float* frame, int first, int last, int polarity,
                                     int nominalPeriod, int* periodOut, int* countOut,
                                     CandidateSlot* slots, Observer& observer,
                                     const KernelSet& set) {
    // The curves start zeroed: a range too short for the sliding fit leaves
    // errorRatio unwritten.
    std::fill(std::begin(errorRatio), std::end(errorRatio), 0.0f);
    std::fill(std::begin(errorRatioStep), std::end(errorRatioStep), 0.0f);

    // The five work arrays share one allocation. Every stage writes all of
    // [first, last] of the arrays it fills, so only the entries before first
    // need their zeros.
    const int size = last + 1;
    const std::size_t n = static_cast<std::size_t>(size);
    const std::unique_ptr<float[]> work(new float[5 * n]);
    for (std::size_t a = 0; a < 5; ++a) std::fill(&work[a * n], &work[a * n] + first, 0.0f);
    float* trend = work.get();
    float* detrended = trend + n;
    float* fitIntercept = detrended + n;
    float* fitSlope = fitIntercept + n;
    float* fitError = fitSlope + n;

    int tmpStep = RoundHalfEven(static_cast<float>(nominalPeriod / 4));
    EstimateTrend(frame, first, last, nominalPeriod, kTrendFactor, kTrendFitTwice, &tmpStep, trend,
                  set);
    for (int i = first; i <= last; ++i) detrended[i] = frame[i] - trend[i];
    observer.Detrended(trend, detrended, size);

    PeriodEstimate estimate{};
    EstimatePeriod(detrended, first, last, nominalPeriod, kTrendFactor, kPeriodBandFactor,
                   &estimate, set);
    const int tmpST = estimate.tmpST;
    *periodOut = tmpST;
    observer.Period(estimate);

    std::uint8_t CalOk[kFrameLength] = {};
    ComputeErrorRatio(frame, first, last, tmpST, kSegmentFactor, fitIntercept, fitSlope, CalOk,
                      fitError, set);
    errorRange = FitErrorRange(fitError, first, last, set);
    observer.Fits(fitIntercept, fitSlope, fitError, size);

    const LineFits fits{fitIntercept, fitSlope, fitError};
    SearchAndValidate(frame, first, last, polarity, tmpST, fits, errorRange, errorRatio,
                      errorRatioStep, countOut, slots, observer, set);
}

}  // namespace calfirst

#endif
