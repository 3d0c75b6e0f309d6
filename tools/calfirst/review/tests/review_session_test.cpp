// What the review session makes of a run for the page: the gathers and
// their order, each trace's grade, window, warnings and checks, and which
// picks are in doubt; through the API's replies, without a server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "picking/sample_window.h"
#include "review/review_api.h"
#include "review/review_loader.h"
#include "support/scratch_folder.h"
#include "support/synthetic_waveform.h"

namespace calfirst_tool {
namespace {

using Json = nlohmann::json;

const std::string kRealShot = std::string(CALFIRST_FIXTURE_DIR) + "/20180307_031245000.0.seg2";
const std::string kSurvey = std::string(CALFIRST_SAMPLES_DIR) + "/crosshole_survey/shots";

ReviewSession Load(const std::vector<std::string>& arguments, ProfileAxis axis = ProfileAxis::kOrder,
                   std::optional<WindowSpec> window = std::nullopt, unsigned jobs = 2) {
    ReviewInput input;
    input.arguments = arguments;
    input.batch.jobs = jobs;
    input.batch.pick.window = window;
    LoadedTraces loaded = LoadTraces(input);
    return ReviewSession(std::move(loaded.files), std::move(loaded.traces), "unused.csv", {}, axis);
}

Json Traces(const ReviewSession& session) { return Json::parse(ListTraces(session, "", "").body)["traces"]; }
Json Session(const ReviewSession& session) { return Json::parse(DescribeSession(session).body); }

TEST(ReviewSession, EachFileIsAGatherAlongTheAxisWithItsTracesInOneStretch) {
    const ReviewSession session = Load({kRealShot, kSurvey}, ProfileAxis::kDepth);
    const Json described = Session(session);
    EXPECT_EQ(described["profileAxis"], "depth");
    const Json& gathers = described["gathers"];
    ASSERT_EQ(gathers.size(), 5u);  // the shot and four survey files
    EXPECT_EQ(gathers[0]["name"], kRealShot);
    EXPECT_EQ(gathers[1]["name"], kSurvey + "/shot_06m.sg2");
    const Json traces = Traces(session);
    std::size_t next = 0;
    for (std::size_t g = 0; g < gathers.size(); ++g) {
        EXPECT_EQ(gathers[g]["first"], next);
        std::optional<double> last;
        for (std::size_t k = 0; k < gathers[g]["count"]; ++k, ++next) {
            const Json& trace = traces[next];
            EXPECT_EQ(trace["gather"], g);
            EXPECT_EQ(trace["file"], gathers[g]["file"]);
            if (trace["place"].is_null()) continue;
            // Down the hole, whatever the order in the file.
            if (last) {
                EXPECT_LT(*last, trace["place"].get<double>());
            }
            last = trace["place"].get<double>();
        }
    }
    EXPECT_EQ(next, traces.size());
    EXPECT_TRUE(traces[0]["place"].is_null());  // the real shot gives no receiver depth
    // The bundled survey is clean: nothing off its trend, nothing to check.
    EXPECT_EQ(described["counts"], Json::parse(R"({"check":1,"fair":0,"offTrend":0,"survey":0})"));
    EXPECT_EQ(described["doubts"].get<std::string>(), "c" + std::string(64, '-'));
}

TEST(ReviewSession, TheRealShotsWarningGradeAndWindowReachThePage) {
    const Json shot = Traces(Load({kRealShot}))[0];
    ASSERT_EQ(shot["warnings"].size(), 1u);
    EXPECT_EQ(shot["warnings"][0]["code"], "short-pretrigger");
    EXPECT_EQ(shot["doubt"], "check");
    EXPECT_EQ(shot["why"], Json::parse(R"(["rejected by the picker","warning short-pretrigger"])"));
    EXPECT_EQ(shot["window"], Json::parse(R"({"first":0,"last":2047,"source":"whole-trace"})"));
    EXPECT_TRUE(shot["grade"].is_null());

    // --window auto as the command line gives it aims the analysis.
    std::string why;
    const Json aimed = Traces(Load({kRealShot}, ProfileAxis::kOrder, ParseWindowSpec("auto", &why)))[0];
    EXPECT_EQ(aimed["window"]["source"], "auto-arrival");
    EXPECT_LT(aimed["window"]["last"], 2047);
    EXPECT_FALSE(aimed["window"]["reason"].get<std::string>().empty());
    EXPECT_EQ(aimed["grade"], "poor");
    EXPECT_EQ(aimed["why"][0], "graded poor");

    const Json good = Traces(Load({kSurvey}))[0];
    EXPECT_EQ(good["grade"], "good");
    EXPECT_GT(good["uncertaintyTime"].get<double>(), 0.0);
    EXPECT_TRUE(good["doubt"].is_null());
    EXPECT_FALSE(good["interior"].is_null());
}

TEST(ReviewSession, TheLoaderPicksOnTheThreadsAskedFor) {
    ReviewInput input;
    input.arguments = {kSurvey};
    input.batch.jobs = 3;
    EXPECT_EQ(LoadTraces(input).threads, 3u);
    EXPECT_EQ(ListTraces(Load({kSurvey}, ProfileAxis::kOrder, std::nullopt, 3), "", "").body,
              ListTraces(Load({kSurvey}, ProfileAxis::kOrder, std::nullopt, 1), "", "").body);
}

// A refraction shot of generated arrivals with its geometry, picked as the
// loader would pick it.
struct GeneratedShot {
    double sourceX = 0;
    int receivers = 48;
    std::vector<int> movedBy;  // periods, by receiver
};

// Long enough for a pick ten periods late to lie in the analysis's frame.
constexpr int kSamples = 2048;
constexpr double kInterval = 250e-6;
constexpr double kDelay = -0.06;
constexpr int kPeriod = 104;  // samples: the analysis's nominal period at its stride

void AddShot(const std::string& file, const GeneratedShot& shot, std::uint32_t seed, std::vector<ReviewTrace>& out) {
    for (int k = 0; k < shot.receivers; ++k) {
        const double offset = 2.0 + 2.0 * k;
        const double time = std::min(offset / 600.0, offset / 2400.0 + 0.02);
        calfirst_testing::ArrivalSpec spec;
        spec.length = kSamples;
        spec.period = kPeriod;
        spec.onset = static_cast<int>(std::lround((time - kDelay) / kInterval)) + shot.movedBy[k] * kPeriod;
        spec.amplitude = 9000 / (1 + 0.03 * offset);
        spec.damping = 0.012;
        spec.noise = 80;
        spec.seed = seed + static_cast<std::uint32_t>(k);
        ReviewTrace trace;
        trace.file = file;
        trace.trace = static_cast<std::size_t>(k);
        trace.input.samples = calfirst_testing::MakeArrival(spec);
        trace.input.sampleInterval = kInterval;
        trace.input.delay = kDelay;
        // No receiver position: no travel times for the survey checks.
        trace.geometry.source.x = shot.sourceX;
        trace.geometry.offset = offset;
        trace.pick = PickTrace(trace.input, {}, nullptr, &trace.warnings);
        out.push_back(std::move(trace));
    }
}

TEST(ReviewSession, OnAGeneratedSurveyTheTrendMarksFindTheMovedPicks) {
    calfirst_testing::Xorshift32 rng(7);
    std::vector<ReviewTrace> traces;
    std::vector<bool> moved;
    for (int s = 0; s < 24; ++s) {
        GeneratedShot shot;
        shot.sourceX = 10.0 * s;
        for (int k = 0; k < shot.receivers; ++k) {
            const bool move = rng.Next() % 10 == 0;
            shot.movedBy.push_back(move ? 2 + static_cast<int>(rng.Next() % 9) : 0);
            moved.push_back(move);
        }
        // Two shots a file: each its own gather.
        AddShot("line_" + std::to_string(s / 2) + ".sgy", shot, 1000u * static_cast<std::uint32_t>(s) + 1, traces);
    }
    const ReviewSession session({}, std::move(traces), "unused.csv", {}, ProfileAxis::kOffset);
    const Json described = Session(session);
    ASSERT_EQ(described["gathers"].size(), 24u);
    EXPECT_EQ(described["gathers"][1]["name"], "line_0.sgy · shot at x 10 m");
    const Json all = Traces(session);
    std::size_t movedCount = 0, found = 0, others = 0, marked = 0;
    for (const Json& t : all) {
        const bool outlier = t["trend"].is_object() && t["trend"]["outlier"].get<bool>();
        // Ids follow the gathers: the shot's traces are in file order here.
        const bool wasMoved = moved[t["trace"].get<std::size_t>() + 48 * t["gather"].get<std::size_t>()];
        (wasMoved ? movedCount : others) += 1;
        (wasMoved ? found : marked) += outlier ? 1 : 0;
        if (outlier) {
            EXPECT_EQ(t["doubt"], "check");
        }

    }
    std::printf("moved picks marked: %zu of %zu; others marked: %zu of %zu\n", found, movedCount, marked, others);
    EXPECT_GE(static_cast<double>(found), 0.9 * static_cast<double>(movedCount));
    EXPECT_LE(static_cast<double>(marked), 0.03 * static_cast<double>(others));
    EXPECT_EQ(described["counts"]["offTrend"], found + marked);
}

TEST(ReviewSession, AChangedPickMovesTheMarksAndTheCounts) {
    GeneratedShot shot;
    shot.receivers = 16;
    shot.movedBy.assign(16, 0);
    shot.movedBy[6] = 4;
    std::vector<ReviewTrace> traces;
    AddShot("shot.sgy", shot, 5, traces);
    ReviewSession session({}, std::move(traces), "unused.csv", {}, ProfileAxis::kOffset);
    Json t = Traces(session)[6];
    ASSERT_TRUE(t["trend"]["outlier"].get<bool>());
    EXPECT_NEAR(t["trend"]["periods"].get<double>(), 4.0, 0.5);
    EXPECT_EQ(Session(session)["counts"]["offTrend"], 1);
    EXPECT_EQ(Session(session)["doubts"].get<std::string>()[6], 'c');

    // Set where the trend says: no mark left, and nothing in doubt.
    const int expected = static_cast<int>(std::lround(t["trend"]["expectedIndex"].get<double>()));
    ASSERT_EQ(session.Change(6, 0, {PickChange::Kind::kManual, expected}), ChangeOutcome::kDone);
    t = Traces(session)[6];
    EXPECT_FALSE(t["trend"]["outlier"].get<bool>());
    EXPECT_TRUE(t["doubt"].is_null());
    EXPECT_EQ(Session(session)["counts"]["offTrend"], 0);
    // Back to the automatic pick, then marked bad: out of the trend.
    ASSERT_EQ(session.Change(6, 1, {PickChange::Kind::kAutomatic, 0}), ChangeOutcome::kDone);
    EXPECT_EQ(Session(session)["counts"]["offTrend"], 1);
    ASSERT_EQ(session.Change(6, 2, {PickChange::Kind::kBad, 0}), ChangeOutcome::kDone);
    t = Traces(session)[6];
    EXPECT_TRUE(t["trend"].is_null());
    EXPECT_EQ(Session(session)["counts"]["offTrend"], 0);
    EXPECT_EQ(Session(session)["doubts"].get<std::string>()[6], '-');
}

// A manual onset past the trace's end, as no page could set it, is not
// taken: the automatic pick is shown, the run says so, and a save writes
// the automatic row in its place.
TEST(ReviewSession, AManualOnsetPastTheTracesEndInThePicksFileIsToldAndReplaced) {
    const calfirst_testing::ScratchFolder dir("onset_outside");
    std::vector<ReviewTrace> traces(2);
    for (std::size_t t = 0; t < traces.size(); ++t) {
        traces[t].file = "/data/a.raw";
        traces[t].trace = t;
        traces[t].input.samples.assign(100, 0);
    }
    const std::vector<PickRow> existing = {{"/data/a.raw", 0, 2147483647, std::nullopt, PickSource::kManual, PickStatus::kOk},
                                           {"/data/a.raw", 1, 99, std::nullopt, PickSource::kManual, PickStatus::kOk}};
    WritePicksFile(dir / "picks.csv", existing);
    ReviewSession session({}, std::move(traces), dir / "picks.csv", existing);
    ASSERT_EQ(session.notes().size(), 1u);
    EXPECT_NE(session.notes()[0].find("/data/a.raw trace 0: --picks: the manual onset 2147483647 lies outside the "
                                      "trace's 100 samples"),
              std::string::npos)
        << session.notes()[0];
    EXPECT_EQ(session.State(0).analyst.source, PickSource::kAutomatic);
    EXPECT_EQ(session.State(1).analyst.manualOnset, 99);
    const SaveOutcome saved = session.Save();
    EXPECT_TRUE(saved.conflicts.empty());
    EXPECT_EQ(saved.adopted, 0u);
    const std::vector<PickRow> rows = ReadPicksFile(dir / "picks.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].source, PickSource::kAutomatic);
    EXPECT_EQ(rows[1].onsetIndex, 99);
}

TEST(ReviewSession, ReciprocalPicksThatDisagreeCarryTheSurveyChecksWarning) {
    // A to B and B to A, 6 m apart, the second two periods late.
    std::vector<ReviewTrace> traces;
    for (int k = 0; k < 2; ++k) {
        calfirst_testing::ArrivalSpec spec;
        spec.length = kSamples;
        spec.period = kPeriod;
        spec.onset = 400 + 2 * kPeriod * k;
        spec.noise = 40;
        ReviewTrace trace;
        trace.file = "shot_" + std::to_string(k) + ".sgy";
        trace.input.samples = calfirst_testing::MakeArrival(spec);
        trace.input.sampleInterval = kInterval;
        trace.geometry.source = {k * 6.0, 0.0, 10.0};
        trace.geometry.receiver = {6.0 - k * 6.0, 0.0, 10.0};
        trace.pick = PickTrace(trace.input, {}, nullptr, &trace.warnings);
        traces.push_back(std::move(trace));
    }
    const ReviewSession session({}, std::move(traces), "unused.csv", {});
    const Json all = Traces(session);
    for (const Json& t : all) {
        ASSERT_EQ(t["surveyWarnings"].size(), 1u) << t.dump();
        EXPECT_EQ(t["surveyWarnings"][0]["code"], "reciprocity");
        EXPECT_EQ(t["doubt"], "check");
        EXPECT_EQ(t["why"].back(), "survey check reciprocity");
    }
    EXPECT_EQ(Session(session)["counts"]["survey"], 2);
}

}  // namespace
}  // namespace calfirst_tool
