/*
 * Checks LocateArrival on synthetic traces whose onset and period are known, and on input that
 * holds no arrival. Each case fills an ArrivalSpec, MakeArrival renders it to 16-bit samples, and
 * the result is compared with the spec's own numbers. The tolerances scale with the period, so
 * short and long wavelets are held to the same relative accuracy.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "picking/arrival_locator.h"
#include "support/synthetic_waveform.h"

namespace calfirst_picking {
namespace {

using calfirst_testing::ArrivalSpec;
using calfirst_testing::MakeArrival;

// Onset and period of arrivals of every kind the tool meets: short and long
// records, short and long wavelets, weak and strong damping, noise, an
// offset, either polarity.
TEST(LocateArrival, FindsTheOnsetAndPeriodOfArrivals) {
    struct Case {
        int length, onset;
        double period, damping, noise, offset;
        int polarity;
    } cases[] = {
        {512, 200, 26, 0.02, 0, 0, 1},        {2048, 700, 12, 0.05, 400, 0, -1},
        {16384, 9000, 100, 0.03, 10, 0, 1},   {16384, 1200, 25, 0.04, 800, 1500, 1},
        {4096, 300, 190, 0.004, 2000, -900, -1}, {1000, 750, 8, 0.1, 100, 0, 1},
    };
    for (const Case& c : cases) {
        ArrivalSpec spec;
        spec.length = c.length;
        spec.onset = c.onset;
        spec.period = c.period;
        spec.damping = c.damping;
        spec.noise = c.noise;
        spec.offset = c.offset;
        spec.polarity = c.polarity;
        const std::vector<std::int16_t> x = MakeArrival(spec);
        const std::optional<LocatedArrival> found = LocateArrival(x.data(), x.size());
        // Has to be an ASSERT, as the lines below dereference the result; a miss ends the test and
        // the remaining cases do not run.
        ASSERT_TRUE(found) << c.length << " " << c.period;
        // Half a period either way: the onset at 9000 with period 100 may be found from 8950 to
        // 9050.
        EXPECT_NEAR(static_cast<double>(found->onset), c.onset, c.period / 2) << c.length << " " << c.period;
        EXPECT_NEAR(found->period, c.period, 0.25 * c.period) << c.length << " " << c.period;
        EXPECT_GE(found->strongest, found->onset);
    }
}

// The flat trace sits at 123, so a constant offset alone must not count as an arrival; the null
// pointer comes with a count of 0.
TEST(LocateArrival, NothingToFindInConstantOrTinyTraces) {
    const std::vector<std::int16_t> flat(4096, 123), tiny = {0, 100, -100, 0};
    EXPECT_FALSE(LocateArrival(flat.data(), flat.size()));
    EXPECT_FALSE(LocateArrival(tiny.data(), tiny.size()));
    EXPECT_FALSE(LocateArrival(nullptr, 0));
}

}  // namespace
}  // namespace calfirst_picking
