/*
 * Checks the two steps from a window's text to a range of samples. ParseWindowSpec reads the text
 * without knowing any trace; ResolveWindow then applies the trace's length, sample interval and
 * delay. Either step can refuse, returning nothing and filling the error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "picking/sample_window.h"

namespace calfirst_picking {
namespace {

SampleRange Resolve(const char* text, std::int64_t count, std::optional<double> dt = std::nullopt,
                    double delay = 0.0) {
    std::string error;
    const std::optional<WindowSpec> spec = ParseWindowSpec(text, &error);
    // A function that returns a value cannot use ASSERT, so a failure is recorded and an empty
    // range returned.
    EXPECT_TRUE(spec) << text << ": " << error;
    if (!spec) return {};
    const std::optional<SampleRange> r = ResolveWindow(*spec, count, dt, delay, &error);
    EXPECT_TRUE(r) << text << ": " << error;
    return r ? *r : SampleRange{};
}

TEST(SampleWindow, SamplesTimesAndOpenEnds) {
    const struct {
        const char* text;
        std::optional<double> dt;
        double delay;
        std::int64_t first, end;
    } cases[] = {
        {"1000:5000", std::nullopt, 0.0, 1000, 5000},
        {":300", std::nullopt, 0.0, 0, 300},
        {"9000:", std::nullopt, 0.0, 9000, 16384},
        {"2ms:12ms", 0.001, 0.0, 2, 12},
        {"2ms:12ms", 0.000125, 0.0, 16, 96},       // 8 kHz
        {"-10ms:20ms", 0.000125, -0.010, 0, 240},  // times include the delay
        {"0.5s:0.75s", 0.001, 0.0, 500, 750},
        {"40us:1000", 1e-5, 0.0, 4, 1000},         // the ends may mix
        {"100:99999", std::nullopt, 0.0, 100, 16384},  // clipped to the trace
        {"-1s:1ms", 0.001, 0.0, 0, 1},             // before the first sample
    };
    for (const auto& c : cases) {
        // With 16384 samples, an open end resolves to 16384. For -10ms:20ms the delay of -0.010 s
        // is taken off first: 0 / 0.000125 = 0 and 0.030 / 0.000125 = 240.
        const SampleRange r = Resolve(c.text, 16384, c.dt, c.delay);
        EXPECT_EQ(r.first, c.first) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
    }
}

TEST(SampleWindow, RefusedSpecs) {
    // The end is exclusive, so 7:7 would hold nothing; 1e400 is past the range of a double.
    for (const char* text : {"", "100", "1:2:3", "a:b", "5:3", "7:7", "1.5:9", "-4:9", "2m:3m",
                             "1e400:", "ms:5ms", "3ms:1ms"}) {
        std::string error;
        EXPECT_FALSE(ParseWindowSpec(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SampleWindow, WindowsATraceCannotServe) {
    std::string error;
    const std::optional<WindowSpec> times = ParseWindowSpec("2ms:12ms", &error);
    ASSERT_TRUE(times);
    // A window in times parses without a sample interval and is refused when resolved.
    EXPECT_FALSE(ResolveWindow(*times, 1000, std::nullopt, 0.0, &error));
    EXPECT_NE(error.find("--dt"), std::string::npos);
    const std::optional<WindowSpec> late = ParseWindowSpec("2000:3000", &error);
    ASSERT_TRUE(late);
    // An end past the trace is clipped, but a start past it leaves nothing to return.
    EXPECT_FALSE(ResolveWindow(*late, 1000, std::nullopt, 0.0, &error));
    EXPECT_NE(error.find("holds no sample"), std::string::npos);
}

}  // namespace
}  // namespace calfirst_picking
