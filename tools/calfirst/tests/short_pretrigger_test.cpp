#include <gtest/gtest.h>

#include "cli_run.h"
#include "picking/short_pretrigger.h"
#include "support/synthetic_waveform.h"

namespace calfirst_picking {
namespace {

using calfirst::AnalysisAccount;
using calfirst::Outcome;

std::vector<std::int16_t> EarlyArrival(int onset) {
    calfirst_testing::ArrivalSpec spec;
    spec.onset = onset;
    spec.period = 12.0;
    spec.damping = 0.5 / 12.0;
    spec.noise = 160.0;
    spec.seed = 3;
    return calfirst_testing::MakeArrival(spec);
}

// The real shot: its first break at host sample 119, 30 frame samples in at
// stride 4, while the analysis sees the trace from two periods of 38 frame
// samples and one more on. Its row carries the warning in every format.
TEST(ShortPretrigger, TheRealShotsRowSaysHowMuchToRecord) {
    const std::string shot = CALFIRST_FIXTURE_DIR "/20180307_031245000.0.seg2";
    const calfirst_cli_testing::Outcome jsonl = calfirst_cli_testing::Calfirst("-q --format jsonl " + shot);
    ASSERT_EQ(jsonl.status, 0);
    const nlohmann::json row = nlohmann::json::parse(jsonl.out);
    EXPECT_FALSE(row["accepted"]);
    EXPECT_EQ(row["warnings"], nlohmann::json::parse(R"([{"code": "short-pretrigger", "message":
        "an arrival at sample 120 (15.0 ms into the trace) lies before sample 308 (38.5 ms), where the analysis starts to see the trace: record at least 38.5 ms before the arrival, or try --window auto"}])"));
    // What the analysis sees, in samples and on the trace's time axis.
    EXPECT_EQ(row["interior"]["firstSample"], 308);
    EXPECT_EQ(row["interior"]["lastSample"], 1736);
    EXPECT_NEAR(row["interior"]["firstTime"].get<double>(), -0.010 + 308 * 0.000125, 1e-12);
    EXPECT_NEAR(row["interior"]["lastTime"].get<double>(), -0.010 + 1736 * 0.000125, 1e-12);
    for (const char* format : {"csv", "table"}) {
        const std::string out = calfirst_cli_testing::Calfirst(std::string("-q --format ") + format + " " + shot).out;
        EXPECT_NE(out.find("short-pretrigger: an arrival at sample 120"), std::string::npos) << out;
    }
}

// With --window auto the real shot is picked, near its hand pick at host
// sample 119, and the row says which window and why.
TEST(ShortPretrigger, TheRealShotIsPickedInAnAimedWindow) {
    const std::string shot = CALFIRST_FIXTURE_DIR "/20180307_031245000.0.seg2";
    const calfirst_cli_testing::Outcome jsonl = calfirst_cli_testing::Calfirst("-q --format jsonl --window auto " + shot);
    ASSERT_EQ(jsonl.status, 0);
    const nlohmann::json row = nlohmann::json::parse(jsonl.out);
    ASSERT_TRUE(row["accepted"]);
    EXPECT_NEAR(row["slots"][0]["onsetIndex"].get<int>(), 119, 60);
    EXPECT_EQ(row["window"]["source"], "auto-arrival");
    EXPECT_EQ(row["window"]["first"], 0);
    EXPECT_LT(row["window"]["last"].get<int>(), 2047);
    EXPECT_NE(row["window"]["reason"].get<std::string>().find("arrival located at sample"), std::string::npos);
    // The analysis takes the strong arrival some 45 samples after the weak
    // first break that the locator found, and the grade says so.
    EXPECT_NE(row["slots"][0]["grade"], "good");
}

std::uint32_t PngHeight(const calfirst_cli_testing::fs::path& path) {
    const std::string png = calfirst_cli_testing::Slurp(path);
    if (png.size() < 24) return 0;
    std::uint32_t height = 0;
    for (int i = 20; i < 24; ++i) height = height << 8 | static_cast<unsigned char>(png[i]);
    return height;
}

// The note is longer than the picture is wide: it wraps, and the picture
// grows by its lines.
TEST(ShortPretrigger, ThePlotWrapsTheNoteInsideThePicture) {
    const calfirst_cli_testing::Scratch dir("short_pretrigger_plot");
    const std::string folder = (dir / "plots").string();
    ASSERT_EQ(calfirst_cli_testing::Calfirst("-q --plot " + folder + " " CALFIRST_FIXTURE_DIR
                                             "/20180307_031245000.0.seg2 " CALFIRST_SAMPLES_DIR "/crosshole_log.sg2")
                  .status,
              0);
    const std::uint32_t plain = PngHeight(dir / "plots/crosshole_log.sg2-trace0000.png");
    ASSERT_GT(plain, 0u);
    EXPECT_GE(PngHeight(dir / "plots/20180307_031245000.0.seg2-trace0000.png"), plain + 2 * 16);
}

TEST(ShortPretrigger, OnlyArrivalsBeforeTheInteriorOfRejectedTraces) {
    const std::vector<std::int16_t> early = EarlyArrival(20);
    const AnalysisAccount rejected = calfirst::ExplainCalFirst(early.data(), 512);
    ASSERT_FALSE(rejected.returned);
    ASSERT_EQ(rejected.ratioFirst, 53);
    EXPECT_EQ(ShortPretriggerMessage(rejected, 0.001),
              "an arrival at sample 21 (21.0 ms into the trace) lies before sample 53 (53.0 ms), where the "
              "analysis starts to see the trace: record at least 53.0 ms before the arrival");
    EXPECT_EQ(ShortPretriggerMessage(rejected, std::nullopt),
              "an arrival at sample 21 lies before sample 53, where the analysis starts to see the trace: "
              "record at least 53 samples before the arrival");

    const std::vector<std::int16_t> later = EarlyArrival(200);
    const AnalysisAccount picked = calfirst::ExplainCalFirst(later.data(), 512);
    ASSERT_TRUE(picked.returned);
    EXPECT_FALSE(ShortPretriggerMessage(picked, 0.001));

    calfirst_testing::ArrivalSpec noise;
    noise.onset = 512;
    noise.noise = 3000.0;
    const std::vector<std::int16_t> quiet = calfirst_testing::MakeArrival(noise);
    const AnalysisAccount nothing = calfirst::ExplainCalFirst(quiet.data(), 512);
    ASSERT_FALSE(nothing.returned);
    EXPECT_FALSE(ShortPretriggerMessage(nothing, 0.001));
}

// The rules on the account, with the early arrival's frame: which outcomes
// and picks let the detector speak.
TEST(ShortPretrigger, RejectedOrPickedAtTheInteriorStartAfterTheArrival) {
    const std::vector<std::int16_t> early = EarlyArrival(20);
    AnalysisAccount base;
    base.frame.assign(early.begin(), early.end());
    base.lastIndex = 511;
    base.period = 26;
    base.ratioFirst = 53;
    base.candidates.resize(1);
    struct Case {
        Outcome outcome;
        int changeIndex;
        int onsetIndex;
        bool warns;
    };
    const Case cases[] = {
        {Outcome::kNoCandidate, 0, 0, true},
        {Outcome::kMainRejected, 200, 198, true},
        {Outcome::kStraightLine, 0, 0, false},
        {Outcome::kReported, 53, 50, true},   // at the interior start, after the arrival at 21
        {Outcome::kReported, 53, 19, false},  // refinement reached back to it
        {Outcome::kReported, 54, 50, false},  // inside the interior: the analysis saw it
    };
    for (const Case& c : cases) {
        AnalysisAccount account = base;
        account.outcome = c.outcome;
        account.returned = c.outcome == Outcome::kReported;
        account.candidates[0].changeIndex = c.changeIndex;
        account.candidates[0].onsetIndex = c.onsetIndex;
        EXPECT_EQ(ShortPretriggerMessage(account, 0.001).has_value(), c.warns)
            << calfirst::OutcomeCode(c.outcome) << " " << c.changeIndex << " " << c.onsetIndex;
    }
    base.outcome = Outcome::kNoCandidate;
    base.lastIndex = 15;  // a short input: the frame after it repeats its last sample
    EXPECT_FALSE(ShortPretriggerMessage(base, 0.001));
}

}  // namespace
}  // namespace calfirst_picking
