// The velocity check on surveys whose apparent velocity changes along
// them: a refraction line, where the head wave's grows with offset past the
// crossover, and a cross-hole survey whose velocity grows with ray angle.
// Clean picks scatter by their uncertainty; a tenth are moved by a later
// phase or noise, 2 to 10 periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "picking/rows/survey_checks.h"

namespace calfirst_picking {
namespace {

constexpr double kPeriod = 0.01;      // a 100 Hz wavelet
constexpr double kUncertainty = 4e-4;

struct Survey {
    std::vector<TravelTime> times;
    std::vector<bool> moved;
};

// Each clean time off by the uncertainty's normal scatter, a tenth of them
// moved by 2 to 10 periods later, or a quarter of that earlier.
void Add(Survey& survey, std::mt19937& random, calfirst_readers::Position source,
         calfirst_readers::Position receiver, double seconds) {
    std::normal_distribution<double> scatter(0.0, kUncertainty);
    std::uniform_real_distribution<double> periods(2.0, 10.0), draw(0.0, 1.0);
    TravelTime time;
    time.geometry.source = source;
    time.geometry.receiver = receiver;
    const double chance = draw(random);
    const bool move = chance < 0.1;
    const double shift = move ? periods(random) * kPeriod * (chance < 0.07 ? 1.0 : -0.25) : 0.0;
    time.seconds = std::max(1e-4, seconds + scatter(random) + shift);
    time.uncertainty = kUncertainty;
    survey.times.push_back(time);
    survey.moved.push_back(move);
}

// Two layers, 600 over 2400 m/s at 6 m: the crossover is near 15 m.
Survey RefractionLine() {
    std::mt19937 random(7);
    Survey survey;
    const double v1 = 600.0, v2 = 2400.0, depth = 6.0;
    const double intercept = 2.0 * depth * std::sqrt(1.0 / (v1 * v1) - 1.0 / (v2 * v2));
    for (double shot : {-1.0, 23.0, 47.0, 71.0, 95.0}) {
        for (int g = 0; g < 48; ++g) {
            const double x = 2.0 * g, offset = std::fabs(x - shot);
            Add(survey, random, {shot, 0.0, 0.0}, {x, 0.0, 0.0}, std::min(offset / v1, intercept + offset / v2));
        }
    }
    return survey;
}

// Two holes 15 m apart, a dozen depths each; 10 % faster along the
// vertical than across.
Survey CrossholeSurvey() {
    std::mt19937 random(11);
    Survey survey;
    for (int s = 1; s <= 12; ++s) {
        for (int r = 1; r <= 12; ++r) {
            const double across = 15.0, down = std::fabs(r - s) * 1.5, sine = down / std::hypot(across, down);
            const double velocity = 2000.0 * (1.0 + 0.1 * sine * sine);
            Add(survey, random, {0.0, 0.0, 1.5 * s}, {across, 0.0, 1.5 * r}, std::hypot(across, down) / velocity);
        }
    }
    return survey;
}

TEST(VelocityCheck, MarksTheMovedPicksAndHardlyAnyOtherWhereTheVelocityChangesAlongTheSurvey) {
    const struct {
        const char* name;
        Survey survey;
    } cases[] = {{"refraction line", RefractionLine()}, {"cross-hole", CrossholeSurvey()}};
    for (const auto& c : cases) {
        std::vector<TravelTime> times = c.survey.times;
        const SurveyFindings found = CheckSurvey(times, {});
        std::size_t moved = 0, movedMarked = 0, clean = 0, cleanMarked = 0;
        for (std::size_t i = 0; i < times.size(); ++i) {
            bool marked = false;
            for (const calfirst_readers::Warning& w : times[i].warnings) marked = marked || w.code == kVelocityOutlierCode;
            (c.survey.moved[i] ? moved : clean) += 1;
            (c.survey.moved[i] ? movedMarked : cleanMarked) += marked;
        }
        EXPECT_EQ(found.velocityOutliers, movedMarked + cleanMarked) << c.name;
        EXPECT_GE(static_cast<double>(movedMarked), 0.9 * static_cast<double>(moved)) << c.name;
        EXPECT_LE(static_cast<double>(cleanMarked), 0.02 * static_cast<double>(clean)) << c.name;
    }
}

}  // namespace
}  // namespace calfirst_picking
