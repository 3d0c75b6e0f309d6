// Entry, analysis context and picker driver of the reference.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "reference_calfirst.h"
#include "reference_picker.h"

namespace calfirst_reference {

namespace {

// True when the frame lies exactly on one straight line (a constant included).
bool OnOneStraightLine(const float* frame, int first, int last) {
    if (last <= first) return true;
    const double f0 = static_cast<double>(frame[first]);
    const double rise = static_cast<double>(frame[first + 1]) - f0;
    for (int i = first; i <= last; ++i) {
        if (static_cast<double>(frame[i]) - f0 != static_cast<double>(i - first) * rise) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CandidatePicker::PickCandidates(const float* frame, int first, int last, int polarity,
                                     int nominalPeriod, int* periodOut, int* countOut,
                                     std::uint8_t* candidateValid, float* baseIntercept,
                                     float* baseSlope, int* onsetIndex, float* peakLevel,
                                     int* peakIndex, float* featureWidth) {
    std::vector<float> trend(last + 1, 0.0f);
    std::vector<float> detrended(last + 1, 0.0f);

    int tmpStep = RoundHalfEven(static_cast<float>(nominalPeriod / 4));
    EstimateTrend(frame, first, last, nominalPeriod, kTrendFactor, kTrendFitTwice, &tmpStep,
                  trend.data());
    for (int i = first; i <= last; ++i) detrended[i] = frame[i] - trend[i];

    int tmpST = 0;
    EstimatePeriod(detrended.data(), first, last, nominalPeriod, kTrendFactor, kPeriodBandFactor,
                   &tmpST);
    *periodOut = tmpST;

    std::vector<float> fitIntercept(last + 1, 0.0f);
    std::vector<float> fitSlope(last + 1, 0.0f);
    std::vector<float> fitError(last + 1, 0.0f);
    std::uint8_t CalOk[kFrameLength] = {};

    ComputeErrorRatio(frame, first, last, tmpST, 2.0f, fitIntercept.data(), fitSlope.data(),
                      CalOk, fitError.data());

    float S1Max = 0.0f;
    float S1Min = 0.0f;
    MaxMinValues(fitError.data(), first, last, &S1Max, &S1Min);
    if (static_cast<double>(S1Max) < 1e-9) {
        errorRange = 1.0f;
    } else if (static_cast<double>(S1Max) * 0.02 > static_cast<double>(S1Min)) {
        S1Min = static_cast<float>(static_cast<double>(S1Max) * 0.02);
        errorRange = 50.0f;
    } else {
        errorRange = static_cast<float>(static_cast<double>(S1Max) / static_cast<double>(S1Min));
    }

    int tmpTINum = 0;
    int TI_S1R[kMaxCandidates] = {0, 0, 0};
    int TI_Dif[kMaxCandidates] = {0, 0, 0};
    // Rounding noise of the window sums must not turn a straight line into arrivals.
    const bool straight = OnOneStraightLine(frame, first, last);
    if (!straight) {
        FindCandidates(errorRatio, errorRatioStep, first, last, tmpST, kCandidateWindowFactor,
                       &tmpTINum, TI_S1R, TI_Dif);
    }

    if (trace != nullptr) {
        trace->frame.assign(frame, frame + last + 1);
        trace->trend = trend;
        trace->detrended = detrended;
        trace->fitIntercept = fitIntercept;
        trace->fitSlope = fitSlope;
        trace->fitError = fitError;
        trace->errorRatio.assign(errorRatio, errorRatio + kFrameLength);
        trace->errorRatioStep.assign(errorRatioStep, errorRatioStep + kFrameLength);
        trace->period = tmpST;
        trace->errorRange = errorRange;
        trace->straightLine = straight;
        trace->candidateNum = tmpTINum;
    }

    *countOut = 0;
    for (int p = 0; p < tmpTINum; ++p) {
        current_ = (trace != nullptr) ? &trace->candidates[p] : nullptr;
        if (current_ != nullptr) {
            current_->peakRatioIndex = TI_S1R[p];
            current_->changeIndex = TI_Dif[p];
            current_->ratioPeak = errorRatio[TI_S1R[p]];
        }
        const bool ok = ValidateCandidate(frame, first, last, tmpST, polarity,
                                          fitIntercept.data(), fitSlope.data(), fitError.data(),
                                          errorRange, errorRatio[TI_S1R[p]], &TI_Dif[p],
                                          &candidateValid[p], &baseIntercept[p], &baseSlope[p],
                                          &onsetIndex[p], &peakLevel[p], &peakIndex[p],
                                          &featureWidth[p]);
        if (ok && candidateValid[p] == 1) {
            RefineCandidate(frame, first, last, tmpST, baseIntercept[p], baseSlope[p],
                            featureWidth[p], &onsetIndex[p], &peakIndex[p]);
            *countOut += 1;
            if (current_ != nullptr) {
                current_->refined = true;
                current_->onsetRefined = onsetIndex[p];
                current_->peakRefined = peakIndex[p];
            }
        }
    }
    current_ = nullptr;
}

namespace {

class AnalysisContext {
public:
    std::int32_t candidateCount;
    std::uint8_t candidateValid[kMaxCandidates];
    float baseIntercept[kMaxCandidates];
    float baseSlope[kMaxCandidates];
    std::int32_t onsetIndex[kMaxCandidates];
    float peakLevel[kMaxCandidates];
    std::int32_t peakIndex[kMaxCandidates];
    float featureWidth[kMaxCandidates];
    float spareMeasure[kMaxCandidates];
    std::int32_t period;
    float resultFactor;
    std::int32_t nominalPeriod;
    std::int32_t polarity;
    float frame[kFrameLength];
    CandidatePicker picker;

    void SetDefaults() {
        candidateCount = 0;
        for (int p = 0; p < kMaxCandidates; ++p) {
            candidateValid[p] = 0;
            baseIntercept[p] = 0.0f;
            baseSlope[p] = 0.0f;
            onsetIndex[p] = 0;
            peakLevel[p] = 0.0f;
            peakIndex[p] = 0;
            featureWidth[p] = 0.0f;
            spareMeasure[p] = 0.0f;
        }
        period = 26;
        resultFactor = 1.0f;
        nominalPeriod = kNominalPeriod;
        polarity = 1;
    }

    void RunAnalysis(const std::int16_t* frameSamples, int first, int last) {
        for (int i = first; i <= last; ++i) frame[i] = static_cast<float>(frameSamples[i]);
        // A short input holds its last sample, so the padding adds no step.
        for (int i = last + 1; i < kFrameLength; ++i) frame[i] = frame[last];
        SetDefaults();
        picker.PickCandidates(frame, 0, kFrameLength - 1, polarity, nominalPeriod, &period,
                              &candidateCount, candidateValid, baseIntercept, baseSlope,
                              onsetIndex, peakLevel, peakIndex, featureWidth);
    }
};

}  // namespace

bool ReferenceCalFirstTraced(const std::int16_t* samples, std::int32_t sampleCount,
                             CalFirstResult* out, AnalysisTrace* trace) {
    if (out == nullptr || samples == nullptr || sampleCount < 1) return false;
    try {
        std::vector<std::int16_t> scratchFrame(kFrameLength, 0);
        std::int32_t stride = 1;
        std::int32_t last = sampleCount - 1;
        if (sampleCount > kFrameLength) {
            stride = sampleCount / kFrameLength;
            last = kFrameLength - 1;
        }
        for (std::int32_t i = 0; i <= last; ++i) scratchFrame[i] = samples[i * stride];

        AnalysisContext context;
        context.picker.trace = trace;
        context.RunAnalysis(scratchFrame.data(), 0, last);

        if (trace != nullptr) {
            trace->stride = stride;
            trace->candidateCount = context.candidateCount;
            for (int p = 0; p < kMaxCandidates; ++p) trace->candidateValid[p] = context.candidateValid[p];
        }

        // A slot in the padding of a short input points past the host's array.
        if (sampleCount < kFrameLength) {
            for (int p = 0; p < kMaxCandidates; ++p) {
                if (context.onsetIndex[p] >= sampleCount || context.peakIndex[p] >= sampleCount) {
                    context.candidateValid[p] = 0;
                }
            }
        }

        if (context.candidateCount >= 1 && context.candidateValid[0] != 0) {
            for (int p = 0; p < context.candidateCount; ++p) {
                if (context.candidateValid[p] == 0) continue;
                out->candidateValid[p] = context.candidateValid[p];
                out->onsetIndex[p] = context.onsetIndex[p] * stride;
                out->peakLevel[p] = context.peakLevel[p];
                out->peakIndex[p] = context.peakIndex[p] * stride;
                out->featureWidth[p] = static_cast<float>(stride) * context.featureWidth[p];
                out->spareMeasure[p] = context.spareMeasure[p];
            }
            out->resultFactor = context.resultFactor;
            out->period = context.period;
            return true;
        }
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReferenceCalFirst(const std::int16_t* samples, std::int32_t sampleCount,
                       CalFirstResult* out) {
    return ReferenceCalFirstTraced(samples, sampleCount, out, nullptr);
}

}  // namespace calfirst_reference
