#include "review/review_api.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <optional>

#include "calfirst_account.hpp"
#include "picking/number_text.h"
#include "picking/rows/json_cells.h"
#include "picking/rows/report_cells.h"
#include "picking_options.h"

namespace calfirst_tool {
namespace {

// What one reply may hold, so that the requests a few workers answer at once
// hold tens of megabytes at most, whatever the run: a trace's samples as
// they are up to kMaxPlainSamples, else a minimum and maximum per bin.
constexpr std::size_t kMaxSectionTraces = 512;
constexpr std::size_t kMaxSectionPoints = 4096;
constexpr std::size_t kMaxSectionValues = 1 << 18;  // bins of all the traces of one section reply
constexpr std::size_t kMaxListedTraces = 2000;
constexpr std::size_t kMaxPlainSamples = 1 << 16;
constexpr std::size_t kMaxSampleBins = 8192;
constexpr std::size_t kOverviewBins = 2048;

ApiReply Reply(int status, const Json& body) { return {status, JsonText(body)}; }

// A whole decimal number and nothing else.
std::optional<std::size_t> ParseCount(const std::string& text) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::size_t CountOr(const std::string& text, std::size_t fallback, bool& ok) {
    if (text.empty()) return fallback;
    const std::optional<std::size_t> value = ParseCount(text);
    ok = ok && value.has_value();
    return value.value_or(fallback);
}

Json PickJson(const ReviewedPick& pick) {
    return {{"source", SourceName(pick.source)},
            {"status", StatusName(pick.status)},
            {"onsetIndex", OrNull(pick.onsetIndex)},
            {"onsetTime", OrNull(pick.onsetTime)}};
}

const char* DoubtName(Doubt doubt) {
    switch (doubt) {
        case Doubt::kCheck: return "check";
        case Doubt::kFair: return "fair";
        case Doubt::kNone: break;
    }
    return nullptr;
}

// One letter a trace, for the page's jump keys: c to check, f fair, - neither.
std::string DoubtLetters(const std::vector<Doubt>& doubts) {
    std::string letters;
    letters.reserve(doubts.size());
    for (const Doubt d : doubts) letters += d == Doubt::kCheck ? 'c' : d == Doubt::kFair ? 'f' : '-';
    return letters;
}

Json CountsJson(const DoubtCounts& counts) {
    return {{"check", counts.check}, {"fair", counts.fair}, {"offTrend", counts.offTrend}, {"survey", counts.survey}};
}

Json TrendJson(const TraceChecks& checks) {
    if (!checks.trend) return nullptr;
    return {{"expectedIndex", *checks.trendIndex},
            {"periods", RoundToSignificant(checks.trend->periods, 3)},
            {"outlier", checks.trend->outlier}};
}

Json TraceSummary(const ReviewSession& session, std::size_t id) {
    const ReviewTrace& trace = *session.Find(id);
    const ReviewSession::Snapshot state = session.State(id);
    const ReviewGather& gather = session.gathers()[session.GatherOf(id)];
    const bool read = trace.error.empty();
    const SlotPick* main = read && trace.pick.accepted ? FindSlot(trace.pick, 0) : nullptr;
    Json entry = {{"id", id},
                  {"file", trace.file},
                  {"trace", trace.trace},
                  {"gather", session.GatherOf(id)},
                  {"place", OrNull(gather.places[id - gather.ids.front()])},
                  {"samples", trace.input.samples.size()},
                  {"dt", OrNull(trace.input.sampleInterval)},
                  {"delay", trace.input.delay},
                  {"error", read ? Json(nullptr) : Json(trace.error)},
                  {"warnings", WarningsJson(trace.warnings)},
                  {"accepted", trace.pick.accepted},
                  {"grade", main ? Json(GradeName(main->grade)) : Json(nullptr)},
                  {"uncertainty", main ? Json(main->uncertainty) : Json(nullptr)},
                  {"uncertaintyTime", main ? OrNull(main->uncertaintyTime) : Json(nullptr)},
                  {"window", read ? WindowJson(trace.pick) : Json(nullptr)},
                  {"interior", read ? InteriorJson(trace.pick, trace.input) : Json(nullptr)},
                  {"trend", TrendJson(state.checks)},
                  {"surveyWarnings", WarningsJson(state.checks.survey)},
                  {"doubt", DoubtName(state.doubt) ? Json(DoubtName(state.doubt)) : Json(nullptr)},
                  {"why", state.why},
                  {"automatic", PickJson(session.Reviewed(trace, AnalystPick{}))},
                  {"pick", PickJson(session.Reviewed(trace, state.analyst))},
                  {"revision", state.revision},
                  {"unsaved", state.unsaved}};
    return entry;
}

// What the page draws of the account: the error ratio over the frame
// samples that hold input and every candidate, in the trace's own sample
// numbers.
Json AccountJson(const std::vector<std::int16_t>& samples) {
    const calfirst::AnalysisAccount account =
        calfirst::ExplainCalFirst(samples.data(), static_cast<std::int32_t>(samples.size()));
    Json index = Json::array(), value = Json::array();
    for (int i = 0; i <= account.lastIndex && i < static_cast<int>(account.errorRatio.size()); ++i) {
        index.push_back(account.HostIndex(i));
        value.push_back(FloatAsShortDouble(account.errorRatio[static_cast<std::size_t>(i)]));
    }
    Json candidates = Json::array();
    for (std::size_t k = 0; k < account.candidates.size(); ++k) {
        const calfirst::CandidateAccount& c = account.candidates[k];
        const bool accepted = c.verdict == calfirst::Verdict::kAccepted;
        Json snr = nullptr;
        if (accepted && c.quality.hasSnr) snr = std::isfinite(c.quality.snrDb) ? Json(c.quality.snrDb) : Json("inf");
        candidates.push_back({{"number", k},
                              {"peakIndex", account.HostIndex(c.ratioPeakIndex)},
                              {"changeIndex", account.HostIndex(c.changeIndex)},
                              {"ratioPeak", FloatAsShortDouble(c.ratioPeak)},
                              {"accepted", accepted},
                              {"code", calfirst::VerdictCode(c.verdict)},
                              {"reason", c.reason},
                              {"slot", accepted && k < 3 ? Json(k) : Json(nullptr)},
                              {"snrDb", snr},
                              {"underSampled", accepted && c.quality.underSampled}});
    }
    return {{"outcome", calfirst::OutcomeCode(account.outcome)},
            {"summary", account.summary},
            {"period", account.period},
            {"periodSource", calfirst::PeriodSourceCode(account.periodSource)},
            {"periodReason", account.periodReason},
            {"stride", account.stride},
            {"errorRange", FloatAsShortDouble(account.errorRange)},
            {"errorRatio", {{"index", index}, {"value", value}}},
            {"candidates", candidates}};
}

// The least and greatest sample of each of `bins` equal stretches of
// samples[first, first + count).
Json Envelope(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count, std::size_t bins) {
    Json low = Json::array(), high = Json::array();
    for (std::size_t b = 0; b < bins; ++b) {
        const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(first + b * count / bins);
        const auto end = samples.begin() + static_cast<std::ptrdiff_t>(first + (b + 1) * count / bins);
        const auto [least, most] = std::minmax_element(begin, end);
        low.push_back(*least);
        high.push_back(*most);
    }
    return {{"first", first}, {"count", count}, {"min", low}, {"max", high}};
}

std::optional<std::size_t> TraceId(const ReviewSession& session, const std::string& text) {
    const std::optional<std::size_t> id = ParseCount(text);
    if (!id || *id >= session.size()) return std::nullopt;
    return id;
}

ApiReply UnknownTrace(const std::string& id) { return ErrorReply(404, "no trace number " + id); }

// The body's change, or the reason it is not one.
std::optional<PickChange> ParseChange(const Json& body, std::uint64_t& revision, std::string& why) {
    if (!body.is_object()) {
        why = "the body must be a JSON object";
        return std::nullopt;
    }
    const auto revisionField = body.find("revision");
    if (revisionField == body.end() || !revisionField->is_number_unsigned()) {
        why = "\"revision\" must be the trace's revision number";
        return std::nullopt;
    }
    revision = revisionField->get<std::uint64_t>();
    std::optional<PickChange> change;
    int given = 0;
    for (const auto& [key, value] : body.items()) {
        if (key == "revision") continue;
        ++given;
        if (key == "onsetIndex" && value.is_number_integer()) {
            const auto index = value.get<std::int64_t>();
            if (index < 0 || index > std::numeric_limits<std::int32_t>::max()) {
                why = "\"onsetIndex\" is outside the trace";
                return std::nullopt;
            }
            change = PickChange{PickChange::Kind::kManual, static_cast<std::int32_t>(index)};
        } else if (key == "bad" && value.is_boolean()) {
            change = PickChange{value.get<bool>() ? PickChange::Kind::kBad : PickChange::Kind::kGood, 0};
        } else if (key == "automatic" && value.is_boolean() && value.get<bool>()) {
            change = PickChange{PickChange::Kind::kAutomatic, 0};
        } else {
            why = "unexpected field \"" + key + "\" or value";
            return std::nullopt;
        }
    }
    if (given != 1) {
        why = "give exactly one of \"onsetIndex\", \"bad\" or \"automatic\"";
        return std::nullopt;
    }
    return change;
}

}  // namespace

ApiReply ErrorReply(int status, const std::string& message) { return Reply(status, {{"error", message}}); }

ApiReply DescribeSession(const ReviewSession& session) {
    Json files = Json::array();
    for (const ReviewFile& file : session.files()) {
        files.push_back({{"path", file.path}, {"error", file.error.empty() ? Json(nullptr) : Json(file.error)}});
    }
    Json gathers = Json::array();
    for (const ReviewGather& gather : session.gathers()) {
        gathers.push_back({{"name", gather.name}, {"file", gather.file}, {"first", gather.ids.front()},
                           {"count", gather.ids.size()}});
    }
    return Reply(200, {{"traces", session.size()},
                       {"files", files},
                       {"picksFile", session.picksPath()},
                       {"unsaved", session.UnsavedCount()},
                       {"account", true},
                       {"profileAxis", ProfileAxisName(session.axis())},
                       {"gathers", gathers},
                       {"counts", CountsJson(session.Counts())},
                       {"doubts", DoubtLetters(session.Doubts())}});
}

ApiReply ListTraces(const ReviewSession& session, const std::string& firstText, const std::string& countText) {
    bool ok = true;
    const std::size_t first = CountOr(firstText, 0, ok);
    const std::size_t count = std::min(CountOr(countText, kMaxListedTraces, ok), kMaxListedTraces);
    if (!ok) return ErrorReply(400, "first and count must be whole numbers");
    Json traces = Json::array();
    for (std::size_t id = first; id < session.size() && id - first < count; ++id) {
        traces.push_back(TraceSummary(session, id));
    }
    return Reply(200, {{"total", session.size()}, {"first", first}, {"traces", traces}});
}

ApiReply DescribeTrace(const ReviewSession& session, const std::string& idText) {
    const std::optional<std::size_t> id = TraceId(session, idText);
    if (!id) return UnknownTrace(idText);
    const ReviewTrace& trace = *session.Find(*id);
    Json entry = TraceSummary(session, *id);
    Json slots = Json::array();
    for (const SlotPick& slot : trace.pick.slots) slots.push_back(SlotRecordJson(slot));
    const std::vector<std::int16_t>& samples = trace.input.samples;
    entry["period"] = OrNull(trace.pick.period);
    entry["stride"] = trace.pick.stride;
    entry["scale"] = trace.input.scale;
    entry["slots"] = slots;
    // A long trace comes as an overview; its stretches come from /samples.
    const bool plain = samples.size() <= kMaxPlainSamples;
    entry["data"] = plain ? Json(samples) : Json(nullptr);
    entry["envelope"] = plain ? Json(nullptr) : Envelope(samples, 0, samples.size(), kOverviewBins);
    entry["account"] = trace.error.empty() ? AccountJson(samples) : Json(nullptr);
    return Reply(200, entry);
}

ApiReply TraceSamples(const ReviewSession& session, const std::string& idText, const std::string& firstText,
                      const std::string& countText, const std::string& pointsText) {
    const std::optional<std::size_t> id = TraceId(session, idText);
    if (!id) return UnknownTrace(idText);
    const std::vector<std::int16_t>& samples = session.Find(*id)->input.samples;
    bool ok = true;
    const std::size_t first = CountOr(firstText, 0, ok);
    const std::size_t points = std::clamp<std::size_t>(CountOr(pointsText, kOverviewBins, ok), 1, kMaxSampleBins);
    if (!ok || first > samples.size()) return ErrorReply(400, "first, count and points must be whole numbers, first within the trace");
    const std::size_t count = std::min(CountOr(countText, samples.size() - first, ok), samples.size() - first);
    if (!ok) return ErrorReply(400, "first, count and points must be whole numbers, first within the trace");
    if (count <= points) {
        const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(first);
        return Reply(200, {{"first", first},
                           {"count", count},
                           {"data", std::vector<std::int16_t>(begin, begin + static_cast<std::ptrdiff_t>(count))}});
    }
    return Reply(200, Envelope(samples, first, count, points));
}

ApiReply SectionEnvelopes(const ReviewSession& session, const std::string& firstText, const std::string& countText,
                          const std::string& pointsText) {
    bool ok = true;
    const std::size_t first = CountOr(firstText, 0, ok);
    const std::size_t count = std::min(CountOr(countText, 48, ok), kMaxSectionTraces);
    const std::size_t points = std::clamp<std::size_t>(
        std::min(CountOr(pointsText, 512, ok), kMaxSectionValues / std::max<std::size_t>(count, 1)), 1,
        kMaxSectionPoints);
    if (!ok) return ErrorReply(400, "first, count and points must be whole numbers");
    Json traces = Json::array();
    for (std::size_t id = first; id < session.size() && id - first < count; ++id) {
        const std::vector<std::int16_t>& samples = session.Find(id)->input.samples;
        Json envelope = Envelope(samples, 0, samples.size(), std::min(points, samples.size()));
        traces.push_back({{"id", id}, {"min", std::move(envelope["min"])}, {"max", std::move(envelope["max"])}});
    }
    return Reply(200, {{"first", first}, {"traces", traces}});
}

ApiReply SetPick(ReviewSession& session, const std::string& idText, const std::string& body) {
    const std::optional<std::size_t> id = TraceId(session, idText);
    if (!id) return UnknownTrace(idText);
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return ErrorReply(400, "the body is not JSON");
    std::uint64_t revision = 0;
    std::string why;
    const std::optional<PickChange> change = ParseChange(parsed, revision, why);
    if (!change) return ErrorReply(400, why);
    switch (session.Change(*id, revision, *change)) {
        case ChangeOutcome::kDone: return Reply(200, TraceSummary(session, *id));
        case ChangeOutcome::kStale:
            return Reply(409, {{"error", "the trace was changed elsewhere; its current state is in \"trace\""},
                               {"trace", TraceSummary(session, *id)}});
        case ChangeOutcome::kUnknownTrace: return UnknownTrace(idText);
        case ChangeOutcome::kOutOfRange: return ErrorReply(400, "\"onsetIndex\" is outside the trace");
        case ChangeOutcome::kNoSamples: return ErrorReply(400, "the trace has no samples to pick");
    }
    return ErrorReply(500, "unexpected outcome");
}

ApiReply SavePicks(ReviewSession& session) {
    try {
        const SaveOutcome saved = session.Save();
        if (!saved.conflicts.empty()) {
            std::string which;
            for (std::size_t k = 0; k < saved.conflicts.size() && k < 5; ++k) {
                const ReviewTrace& trace = *session.Find(saved.conflicts[k]);
                which += (k ? "; " : "") + trace.file + " trace " + std::to_string(trace.trace);
            }
            if (saved.conflicts.size() > 5) which += "; and " + std::to_string(saved.conflicts.size() - 5) + " more";
            const bool one = saved.conflicts.size() == 1;
            return Reply(409, {{"error", "nothing saved: " + std::to_string(saved.conflicts.size()) +
                                             (one ? " trace changed here was" : " traces changed here were") +
                                             " also changed in " + session.picksPath() +
                                             " by another program since this review read it (" + which +
                                             "); Save again to replace those picks with the ones here"},
                               {"conflicts", saved.conflicts}});
        }
        return Reply(200, {{"picksFile", session.picksPath()},
                           {"rows", saved.rows},
                           {"adopted", saved.adopted},
                           {"unsaved", session.UnsavedCount()}});
    } catch (const PicksFileError& error) {
        return ErrorReply(500, std::string("nothing saved: ") + error.what());
    }
}

}  // namespace calfirst_tool
