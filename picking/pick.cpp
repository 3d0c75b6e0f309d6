/*
 * Turns one trace of int16 samples into a pick with onsets, grades, uncertainties and warnings.
 * PickTrace runs the whole path: it locates the arrival, lets FirstPlan choose the stretch to
 * analyse, has the library analyse it, and Interpret brings the result back to whole-trace
 * indices. Where an automatic window's pick lies far from the located arrival, OtherAimedPlans
 * gives further widths, and Nearer keeps the best. CompletePick then grades it, so it has to come
 * last, after Interpret has filled the slots it reads.
 */
#include "picking/pick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "picking/number_text.h"
#include "picking/pick_steps.h"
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
// For a period of 90 samples the window is 1080 wide, with 360 of them before the onset.
constexpr double kAimedBefore = 1.0 / 3.0;
constexpr std::int64_t kFrame = 512;

std::string Decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", db);
    return text;
}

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
    // At most one of the two under-sampled warnings is given. The second needs an accepted pick
    // whose period was not measured: a located period of 120 samples at stride 10 spans 12
    // decimated samples, below 15. At stride 1 nothing was decimated, so it does not apply.
    if (analysis.underSampled) {
        warnings.push_back(UnderSampled(pick.stride, aimed));
    } else if (pick.accepted && pick.periodSource == calfirst::PeriodSourceCode(calfirst::PeriodSource::kNominal) &&
               pick.stride > 1 && pick.located && pick.located->period / pick.stride < kShortestMeasuredPeriod) {
        warnings.push_back(PeriodTooShort(pick.stride, aimed));
    }
    if (pick.shortPretrigger) {
        warnings.push_back({kShortPretriggerCode, *pick.shortPretrigger + (aimed ? "" : ", or try --window auto")});
    }
    // Slots are in candidate order, so slot 0 can only be at the front; a front slot with another
    // number means candidate 0 was not accepted, and no ratio is judged. A slot rejected by
    // --min-snr still counts here.
    const SlotPick* first = pick.slots.empty() || pick.slots.front().slot != 0 ? nullptr : &pick.slots.front();
    if (first && first->snrDb && *first->snrDb < 0.0) warnings.push_back(LowSnr(aimed));
}

// A window `width` samples wide around a located arrival, inside the trace.
SampleRange AimedRange(const LocatedArrival& arrival, std::int64_t width, std::int64_t count) {
    // The lower bound is itself cut to the trace, for clamp needs it no larger than the upper one:
    // a trace of 300 samples gets a window of 300, not 512.
    width = std::clamp(width, std::min(kFrame, count), count);
    const std::int64_t before = static_cast<std::int64_t>(std::llround(kAimedBefore * static_cast<double>(width)));
    // Near an end the window is shifted, not shortened. With width 1080 in a trace of 5000, an
    // onset at 100 gives 0 to 1080, and one at 4900 gives 3920 to 5000.
    const std::int64_t first = std::clamp<std::int64_t>(arrival.onset - before, 0, count - width);
    return {first, first + width};
}

std::int64_t AimedWidth(const LocatedArrival& located) {
    return static_cast<std::int64_t>(std::llround(kAimedPeriods * located.period));
}

std::string AimedReason(const LocatedArrival& arrival) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "around the arrival located at sample %lld, where the signal's level changes before its "
                  "strongest part (sample %lld, period %.0f samples)",
                  static_cast<long long>(arrival.onset), static_cast<long long>(arrival.strongest), arrival.period);
    return text;
}

// An aimed window, or the whole trace where it reaches both ends.
PickPlan AimedPlan(const SampleRange& range, std::int64_t count, std::string reason) {
    return {range, range.first == 0 && range.end == count ? kAutoWholeTrace : kAimedWindow, std::move(reason)};
}

// Samples between the first slot's onset and the located one, both counted in the whole trace.
// Without an accepted pick it is infinite, so such an analysis loses to one that has a pick. An
// accepted pick implies at least one slot, so front() exists.
double Distance(const Analysis& x, const LocatedArrival& located) {
    return x.pick.accepted ? std::fabs(static_cast<double>(x.pick.slots.front().onsetIndex - located.onset))
                           : INFINITY;
}

// The exact analysis of a stretch, one trace at a time.
Analysis Analyse(const Int16Samples& trace, const PickPlan& plan, const PickOptions& options, AnalysisAccount& a) {
    // The record starts cleared: the library writes only what it reports.
    CalFirstResult record{};
    // The library sees the window as if it were the whole input, so its indices start at 0 there;
    // Interpret adds range.first back.
    const bool reported = calfirst::ExplainCalFirst(trace.data + plan.range.first,
                                                    static_cast<std::int32_t>(plan.range.end - plan.range.first),
                                                    &record, &a);
    return Interpret(trace, plan, record, reported, a, true, options);
}

}  // namespace

// Only a given window can fail, and then there is no plan and the caller reports the error. An
// automatic window with no arrival located falls back to the whole trace.
std::optional<PickPlan> FirstPlan(const Int16Samples& trace, const std::optional<LocatedArrival>& located,
                                  const PickOptions& options, std::string* error) {
    const auto count = static_cast<std::int64_t>(trace.count);
    const SampleRange whole{0, count};
    if (!options.window) return PickPlan{whole, kWholeTrace, {}};
    if (!options.window->automatic) {
        const std::optional<SampleRange> range =
            ResolveWindow(*options.window, count, trace.sampleInterval, trace.delay, error);
        if (!range) return std::nullopt;
        return PickPlan{*range, kGivenWindow, {}};
    }
    if (!located) return PickPlan{whole, kAutoWholeTrace, "no arrival located in the trace"};
    return AimedPlan(AimedRange(*located, AimedWidth(*located), count), count, AimedReason(*located));
}

// The account's candidates are in decimated frames and the record's slots in input samples, both
// counted from the window's start; this brings them to whole-trace indices. withWords tells that
// the account already holds its texts; otherwise they are composed here, and only where the
// options ask for them.
Analysis Interpret(const Int16Samples& trace, const PickPlan& plan, const CalFirstResult& record, bool reported,
                   const AnalysisAccount& a, bool withWords, const PickOptions& options) {
    const SampleRange range = plan.range;
    Analysis out;
    TracePick& pick = out.pick;
    pick.stride = a.stride;
    pick.first = range.first;
    pick.end = range.end;
    pick.windowSource = plan.source;
    pick.windowReason = plan.reason;
    // The account speaks of its own input; for a window that starts later
    // an earlier start, not a longer recording, is the remedy.
    if (range.first == 0) pick.shortPretrigger = ShortPretriggerMessage(a, trace.sampleInterval);
    // The ratio's bounds are taken over only where a search was made; otherwise the interior keeps
    // its defaults.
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
        // Frame 40 at stride 4 in a window that starts at 1000 is sample 1160.
        return static_cast<std::int32_t>(range.first + frameIndex * a.stride);
    };
    pick.candidates.reserve(a.candidates.size());
    for (std::size_t p = 0; p < a.candidates.size(); ++p) {
        const CandidateAccount& c = a.candidates[p];
        CandidatePick& candidate = pick.candidates.emplace_back();
        candidate.peakIndex = whole(c.ratioPeakIndex);
        candidate.changeIndex = whole(c.changeIndex);
        candidate.verdict = calfirst::VerdictCode(c.verdict);
        if (options.reasons) candidate.reason = withWords ? c.reason : calfirst::VerdictReason(a, static_cast<int>(p));
        // A refused candidate gets no slot. A slot keeps its candidate's number p, which also
        // indexes the record's arrays, so the numbers may have gaps, such as 0 and 2.
        if (c.verdict != calfirst::Verdict::kAccepted) continue;
        SlotPick& slot = pick.slots.emplace_back();
        slot.slot = static_cast<int>(p);
        // Already in input samples, so the window's start is added but no stride: 157 in a window
        // from 1000 is 1157.
        slot.onsetIndex = static_cast<std::int32_t>(range.first + record.onsetIndex[p]);
        slot.peakIndex = static_cast<std::int32_t>(range.first + record.peakIndex[p]);
        slot.peakLevel = record.peakLevel[p];
        slot.featureWidth = record.featureWidth[p];
        slot.onsetTime = SampleTime(slot.onsetIndex, trace.sampleInterval, trace.delay);
        slot.frequency = HalfWaveFrequency(slot.featureWidth, trace.sampleInterval);
        if (c.quality.hasSnr) slot.snrDb = c.quality.snrDb;
        // A slot without a measured ratio passes, and so does one equal to the limit. A rejected
        // slot stays in the list with its new verdict, so pick.accepted, not the presence of
        // slots, tells whether there is a pick.
        if (options.minSnrDb && slot.snrDb && *slot.snrDb < *options.minSnrDb) {
            slot.verdict = "below-min-snr";
            slot.reason = "rejected by --min-snr: its signal-to-noise ratio, " + Decibels(*slot.snrDb) +
                          ", is below " + Decibels(*options.minSnrDb);
            candidate.verdict = slot.verdict;
            if (options.reasons) candidate.reason = slot.reason;
        } else {
            pick.accepted = true;
        }
        slot.underSampled = c.quality.underSampled;
        // One under-sampled slot is enough to mark the analysis, even one that --min-snr rejected.
        out.underSampled = out.underSampled || c.quality.underSampled;
    }
    if (!pick.accepted && options.why) {
        // A slot fails to set accepted only through --min-snr, so slots without an accepted pick
        // mean that the limit was given and minSnrDb has a value.
        if (!pick.slots.empty()) {
            pick.why = "every pick is below --min-snr " + Decibels(*options.minSnrDb);
        } else {
            pick.why = withWords ? a.summary : calfirst::OutcomeSummary(a);
        }
    }
    return out;
}

std::vector<PickPlan> OtherAimedPlans(const Analysis& first, const Int16Samples& trace,
                                      const std::optional<LocatedArrival>& arrival, const PickOptions& options) {
    std::vector<PickPlan> plans;
    if (!options.window || !options.window->automatic || !arrival) return plans;
    const LocatedArrival& located = *arrival;
    // A pick within half a period is near enough to end the search: for a period of 90, up to 45
    // samples. With no accepted pick the distance is infinite, and the other widths are tried.
    if (Distance(first, located) <= located.period / 2) return plans;
    const auto count = static_cast<std::int64_t>(trace.count);
    const std::int64_t width = AimedWidth(located);
    // Starts with the stretch already analysed, so that it is not run again.
    std::vector<SampleRange> tried = {{first.pick.first, first.pick.end}};
    // From a width of 1080 in a trace of 5000 these are 540, 2160, 4320 and 5000. In a trace of
    // 2000 the last three all become the whole trace, and the comparison below keeps one of them.
    for (const std::int64_t w : {width / 2, 2 * width, 4 * width, count}) {
        const SampleRange range = AimedRange(located, w, count);
        const auto same = [&](const SampleRange& r) { return r.first == range.first && r.end == range.end; };
        if (std::any_of(tried.begin(), tried.end(), same)) continue;
        tried.push_back(range);
        plans.push_back(AimedPlan(
            range, count, AimedReason(located) + "; of windows of several widths, the one whose pick lies nearest it"));
    }
    return plans;
}

// Strictly nearer, so on a tie the earlier analysis stays, as it does when neither has a pick.
bool Nearer(const Analysis& next, const Analysis& best, const LocatedArrival& located) {
    return Distance(next, located) < Distance(best, located);
}

TracePick CompletePick(Analysis analysis, const Int16Samples& trace, const std::optional<LocatedArrival>& located,
                       const PickOptions& options, std::vector<calfirst_readers::Warning>* warnings) {
    TracePick& pick = analysis.pick;
    pick.located = located;
    // Slots rejected by --min-snr are graded too.
    for (SlotPick& slot : pick.slots) {
        const GradeFacts facts{slot.slot, slot.onsetIndex, slot.snrDb, slot.underSampled,
                               pick.shortPretrigger.has_value(), pick.stride, pick.period, located};
        slot.grade = GradePick(facts);
        // An estimate: three digits say all there is to say.
        const double samples = PickUncertainty(facts, slot.grade);
        slot.uncertainty = RoundToSignificant(samples, 3);
        // Worked out from the unrounded samples, so that rounding is not applied twice: 12.3456
        // samples at 0.001 s give 12.3 samples and 0.0123 s.
        if (trace.sampleInterval) slot.uncertaintyTime = RoundToSignificant(samples * *trace.sampleInterval, 3);
    }
    // Comes after located is set, which the period warning reads, and before the pick is moved out
    // below.
    if (warnings != nullptr) AddWarnings(analysis, options.window && options.window->automatic, *warnings);
    TracePick result = std::move(pick);
    return result;
}

TracePick PickTrace(const Int16Samples& trace, const PickOptions& options, AnalysisAccount* account,
                    std::vector<calfirst_readers::Warning>* warnings) {
    // Needed even without an automatic window, since the grade and the warnings use the located
    // arrival.
    const std::optional<LocatedArrival> located = LocateArrival(trace.data, trace.count);
    std::string error;
    const std::optional<PickPlan> plan = FirstPlan(trace, located, options, &error);
    // A plan is missing only for a given window, so options.window has a value here.
    if (!plan) throw calfirst_readers::ReadError("--window " + options.window->text + ": " + error);
    // One account a thread, used again, so that its curves are allocated once.
    thread_local AnalysisAccount own, other;
    AnalysisAccount& a = account != nullptr ? *account : own;
    Analysis best = Analyse(trace, *plan, options, a);
    // The account of the analysis chosen is left in `a`.
    for (const PickPlan& next : OtherAimedPlans(best, trace, located, options)) {
        Analysis analysis = Analyse(trace, next, options, other);
        // Further plans exist only where an arrival was located, so it can be dereferenced here.
        if (Nearer(analysis, best, *located)) {
            // Swapped, not copied: `a` now holds the better analysis's account, and the old one
            // becomes scratch for the next plan.
            std::swap(a, other);
            best = std::move(analysis);
        }
    }
    return CompletePick(std::move(best), trace, located, options, warnings);
}

}  // namespace calfirst_picking
