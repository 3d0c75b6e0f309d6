// What a survey's travel times say of each other: the time from A to B
// should equal the time from B to A (reciprocity), and a pick's apparent
// velocity should follow the survey's trend with ray angle and distance. A pick
// that lands on a later phase breaks both.
#ifndef CALFIRST_ROWS_SURVEY_CHECKS_H
#define CALFIRST_ROWS_SURVEY_CHECKS_H

#include <cstddef>
#include <vector>

#include "picking/rows/travel_times.h"

namespace calfirst_picking {

constexpr const char* kReciprocityCode = "reciprocity";
constexpr const char* kVelocityOutlierCode = "velocity-outlier";

struct SurveyFindings {
    std::size_t reciprocity = 0;       // travel times warned of
    std::size_t velocityOutliers = 0;
    std::size_t dropped = 0;           // left out with --drop-flagged
};

// Sets each travel time's reciprocal residual where its positions appear
// the other way round (within the tolerance), warns where that exceeds
// twice the two uncertainties combined, and where the time departs from
// the survey's robust trend at its ray angle and distance by more than
// three uncertainties; with dropFlagged leaves the warned ones out.
SurveyFindings CheckSurvey(std::vector<TravelTime>& times, const TravelTimeOptions& options);

}  // namespace calfirst_picking

#endif
