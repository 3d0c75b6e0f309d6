/*
 * Checks EnergyOnset from both sides: early arrivals must be found close to their true onset, and
 * noise, drift, constant or very short frames must give nothing. Frames are synthetic, so the true
 * onset is known. The second argument ends the search, which lets a test hide an arrival by
 * stopping in front of it.
 */
#include <gtest/gtest.h>

#include "picking/energy_onset.h"
#include "support/synthetic_waveform.h"

namespace calfirst_picking {
namespace {

using calfirst_testing::ArrivalSpec;

std::vector<float> Frame(const ArrivalSpec& spec) {
    const std::vector<std::int16_t> samples = calfirst_testing::MakeArrival(spec);
    return {samples.begin(), samples.end()};
}

TEST(EnergyOnset, FindsEarlyArrivalsWithinAFewSamples) {
    for (int onset : {14, 30, 45})
        for (double period : {8.0, 26.0})
            for (double noise : {100.0, 2400.0}) {
                ArrivalSpec spec;
                spec.onset = onset;
                spec.period = period;
                spec.noise = noise;
                spec.offset = -3000.0;
                spec.seed = static_cast<std::uint32_t>(onset);
                const std::optional<int> found = EnergyOnset(Frame(spec), 60, static_cast<int>(period));
                ASSERT_TRUE(found) << onset << " " << period << " " << noise;
                // The detector may lag but not lead: an onset at 30 must be reported from 30 to
                // 34.
                EXPECT_GE(*found, onset);
                EXPECT_LE(*found, onset + 4);
            }
}

// In the loop the arrival starts at 512, exactly where the search ends, so only what precedes it
// can trigger.
TEST(EnergyOnset, NoiseDriftAndLateArrivalsTriggerNothing) {
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        ArrivalSpec noise;
        noise.onset = 512;
        noise.noise = 4000.0;
        noise.seed = seed;
        EXPECT_FALSE(EnergyOnset(Frame(noise), 512, 26)) << seed;
        // A drift that soon outgrows the noise is no wave.
        noise.noise = 160.0;
        // Odd seeds drift down and even ones up, so both directions are covered.
        noise.drift = seed % 2 ? -20.0 : 20.0;
        EXPECT_FALSE(EnergyOnset(Frame(noise), 512, 26)) << seed;
    }
    ArrivalSpec late;
    late.onset = 80;
    EXPECT_FALSE(EnergyOnset(Frame(late), 80, 26));   // the search ends before it
    EXPECT_TRUE(EnergyOnset(Frame(late), 90, 26));
    EXPECT_FALSE(EnergyOnset(std::vector<float>(512, 7.0f), 512, 26));
    // The end lies far beyond these three samples, which must give nothing.
    EXPECT_FALSE(EnergyOnset({1, 2, 3}, 512, 26));
}

}  // namespace
}  // namespace calfirst_picking
