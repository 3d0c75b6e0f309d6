#include "picking/pick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "picking/number_text.h"
#include "picking/sample_time.h"
#include "picking/short_pretrigger.h"

namespace calfirst_picking {
namespace {

using calfirst::AnalysisAccount;
using calfirst::CandidateAccount;

// An aimed window: this many periods wide, at least a frame, with this
// share of it before the located arrival, so that the frame's stride keeps
// the period near the analysis's nominal one and the arrival lies well
// inside the stretch the analysis sees.
constexpr double kAimedPeriods = 12.0;
constexpr double kAimedBefore = 1.0 / 3.0;
constexpr std::int64_t kFrame = 512;

std::string Decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", db);
    return text;
}

struct Analysis {
    TracePick pick;
    bool underSampled = false;
};

// The band of periods, in frame samples, that the analysis measures; below
// it the nominal period stands in.
constexpr double kShortestMeasuredPeriod = 15.0;

// The remedy a warning names: an aimed window, unless the run has one.
std::string Remedy(bool aimed) {
    return aimed ? "" : "; analyse a window around the arrival with --window auto (or --window START:END)";
}

// The messages are the same for every such trace of a file, so that each
// is said once for them all.
calfirst_readers::Warning UnderSampled(int stride, bool aimed) {
    return {"under-sampled", "the picked half-wave spans fewer than two decimated samples (one per " +
                                 std::to_string(stride) + " samples)" + Remedy(aimed)};
}

calfirst_readers::Warning PeriodTooShort(int stride, bool aimed) {
    return {"under-sampled", "the arrival's period spans fewer than " +
                                 std::to_string(static_cast<int>(kShortestMeasuredPeriod)) +
                                 " decimated samples (one per " + std::to_string(stride) +
                                 " samples), so it was not measured and the nominal one stood in" + Remedy(aimed)};
}

calfirst_readers::Warning LowSnr(bool aimed) {
    return {"low-snr", "the first arrival's signal-to-noise ratio is below 0 dB: check the pick" + Remedy(aimed)};
}

// The warnings of a pick, in the order they are told.
void AddWarnings(const Analysis& analysis, bool aimed, std::vector<calfirst_readers::Warning>& warnings) {
    const TracePick& pick = analysis.pick;
    if (analysis.underSampled) {
        warnings.push_back(UnderSampled(pick.stride, aimed));
    } else if (pick.accepted && pick.periodSource == calfirst::PeriodSourceCode(calfirst::PeriodSource::kNominal) &&
               pick.stride > 1 && pick.located && pick.located->period / pick.stride < kShortestMeasuredPeriod) {
        warnings.push_back(PeriodTooShort(pick.stride, aimed));
    }
    if (pick.shortPretrigger) {
        warnings.push_back({kShortPretriggerCode, *pick.shortPretrigger + (aimed ? "" : ", or try --window auto")});
    }
    const SlotPick* first = pick.slots.empty() || pick.slots.front().slot != 0 ? nullptr : &pick.slots.front();
    if (first && first->snrDb && *first->snrDb < 0.0) warnings.push_back(LowSnr(aimed));
}

// The analysis of trace[range.first, range.end), in the whole trace's numbering.
Analysis Analyse(const Int16Samples& trace, SampleRange range, const PickOptions& options, AnalysisAccount& a) {
    // The record starts cleared: the library writes only what it reports.
    CalFirstResult record{};
    const std::int16_t* samples = trace.data + range.first;
    const auto count = static_cast<std::int32_t>(range.end - range.first);
    const bool reported = calfirst::ExplainCalFirst(samples, count, &record, &a);

    Analysis out;
    TracePick& pick = out.pick;
    pick.stride = a.stride;
    pick.first = range.first;
    pick.end = range.end;
    // The account speaks of its own input; for a window that starts later
    // an earlier start, not a longer recording, is the remedy.
    if (range.first == 0) pick.shortPretrigger = ShortPretriggerMessage(a, trace.sampleInterval);
    if (a.searched) {
        pick.interiorFirst = range.first + a.HostIndex(a.ratioFirst);
        pick.interiorLast = range.first + a.HostIndex(a.ratioLast);
    }
    if (reported) {
        pick.period = record.period;
        pick.periodSource = calfirst::PeriodSourceCode(a.periodSource);
    }
    // Every index of the output is the whole trace's, which fits the record's 32 bits.
    const auto whole = [&](std::int64_t frameIndex) {
        return static_cast<std::int32_t>(range.first + frameIndex * a.stride);
    };
    for (std::size_t p = 0; p < a.candidates.size(); ++p) {
        const CandidateAccount& c = a.candidates[p];
        CandidatePick candidate{whole(c.ratioPeakIndex), whole(c.changeIndex), calfirst::VerdictCode(c.verdict),
                                c.reason};
        if (c.verdict != calfirst::Verdict::kAccepted) {
            pick.candidates.push_back(candidate);
            continue;
        }
        SlotPick slot;
        slot.slot = static_cast<int>(p);
        slot.onsetIndex = static_cast<std::int32_t>(range.first + record.onsetIndex[p]);
        slot.peakIndex = static_cast<std::int32_t>(range.first + record.peakIndex[p]);
        slot.peakLevel = record.peakLevel[p];
        slot.featureWidth = record.featureWidth[p];
        slot.onsetTime = SampleTime(slot.onsetIndex, trace.sampleInterval, trace.delay);
        slot.frequency = HalfWaveFrequency(slot.featureWidth, trace.sampleInterval);
        if (c.quality.hasSnr) slot.snrDb = c.quality.snrDb;
        if (options.minSnrDb && slot.snrDb && *slot.snrDb < *options.minSnrDb) {
            slot.verdict = "below-min-snr";
            slot.reason = "rejected by --min-snr: its signal-to-noise ratio, " + Decibels(*slot.snrDb) +
                          ", is below " + Decibels(*options.minSnrDb);
            candidate.verdict = slot.verdict;
            candidate.reason = slot.reason;
        } else {
            pick.accepted = true;
        }
        slot.underSampled = c.quality.underSampled;
        out.underSampled = out.underSampled || c.quality.underSampled;
        pick.slots.push_back(slot);
        pick.candidates.push_back(candidate);
    }
    if (!pick.accepted) {
        pick.why = pick.slots.empty() ? a.summary : "every pick is below --min-snr " + Decibels(*options.minSnrDb);
    }
    return out;
}

// A window `width` samples wide around a located arrival, inside the trace.
SampleRange AimedRange(const LocatedArrival& arrival, std::int64_t width, std::int64_t count) {
    width = std::clamp(width, std::min(kFrame, count), count);
    const std::int64_t before = static_cast<std::int64_t>(std::llround(kAimedBefore * static_cast<double>(width)));
    const std::int64_t first = std::clamp<std::int64_t>(arrival.onset - before, 0, count - width);
    return {first, first + width};
}

std::string AimedReason(const LocatedArrival& arrival) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "around the arrival located at sample %lld, where the signal's level changes before its "
                  "strongest part (sample %lld, period %.0f samples)",
                  static_cast<long long>(arrival.onset), static_cast<long long>(arrival.strongest), arrival.period);
    return text;
}

// The exact analysis aimed at a located arrival: a window of some periods
// around it; where that is rejected or its pick lies more than half a
// period from the located arrival, also windows of half, twice and four
// times the width and the whole trace, and of the accepted ones the pick
// nearest the located arrival. The account of the analysis chosen is left in `a`.
Analysis PickAimed(const Int16Samples& trace, const LocatedArrival& located, const PickOptions& options,
                   AnalysisAccount& a, AnalysisAccount& other) {
    const auto count = static_cast<std::int64_t>(trace.count);
    const auto width = static_cast<std::int64_t>(std::llround(kAimedPeriods * located.period));
    const auto distance = [&](const Analysis& x) {
        return x.pick.accepted ? std::fabs(static_cast<double>(x.pick.slots.front().onsetIndex - located.onset))
                               : INFINITY;
    };
    const auto source = [&](const SampleRange& range) {
        return range.first == 0 && range.end == count ? kAutoWholeTrace : kAimedWindow;
    };
    const SampleRange first = AimedRange(located, width, count);
    Analysis best = Analyse(trace, first, options, a);
    best.pick.windowSource = source(first);
    best.pick.windowReason = AimedReason(located);
    if (distance(best) <= located.period / 2) return best;
    std::vector<SampleRange> tried = {first};
    for (const std::int64_t w : {width / 2, 2 * width, 4 * width, count}) {
        const SampleRange range = AimedRange(located, w, count);
        const auto same = [&](const SampleRange& r) { return r.first == range.first && r.end == range.end; };
        if (std::any_of(tried.begin(), tried.end(), same)) continue;
        tried.push_back(range);
        Analysis next = Analyse(trace, range, options, other);
        if (distance(next) < distance(best)) {
            std::swap(a, other);
            best = std::move(next);
            best.pick.windowSource = source(range);
            best.pick.windowReason = AimedReason(located) + "; of windows of several widths, the one whose pick lies nearest it";
        }
    }
    return best;
}

}  // namespace

TracePick PickTrace(const Int16Samples& trace, const PickOptions& options, AnalysisAccount* account,
                    std::vector<calfirst_readers::Warning>* warnings) {
    const SampleRange whole{0, static_cast<std::int64_t>(trace.count)};
    const std::optional<LocatedArrival> located = LocateArrival(trace.data, trace.count);
    // One account a thread, used again, so that its curves are allocated once.
    thread_local AnalysisAccount own, other;
    AnalysisAccount& a = account != nullptr ? *account : own;
    Analysis analysis;
    if (!options.window) {
        analysis = Analyse(trace, whole, options, a);
        analysis.pick.windowSource = kWholeTrace;
    } else if (!options.window->automatic) {
        std::string error;
        const std::optional<SampleRange> range =
            ResolveWindow(*options.window, whole.end, trace.sampleInterval, trace.delay, &error);
        if (!range) throw calfirst_readers::ReadError("--window " + options.window->text + ": " + error);
        analysis = Analyse(trace, *range, options, a);
        analysis.pick.windowSource = kGivenWindow;
    } else {
        analysis = located ? PickAimed(trace, *located, options, a, other) : Analyse(trace, whole, options, a);
        if (!located) {
            analysis.pick.windowSource = kAutoWholeTrace;
            analysis.pick.windowReason = "no arrival located in the trace";
        }
    }
    TracePick& pick = analysis.pick;
    pick.located = located;
    for (SlotPick& slot : pick.slots) {
        const GradeFacts facts{slot.slot, slot.onsetIndex, slot.snrDb, slot.underSampled,
                               pick.shortPretrigger.has_value(), pick.stride, pick.period, located};
        slot.grade = GradePick(facts);
        // An estimate: three digits say all there is to say.
        const double samples = PickUncertainty(facts, slot.grade);
        slot.uncertainty = RoundToSignificant(samples, 3);
        if (trace.sampleInterval) slot.uncertaintyTime = RoundToSignificant(samples * *trace.sampleInterval, 3);
    }
    if (warnings != nullptr) AddWarnings(analysis, options.window && options.window->automatic, *warnings);
    TracePick result = std::move(pick);
    return result;
}

}  // namespace calfirst_picking
