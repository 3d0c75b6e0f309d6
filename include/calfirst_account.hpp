// calfirst_account.hpp - the analysis's own account of one pick (C++17).
//
// ExplainCalFirst runs the very analysis of ZUXCalFirst (calfirst.h), the
// same code, and also tells what each stage found: the decimated frame, its
// trend, the period and how it was obtained, the fit-error curves, every
// candidate in the order the search found it with its verdict, and for each
// accepted candidate its baseline, zero points, feature half-wave,
// refinement and a quality figure. Link the static library calfirst_account
// (CMake target calfirst_account); the module ZUXCalFirstDLL still exports
// ZUXCalFirst alone.
//
// Indices and lengths are in frame samples unless a name says otherwise.
// The frame holds every stride-th input sample, so frame index i is host
// sample i * stride (HostIndex); the record gives host samples. Slot p of
// the record belongs to candidates[p].
#ifndef CALFIRST_ACCOUNT_HPP
#define CALFIRST_ACCOUNT_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "calfirst.h"

namespace calfirst {

// How the period came about.
enum class PeriodSource {
    kHalfWaves,  // "half-waves": twice the mean length of the plausible half-waves
    kSpectrum,   // "spectrum": the half-wave estimate failed; the strongest spectral line
    kNominal,    // "nominal": no estimate fell inside the band, so nothing was measured
};

// What became of the whole call.
enum class Outcome {
    kReported,      // "reported": slot 0, and perhaps others, are in the record
    kRefused,       // "refused": no samples (a null pointer or a count below 1)
    kStraightLine,  // "straight-line": the frame is one straight line, nothing to pick
    kNoCandidate,   // "no-candidate": the error-ratio curve offers no candidate
    kMainRejected,  // "main-rejected": slot 0 is not accepted, so nothing is reported
    kFailed,        // "failed": memory ran out; the record is untouched
};

// What became of one candidate. Exactly the candidates whose verdict is
// kAccepted have candidateValid 1 in the record.
enum class Verdict {
    kAccepted,        // "accepted": reported in the record
    kRatioGate,       // "ratio-gate": error-ratio peak too low for the fit-error range
    kNoZeroPoint,     // "no-zero-point": no baseline crossing within a period either side
    kPastShortInput,  // "past-short-input": onset or peak in a short input's padding
    kMainRejected,    // "main-rejected": accepted, but slot 0 is not, so nothing is reported
    kBeyondCount,     // "beyond-count": accepted, but past the record's count of accepted slots
};

// The stable machine-readable codes quoted above.
const char* PeriodSourceCode(PeriodSource source);
const char* OutcomeCode(Outcome outcome);
const char* VerdictCode(Verdict verdict);

// A zero point that was not found.
constexpr float kMissingZeroPoint = -999.0f;

// One half-wave of a candidate's zero-point table.
struct HalfWave {
    float start = 0.0f;           // zero point where it begins (fractional frame index)
    float end = 0.0f;             // zero point where it ends
    bool startEstimated = false;  // start was missing and set a fixed part of a period away
    bool endEstimated = false;
    int peakIndex = 0;       // its largest deviation from the baseline
    float peakLevel = 0.0f;  // that deviation, signed
};

// How far to trust an accepted candidate's pick.
struct Quality {
    // Signal-to-noise ratio |peakLevel| / noiseRms. noiseRms is the root mean
    // square of frame[i] - (baseIntercept + baseSlope * i) over the noise
    // window [noiseFirst, noiseLast]: the two periods before the refined
    // onset, [onsetIndex - 2 * period, onsetIndex - 1], clipped to the frame
    // samples that hold input, and at least one period long; hasSnr is false
    // where there is no such window. snr and snrDb are +infinity when the
    // noise is exactly 0.
    bool hasSnr = false;
    int noiseFirst = 0;
    int noiseLast = -1;
    double noiseRms = 0.0;
    double snr = 0.0;
    double snrDb = 0.0;          // 20 log10(snr)
    bool periodNominal = false;  // the period is the nominal fallback, not a measure
    bool underSampled = false;   // the feature spans fewer than two frame samples
};

struct CandidateAccount {
    // As the search found it.
    int ratioPeakIndex = 0;  // the peak of errorRatio (TI_S1R)
    int changeIndex = 0;     // where errorRatio falls fastest after it (TI_Dif)
    float ratioPeak = 0.0f;  // errorRatio at ratioPeakIndex

    Verdict verdict = Verdict::kRatioGate;
    std::string reason;  // the verdict in words, with the numbers behind it

    // The ratio gate passes when ratioPeak > gateThreshold, the threshold
    // that the trace's errorRange sets (0 when errorRange allows none).
    bool gatePassed = false;
    double gateThreshold = 0.0;

    // Validation, when the gate passed: the baseline line ahead of the
    // candidate, fitted for the stretch [baselineFirst, baselineLast], ...
    int baselineFirst = 0;
    int baselineLast = 0;
    float baseIntercept = 0.0f;  // baseline value at frame index 0
    float baseSlope = 0.0f;      // per frame sample
    float baseResidual = 0.0f;   // its residual, validation's noise level
    // ... the zero points of the smoothed frame about it, two before the
    // candidate and two after (kMissingZeroPoint when not found) ...
    float F2NP = kMissingZeroPoint;
    float FNP = kMissingZeroPoint;
    float BNP = kMissingZeroPoint;
    float B2NP = kMissingZeroPoint;
    // ... and the half-waves between them (none, two or three), of which
    // the feature is chosenHalfWave (-1 for none).
    std::vector<HalfWave> halfWaves;
    int chosenHalfWave = -1;

    // The feature, when validation accepted the candidate.
    bool hasFeature = false;
    int validatedOnset = 0;  // onset and peak as validation chose them
    int validatedPeak = 0;
    int onsetIndex = 0;  // and after refinement: the record's values / stride
    int peakIndex = 0;
    float peakLevel = 0.0f;
    float featureWidth = 0.0f;
    Quality quality;
};

struct AnalysisAccount {
    // The record as ZUXCalFirst leaves it, and what it returned.
    bool returned = false;
    CalFirstResult record = {};
    Outcome outcome = Outcome::kRefused;
    std::string summary;  // the outcome in words

    // Decimation.
    std::int32_t sampleCount = 0;
    int stride = 1;     // host samples per frame sample
    int lastIndex = 0;  // last frame index that holds input; later ones repeat its sample

    // The frame, its trend and the frame less the trend (512 values each).
    std::vector<float> frame;
    std::vector<float> trend;
    std::vector<float> detrended;

    // The period, and how it came about.
    int period = 26;
    PeriodSource periodSource = PeriodSource::kNominal;
    float halfWaveEstimate = 0.0f;  // or its failure: -1 (< 2 zero points), -2 (2), -3 (none fit)
    bool spectrumTried = false;
    int judgedPeriod = 0;  // the estimate that the acceptance band judged
    int bandFirst = 15;    // the band, integer periods
    int bandLast = 45;
    std::string periodReason;

    // Fit-error curves (512 values each) and the fit-error dynamic range.
    std::vector<float> fitIntercept;
    std::vector<float> fitSlope;
    std::vector<float> fitError;
    std::vector<float> errorRatio;
    std::vector<float> errorRatioStep;
    float errorRange = 0.0f;
    // errorRatio is computed on [ratioFirst, ratioLast] (two periods and a
    // sample in from either end) and copied outwards from there, so that an
    // arrival before ratioFirst is placed from edge values only.
    int ratioFirst = 0;
    int ratioLast = 0;

    bool searched = false;  // false for a straight-line frame
    std::vector<CandidateAccount> candidates;

    int HostIndex(int frameIndex) const { return frameIndex * stride; }
    double HostPosition(double framePosition) const { return framePosition * stride; }
};

// ZUXCalFirst(samples, sampleCount, out), with the same contract and the
// same record, and the account of it in *account when account is not null.
// Throws std::bad_alloc only when the account itself cannot be stored.
bool ExplainCalFirst(const std::int16_t* samples, std::int32_t sampleCount, CalFirstResult* out,
                     AnalysisAccount* account);

// The account alone, its record written into a zeroed one.
AnalysisAccount ExplainCalFirst(const std::int16_t* samples, std::int32_t sampleCount);

// The account's words, as ExplainCalFirst writes them into summary,
// periodReason (empty for a call that analysed nothing) and each
// candidate's reason; for accounts made without them.
std::string OutcomeSummary(const AnalysisAccount& account);
std::string PeriodReason(const AnalysisAccount& account);
std::string VerdictReason(const AnalysisAccount& account, int candidate);

}  // namespace calfirst

#endif
