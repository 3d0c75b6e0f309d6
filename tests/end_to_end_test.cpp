// The whole analysis through the exported function on synthetic arrivals,
// and full records of a few waveforms kept so that no bit changes unnoticed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calfirst.h"
#include "support/synthetic_waveform.h"

namespace {

using calfirst_testing::ArrivalSpec;
using calfirst_testing::MakeArrival;

CalFirstResult Call(const std::vector<std::int16_t>& samples, bool* accepted) {
    CalFirstResult r;
    std::memset(&r, 0xA5, sizeof r);
    *accepted = ZUXCalFirst(samples.data(), static_cast<std::int32_t>(samples.size()), &r);
    return r;
}

struct ArrivalCase {
    const char* name;
    int length;
    int onset;        // host samples
    double period;    // host samples
    double noise;
    double drift;
    int polarity;
};

// A quiet or drifting stretch, then a damped wave train; stride = length / 512.
const ArrivalCase kArrivals[] = {
    {"quiet512", 512, 200, 26.0, 60.0, 0.0, 1},
    {"drift512", 512, 260, 24.0, 80.0, 3.0, 1},
    {"late512", 512, 330, 30.0, 40.0, -2.0, 1},
    {"quiet1024", 1024, 400, 52.0, 60.0, 0.0, 1},
    {"drift1024", 1024, 520, 56.0, 100.0, 1.5, 1},
    {"quiet4096", 4096, 1700, 208.0, 60.0, 0.0, 1},
    {"drift4096", 4096, 2100, 200.0, 120.0, 0.3, 1},
};

ArrivalSpec SpecOf(const ArrivalCase& c, std::uint32_t seed) {
    ArrivalSpec spec;
    spec.length = c.length;
    spec.onset = c.onset;
    spec.period = c.period;
    spec.amplitude = 9000.0;
    spec.damping = 2.0 / c.period * 0.15;
    spec.noise = c.noise;
    spec.drift = c.drift * 512.0 / c.length;
    spec.polarity = c.polarity;
    spec.seed = seed;
    return spec;
}

TEST(EndToEnd, FindsSyntheticArrivals) {
    for (const ArrivalCase& c : kArrivals) {
        const int stride = c.length / 512;
        bool accepted = false;
        const CalFirstResult r = Call(MakeArrival(SpecOf(c, 7)), &accepted);
        ASSERT_TRUE(accepted) << c.name;
        EXPECT_EQ(r.candidateValid[0], 1) << c.name;
        EXPECT_NEAR(r.onsetIndex[0], c.onset, 4 * stride) << c.name;
        EXPECT_GT(r.peakIndex[0], r.onsetIndex[0]) << c.name;
        EXPECT_GT(r.peakLevel[0] * c.polarity, 0.0f) << c.name;
        EXPECT_NEAR(r.period, c.period / stride, 1.0) << c.name;
        EXPECT_EQ(r.spareMeasure[0], 0.0f) << c.name;
        EXPECT_EQ(r.resultFactor, 1.0f) << c.name;
        unsigned char bytes[sizeof r];
        std::memcpy(bytes, &r, sizeof r);
        for (int b : {0, 1, 2, 3, 7}) EXPECT_EQ(bytes[b], 0xA5) << c.name << " byte " << b;
    }
}

TEST(EndToEnd, StraightLinesReportNothing) {
    std::vector<std::vector<std::int16_t>> lines = {
        std::vector<std::int16_t>(512, 0), std::vector<std::int16_t>(512, 32767),
        std::vector<std::int16_t>(4096, -20000), std::vector<std::int16_t>(1, 5),
        std::vector<std::int16_t>(512)};
    for (int i = 0; i < 512; ++i) lines.back()[i] = static_cast<std::int16_t>(i - 256);
    for (const std::vector<std::int16_t>* w = lines.data(); w != lines.data() + lines.size(); ++w) {
        bool accepted = true;
        const CalFirstResult r = Call(*w, &accepted);
        EXPECT_FALSE(accepted) << w->size();
        CalFirstResult untouched;
        std::memset(&untouched, 0xA5, sizeof untouched);
        EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
    }
}

TEST(EndToEnd, OnlyTheFirstFrameOfALongerInputCounts) {
    // 513 to 1023 samples: stride 1, everything past 511 is ignored.
    std::vector<std::int16_t> base = MakeArrival(SpecOf(kArrivals[0], 3));
    std::vector<std::int16_t> longer = base;
    for (int i = 0; i < 400; ++i) longer.push_back(static_cast<std::int16_t>((i * 7919) % 30000));
    bool a = false, b = false;
    const CalFirstResult ra = Call(base, &a);
    const CalFirstResult rb = Call(longer, &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0);
}

// An exact ramp met by its baseline, then an arrival of the unexpected sign:
// the crossing on the ramp once came out as 0/0, and an empty feature was
// reported at index 0. Now the zero points on the ramp are found, and the
// half-wave before the wrong-signed one is the feature.
TEST(EndToEnd, ExactBaselineCrossingGivesARealFeature) {
    ArrivalSpec spec;
    spec.length = 512;
    spec.onset = 171;
    spec.period = 48.19;
    spec.amplitude = 8000.0;
    spec.damping = 0.002;
    spec.noise = 0.0;
    spec.drift = -8.0;
    spec.offset = -12000.0;
    spec.polarity = -1;
    spec.seed = 1664063921u;
    bool accepted = false;
    const CalFirstResult r = Call(MakeArrival(spec), &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(r.onsetIndex[0], 134);
    EXPECT_EQ(r.peakIndex[0], 134);
    EXPECT_EQ(r.featureWidth[0], 2.0f);
}

std::string Hex(const CalFirstResult& r, bool accepted) {
    unsigned char bytes[sizeof r];
    std::memcpy(bytes, &r, sizeof r);
    std::string s = accepted ? "1 " : "0 ";
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

// Regression records: CALFIRST_UPDATE_FIXTURES=1 rewrites the file after a
// deliberate change.
TEST(EndToEnd, RecordsMatchTheKeptFixtures) {
    std::map<std::string, std::string> actual;
    for (const ArrivalCase& c : kArrivals) {
        for (std::uint32_t seed : {1u, 2u}) {
            bool accepted = false;
            const CalFirstResult r = Call(MakeArrival(SpecOf(c, seed)), &accepted);
            actual[std::string(c.name) + "_seed" + std::to_string(seed)] = Hex(r, accepted);
        }
    }
    const std::string path = CALFIRST_FIXTURE_DIR "/end_to_end_records.txt";
    if (std::getenv("CALFIRST_UPDATE_FIXTURES") != nullptr) {
        std::ofstream out(path);
        for (const auto& [name, hex] : actual) out << name << ' ' << hex << '\n';
        GTEST_SKIP() << "fixtures rewritten";
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::map<std::string, std::string> kept;
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        kept[line.substr(0, space)] = line.substr(space + 1);
    }
    EXPECT_EQ(kept.size(), actual.size());
    for (const auto& [name, hex] : actual) EXPECT_EQ(kept[name], hex) << name;
}

}  // namespace
