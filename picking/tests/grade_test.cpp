/*
 * Checks GradePick against a table of cases: Confirmed builds facts that earn the good grade, a
 * case alters them, and the grade that results is compared by name.
 */
#include <gtest/gtest.h>

#include "picking/grade.h"

namespace calfirst_picking {
namespace {

// A first arrival whose onset the locator confirms, measured at a fine
// stride, heard above the noise.
GradeFacts Confirmed() {
    GradeFacts facts;
    facts.onsetIndex = 1000;
    facts.snrDb = 12.0;
    facts.stride = 2;
    facts.period = 26;
    // The located onset is 10 samples from the pick at 1000. The analysis's period is 26 * 2 = 52
    // samples, so the locator's 50 is the shorter: 10 away is near enough for good, 45 gives fair
    // and 60 poor.
    facts.located = LocatedArrival{1010, 1030, 50.0};
    return facts;
}

TEST(GradePick, RulesOverWhatTheAnalysisAndTheLocatorKnow) {
    struct Case {
        const char* what;
        // Captureless lambdas convert to this plain function pointer.
        void (*change)(GradeFacts&);
        Grade expected;
    } cases[] = {
        {"confirmed", [](GradeFacts&) {}, Grade::kGood},
        {"a period away", [](GradeFacts& f) { f.located->onset = 1000 + 45; }, Grade::kFair},
        {"further", [](GradeFacts& f) { f.located->onset = 1000 + 60; }, Grade::kPoor},
        // The shorter period judges the agreement: 8 * 2 against the locator's 50.
        {"the analysis's period is shorter", [](GradeFacts& f) { f.period = 8; }, Grade::kFair},
        {"below 0 dB", [](GradeFacts& f) { f.snrDb = -1.0; }, Grade::kFair},
        {"no noise window", [](GradeFacts& f) { f.snrDb.reset(); }, Grade::kFair},
        {"coarse stride", [](GradeFacts& f) { f.stride = 10; }, Grade::kFair},
        {"short pre-trigger", [](GradeFacts& f) { f.shortPretrigger = true; }, Grade::kFair},
        {"under-sampled", [](GradeFacts& f) { f.underSampled = true; }, Grade::kPoor},
        {"nothing located", [](GradeFacts& f) { f.located.reset(); }, Grade::kPoor},
        {"a later slot", [](GradeFacts& f) { f.slot = 1; }, Grade::kFair},
        {"a later slot below 0 dB", [](GradeFacts& f) { f.slot = 2; f.snrDb = -3.0; }, Grade::kPoor},
    };
    for (const Case& c : cases) {
        GradeFacts facts = Confirmed();
        c.change(facts);
        // One side is made a std::string so that text is compared, whatever kind of string
        // GradeName returns.
        EXPECT_EQ(GradeName(GradePick(facts)), std::string(GradeName(c.expected))) << c.what;
    }
}

}  // namespace
}  // namespace calfirst_picking
