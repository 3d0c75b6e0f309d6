#include "picking/gather_trend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/synthetic_waveform.h"

namespace calfirst_picking {
namespace {

using calfirst_testing::Xorshift32;

double Uniform(Xorshift32& rng, double low, double high) { return low + (rng.Centred() + 0.5) * (high - low); }

double Gauss(Xorshift32& rng) {
    const double u = std::max(1e-12, rng.Centred() + 0.5), v = rng.Centred() + 0.5;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

struct Gather {
    std::vector<TrendPoint> points;
    std::vector<bool> moved;
};

// The first arrivals of one shot as a picker gives them: the true time, a
// scatter of a tenth to a fifth of a period, now and then a pick half a
// period off; a tenth of them moved 2 to 10 periods (mostly later, as a
// later phase, else earlier, as noise before the arrival).
Gather MakeGather(Xorshift32& rng, int kind) {
    Gather g;
    const int traces = 12 + static_cast<int>(Uniform(rng, 0, 85));
    const double period = kind == 1 ? Uniform(rng, 0.4e-3, 1.5e-3) : Uniform(rng, 6e-3, 25e-3);
    const double scatter = Uniform(rng, 0.1, 0.2) * period;
    // Refraction: a direct wave and a head wave along offset. Cross-hole:
    // straight rays to receivers down a second hole. A walkaway line in
    // trace order, offsets not even.
    const double top = Uniform(rng, 300, 900), below = Uniform(rng, 1500, 4000), intercept = Uniform(rng, 0.01, 0.04);
    const double separation = Uniform(rng, 8, 25), velocity = Uniform(rng, 1500, 3500);
    const double spacing = Uniform(rng, 1, 2.5);
    const double sourceDepth = Uniform(rng, 0, traces * spacing);
    double offset = Uniform(rng, 1, 5);
    for (int k = 0; k < traces; ++k) {
        double position = 0.0, time = 0.0;
        if (kind == 0) {
            position = 2.0 * (k + 1);
            time = std::min(position / top, position / below + intercept);
        } else if (kind == 1) {
            position = spacing * k;
            time = std::hypot(separation, position - sourceDepth) / velocity;
        } else {
            offset += Uniform(rng, 1, 4);
            position = k;
            time = std::min(offset / top, offset / below + intercept);
        }
        double onset = time + scatter * Gauss(rng);
        if (Uniform(rng, 0, 1) < 0.03) onset += (Uniform(rng, 0, 1) < 0.5 ? -0.5 : 0.5) * period;
        const bool moved = Uniform(rng, 0, 1) < 0.1;
        if (moved) onset += (Uniform(rng, 0, 1) < 0.75 ? 1 : -1) * Uniform(rng, 2, 10) * period;
        g.points.push_back({position, onset, period * Uniform(rng, 0.9, 1.1)});
        g.moved.push_back(moved);
    }
    return g;
}

TEST(GatherTrend, MarksMostMovedPicksAndFewOthersOnAGeneratedSurvey) {
    Xorshift32 rng(20260310);
    std::size_t moved = 0, found = 0, others = 0, falselyMarked = 0, unjudged = 0;
    for (int shot = 0; shot < 600; ++shot) {
        const Gather g = MakeGather(rng, shot % 3);
        const std::vector<std::optional<TrendDeparture>> departures = FindTrendDepartures(g.points);
        ASSERT_EQ(departures.size(), g.points.size());
        for (std::size_t i = 0; i < departures.size(); ++i) {
            ASSERT_TRUE(departures[i].has_value());  // every gather has a dozen picks or more
            if (g.moved[i]) {
                ++moved;
                found += departures[i]->outlier ? 1 : 0;
            } else {
                ++others;
                falselyMarked += departures[i]->outlier ? 1 : 0;
            }
        }
        unjudged += static_cast<std::size_t>(std::count(departures.begin(), departures.end(), std::nullopt));
    }
    const double recall = static_cast<double>(found) / static_cast<double>(moved);
    const double falseShare = static_cast<double>(falselyMarked) / static_cast<double>(others);
    std::printf("moved picks marked: %zu of %zu (%.1f %%); others marked: %zu of %zu (%.2f %%)\n", found, moved,
                100 * recall, falselyMarked, others, 100 * falseShare);
    EXPECT_GE(recall, 0.90);
    EXPECT_LE(falseShare, 0.03);
    EXPECT_EQ(unjudged, 0u);
}

TEST(GatherTrend, ALineWithOneOutlierGivesTheLineItselfEvenAtTheEnds) {
    for (const std::size_t outlier : {std::size_t{0}, std::size_t{5}, std::size_t{11}}) {
        std::vector<TrendPoint> points;
        for (int k = 0; k < 12; ++k) points.push_back({2.0 * k, 0.01 + 0.002 * k, 0.004});
        points[outlier].onset += 3 * 0.004;
        const std::vector<std::optional<TrendDeparture>> found = FindTrendDepartures(points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            ASSERT_TRUE(found[i]);
            EXPECT_NEAR(found[i]->expected, 0.01 + 0.002 * static_cast<double>(i), 1e-12) << outlier << " " << i;
            EXPECT_EQ(found[i]->outlier, i == outlier) << outlier << " " << i;
        }
        EXPECT_NEAR(found[outlier]->periods, 3.0, 1e-9);
    }
}

TEST(GatherTrend, FewPicksOrOnePlaceAreHandled) {
    // Four picks: too few neighbours to say anything.
    const std::vector<TrendPoint> four = {{0, 1, 1}, {1, 2, 1}, {2, 30, 1}, {3, 4, 1}};
    for (const auto& d : FindTrendDepartures(four)) EXPECT_FALSE(d);
    EXPECT_TRUE(FindTrendDepartures({}).empty());
    // Every pick at one place (traces without a spread): the median level.
    std::vector<TrendPoint> stacked(7, TrendPoint{5.0, 0.02, 0.005});
    stacked[3].onset = 0.04;
    const std::vector<std::optional<TrendDeparture>> found = FindTrendDepartures(stacked);
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        ASSERT_TRUE(found[i]);
        EXPECT_DOUBLE_EQ(found[i]->expected, 0.02);
        EXPECT_EQ(found[i]->outlier, i == 3);
    }
}

}  // namespace
}  // namespace calfirst_picking
