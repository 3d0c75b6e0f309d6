// calfirst's account of each pick: the verdicts in the rows, --explain,
// --window and --min-snr.
#include <set>

#include "cli_run.h"
#include "support/synthetic_waveform.h"

namespace {

using namespace calfirst_cli_testing;

// A short wavelet (period 100 samples) at `onset` in `length` samples of
// raw int16: in 16,384 samples decimation leaves it about one decimated
// sample per half-wave.
fs::path Wavelet(const Scratch& dir, const std::string& name, int length, int onset) {
    calfirst_testing::ArrivalSpec spec;
    spec.length = length;
    spec.onset = onset;
    spec.period = 100.0;
    spec.damping = 0.03;
    spec.noise = 10.0;
    const std::vector<std::int16_t> samples = calfirst_testing::MakeArrival(spec);
    std::vector<std::uint8_t> bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    WriteBytes(dir / name, bytes);
    return dir / name;
}

int Onset(const nlohmann::json& row) { return row["slots"][0]["onsetIndex"].get<int>(); }

TEST(CliExplain, RowsCarryEveryCandidatesVerdict) {
    const Outcome run = Calfirst("-q --format jsonl " + kSamples);
    ASSERT_EQ(run.status, 0);
    const std::set<std::string> codes = {"accepted",         "ratio-gate",    "no-zero-point",
                                         "past-short-input", "main-rejected", "beyond-count"};
    int rejected = 0;
    for (const nlohmann::json& row : JsonRows(run.out)) {
        // The field shot's long records are seen through too coarse a stride
        // without --window auto: picked poorly or not at all, as they say.
        if (row["file"].get<std::string>().find("field_shot.sg2") != std::string::npos) {
            EXPECT_FALSE(row["warnings"].empty());
            continue;
        }
        ASSERT_FALSE(row["candidates"].empty()) << row.dump();
        for (const nlohmann::json& c : row["candidates"]) {
            EXPECT_EQ(codes.count(c["verdict"].get<std::string>()), 1u) << c.dump();
            EXPECT_FALSE(c["reason"].get<std::string>().empty());
        }
        if (!row["accepted"].get<bool>()) {
            ++rejected;
            EXPECT_EQ(row["periodSource"], "");
            EXPECT_NE(row["candidates"][0]["verdict"], "accepted");
            continue;
        }
        EXPECT_EQ(row["candidates"][0]["verdict"], "accepted");
        EXPECT_EQ(row["periodSource"], "half-waves");
        EXPECT_GT(row["slots"][0]["snrDb"].get<double>(), 30.0);
    }
    EXPECT_EQ(rejected, 1);  // the noise trace of the crosshole log
}

TEST(CliExplain, ExplainAddsThePanelToEveryPlot) {
    const Scratch dir("explain");
    EXPECT_EQ(Calfirst("--explain " + kSamples).status, 2);  // a panel needs --plot
    ASSERT_EQ(Calfirst("-q --plot " + (dir / "plain").string() + " " + kSamples + "/hydrophone.wav").status, 0);
    ASSERT_EQ(Calfirst("-q --explain --plot " + (dir / "explained").string() + " " + kSamples).status, 0);
    // A PNG gives its height in bytes 20 to 23.
    const auto height = [](const fs::path& png) {
        const std::string bytes = Slurp(png);
        return (static_cast<unsigned char>(bytes[22]) << 8) | static_cast<unsigned char>(bytes[23]);
    };
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(dir / "explained")) {
        ++pictures;
        EXPECT_GT(height(entry.path()), height(dir / "plain" / "hydrophone.wav-trace0000.png")) << entry.path();
    }
    EXPECT_EQ(pictures, 37);
}

// The short wavelet in a long record: decimated, its pick is poor and the
// row says so; analysed in a window, it is picked where the same wavelet
// is picked in a short record, and the output keeps the whole trace's
// sample numbers.
TEST(CliExplain, WindowPicksAShortWaveletInALongRecord) {
    const Scratch dir("window");
    const fs::path lengthy = Wavelet(dir, "long.raw", 16384, 9000);
    const fs::path brief = Wavelet(dir, "short.raw", 1024, 500);
    const std::string errors = (dir / "errors.txt").string();

    const Outcome whole = Calfirst("--format jsonl --raw " + lengthy.string(), errors);
    ASSERT_EQ(whole.status, 0);
    const nlohmann::json coarse = JsonRows(whole.out).at(0);
    ASSERT_FALSE(coarse["warnings"].empty());
    EXPECT_EQ(coarse["warnings"][0]["code"], "under-sampled");
    EXPECT_NE(Slurp(errors).find("warning under-sampled: "), std::string::npos);
    EXPECT_NE(Slurp(errors).find("--window auto"), std::string::npos);
    EXPECT_NE(Slurp(errors).find(" under-sampled\n"), std::string::npos);  // counted on the summary line
    EXPECT_NE(coarse["slots"][0]["grade"], "good");

    const Outcome alone = Calfirst("-q --format jsonl --raw " + brief.string());
    const Outcome windowed = Calfirst("-q --format jsonl --raw --window 8500:9524 " + lengthy.string());
    const nlohmann::json reference = JsonRows(alone.out).at(0), fine = JsonRows(windowed.out).at(0);
    ASSERT_TRUE(fine["accepted"].get<bool>());
    EXPECT_TRUE(fine["warnings"].empty());
    EXPECT_NEAR(Onset(fine), 8500 + Onset(reference), 3);
    EXPECT_NEAR(Onset(fine), 9000, 4);
    EXPECT_GT(std::abs(Onset(coarse) - 9000), 20);
    EXPECT_EQ(fine["samples"], 16384);
    EXPECT_GE(fine["candidates"][0]["peakIndex"].get<int>(), 8500);

    // --window auto finds the same stretch by itself and says so.
    const nlohmann::json aimed = JsonRows(Calfirst("-q --format jsonl --raw --window auto " + lengthy.string()).out).at(0);
    EXPECT_NEAR(Onset(aimed), 9000, 4);
    EXPECT_EQ(aimed["window"]["source"], "auto-arrival");
    EXPECT_LT(aimed["window"]["first"].get<int>(), 9000);
    EXPECT_GT(aimed["window"]["last"].get<int>(), 9000);
    EXPECT_EQ(aimed["slots"][0]["grade"], "good");
    EXPECT_TRUE(aimed["warnings"].empty());

    // The same window in seconds.
    const Outcome timed = Calfirst("-q --format jsonl --raw --dt 0.001 --window 8.5s:9524ms " + lengthy.string());
    EXPECT_EQ(Onset(JsonRows(timed.out).at(0)), Onset(fine));
}

TEST(CliExplain, WindowsThatCannotServe) {
    const Scratch dir("bad_window");
    const fs::path brief = Wavelet(dir, "short.raw", 1024, 500);
    for (const char* spec : {"100", "5:3", "2ms:1ms", "x:9"}) {
        EXPECT_EQ(Calfirst(std::string("--window ") + spec + " --raw " + brief.string()).status, 2) << spec;
    }
    // Past the trace, or in seconds without an interval: the trace's error.
    for (const char* spec : {"5000:6000", "1ms:2ms"}) {
        const Outcome run = Calfirst(std::string("-q --format jsonl --window ") + spec + " --raw " + brief.string());
        EXPECT_EQ(run.status, 1) << spec;
        EXPECT_NE(JsonRows(run.out).at(0)["error"].get<std::string>().find("--window"), std::string::npos) << spec;
    }
}

TEST(CliExplain, MinSnrMarksWeakPicksRejected) {
    const std::string file = kSamples + "/hydrophone.wav";
    const nlohmann::json plain = JsonRows(Calfirst("-q --format jsonl " + file).out).at(0);
    const double snr = plain["slots"][0]["snrDb"].get<double>();
    const nlohmann::json kept = JsonRows(Calfirst("-q --format jsonl --min-snr " + std::to_string(snr - 1) + " " + file).out).at(0);
    EXPECT_EQ(kept, plain);
    const nlohmann::json marked = JsonRows(Calfirst("-q --format jsonl --min-snr " + std::to_string(snr + 1) + " " + file).out).at(0);
    EXPECT_FALSE(marked["accepted"].get<bool>());
    EXPECT_EQ(marked["slots"][0]["verdict"], "below-min-snr");
    EXPECT_EQ(marked["slots"][0]["onsetIndex"], plain["slots"][0]["onsetIndex"]);  // the record as it was
    EXPECT_EQ(marked["candidates"][0]["verdict"], "below-min-snr");
    EXPECT_NE(marked["candidates"][0]["reason"].get<std::string>().find("--min-snr"), std::string::npos);
    const Outcome table = Calfirst("-q --min-snr 200 " + file);
    EXPECT_NE(table.out.find("rejected"), std::string::npos);
    EXPECT_NE(table.out.find("slot 0 rejected by --min-snr"), std::string::npos) << table.out;
}

}  // namespace
