#include "calfirst_account.hpp"

#include <cstdio>

namespace calfirst {

namespace {

std::string Number(double v, int digits = 3) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

// Two numbers with enough digits that they do not read alike.
void Distinct(double a, double b, std::string* ta, std::string* tb) {
    for (int digits = 3; digits <= 9; ++digits) {
        *ta = Number(a, digits);
        *tb = Number(b, digits);
        if (*ta != *tb) return;
    }
}

std::string Samples(int n) { return std::to_string(n) + (n == 1 ? " sample" : " samples"); }

std::string HalfWaveFailure(float v) {
    if (v == -1.0f) return "the frame has fewer than two zero points";
    if (v == -2.0f) return "the frame has only two zero points";
    return "no half-wave has a plausible length and height";
}

std::string RatioGateReason(const AnalysisAccount& a, const CandidateAccount& c) {
    if (c.gateThreshold == 0.0) {
        return "rejected by the ratio gate: the trace's line-fit error varies too little, its "
               "largest only " + Number(a.errorRange) +
               " times its smallest (more than 2.1 is needed), so no candidate passes";
    }
    std::string peak, threshold;
    Distinct(c.ratioPeak, c.gateThreshold, &peak, &threshold);
    return "rejected by the ratio gate: its error-ratio peak, " + peak + ", is not above " +
           threshold +
           ", the least it must reach where the trace's line-fit error spans a factor of " +
           Number(a.errorRange);
}

}  // namespace

std::string VerdictReason(const AnalysisAccount& a, int p) {
    const CandidateAccount& c = a.candidates[static_cast<std::size_t>(p)];
    switch (c.verdict) {
        case Verdict::kAccepted:
            return "accepted";
        case Verdict::kRatioGate:
            return RatioGateReason(a, c);
        case Verdict::kNoZeroPoint:
            return "rejected, no half-wave: the smoothed trace does not cross the baseline "
                   "fitted ahead of it within one period (" +
                   Samples(a.HostIndex(a.period)) + ") on either side of sample " +
                   std::to_string(a.HostIndex(c.changeIndex));
        case Verdict::kPastShortInput:
            return "dropped: its onset (sample " + std::to_string(a.HostIndex(c.onsetIndex)) +
                   ") or peak (sample " + std::to_string(a.HostIndex(c.peakIndex)) +
                   ") lies past the last of the " + Samples(a.sampleCount) +
                   ", in the padding that repeats the last sample";
        case Verdict::kMainRejected:
            return "accepted, but not reported: the record reports nothing unless slot 0, the main "
                   "candidate, is accepted";
        case Verdict::kBeyondCount:
            return "accepted, but not reported: the record reports slots only below its count of "
                   "accepted candidates, and a slot before this one was rejected";
    }
    return "";
}

std::string PeriodReason(const AnalysisAccount& a) {
    // A call that analysed nothing has no period to tell of.
    if (a.outcome == Outcome::kRefused || a.outcome == Outcome::kFailed) return "";
    const std::string band =
        "the band " + std::to_string(a.bandFirst) + " to " + std::to_string(a.bandLast);
    const std::string perHost =
        a.stride > 1 ? " (" + Samples(a.HostIndex(a.period)) + " of the input)" : "";
    switch (a.periodSource) {
        case PeriodSource::kHalfWaves:
            return "measured: twice the mean length of the plausible half-waves, " +
                   Number(a.halfWaveEstimate, 4) + " frame samples, gives " +
                   std::to_string(a.period) + perHost;
        case PeriodSource::kSpectrum:
            return "measured by the spectrum, since " + HalfWaveFailure(a.halfWaveEstimate) +
                   ": the strongest line gives " + std::to_string(a.period) + perHost;
        case PeriodSource::kNominal:
            break;
    }
    std::string why;
    if (a.spectrumTried) {
        why = HalfWaveFailure(a.halfWaveEstimate) + ", and the spectrum gives " +
              std::to_string(a.judgedPeriod) + ", outside " + band;
    } else if (a.halfWaveEstimate < 0.0f) {
        why = HalfWaveFailure(a.halfWaveEstimate);
    } else {
        why = "the half-waves give " + Number(a.halfWaveEstimate, 4) + ", outside " + band;
    }
    return "not measured: the nominal " + std::to_string(a.period) + " stands, since " + why;
}

std::string OutcomeSummary(const AnalysisAccount& a) {
    switch (a.outcome) {
        case Outcome::kReported: {
            int accepted = 0;
            for (const CandidateAccount& c : a.candidates) {
                accepted += c.verdict == Verdict::kAccepted ? 1 : 0;
            }
            return "reported: " + std::to_string(accepted) + " of " +
                   std::to_string(a.candidates.size()) + " candidates accepted";
        }
        case Outcome::kRefused:
            return "refused: no samples";
        case Outcome::kStraightLine:
            return "nothing to pick: the trace is one straight line (a constant or a ramp)";
        case Outcome::kNoCandidate:
            return "nothing to pick: the error ratio never rises far enough to make a candidate";
        case Outcome::kMainRejected:
            return "nothing reported: the main candidate is " + VerdictReason(a, 0);
        case Outcome::kFailed:
            return "failed: memory ran out";
    }
    return "";
}

}  // namespace calfirst
