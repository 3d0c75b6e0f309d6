// The survey checks and the uncertainties on a cross-hole survey with its
// reciprocal shots (reciprocal_survey.py), which the uncertainty rule was
// not tuned on: a tenth of one direction's traces show only a later phase.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "cli_run.h"
#include "picking/csv_cells.h"

namespace {

using namespace calfirst_cli_testing;

struct Row {
    std::map<std::string, std::string> cells;
    double Number(const std::string& name) const { return std::stod(cells.at(name)); }
};

std::vector<Row> CsvRows(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = *calfirst_picking::SplitCsvLine(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = *calfirst_picking::SplitCsvLine(line);
        Row row;
        for (std::size_t c = 0; c < header.size(); ++c) row.cells[header[c]] = cells.at(c);
        rows.push_back(row);
    }
    return rows;
}

class SurveyChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new Scratch("reciprocal_survey");
        const std::string make = std::string(CALFIRST_DEBIAN_PYTHON) + " " + CALFIRST_RECIPROCAL_SURVEY + " " +
                                 (*dir_ / "survey").string();
        ASSERT_EQ(std::system(make.c_str()), 0);
        for (const Row& r : CsvRows(Slurp(*dir_ / "survey" / "truth.csv"))) {
            truth_[{r.cells.at("file"), std::stoul(r.cells.at("trace"))}] = {r.Number("travel_time"),
                                                                              r.cells.at("spoiled") == "1"};
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    static Outcome Run(const std::string& options) {
        return Calfirst("-q --format traveltime " + options + " " + (*dir_ / "survey" / "shots").string(),
                        (*dir_ / "errors.txt").string());
    }
    static std::string Name(const Row& r) { return fs::path(r.cells.at("file")).filename().string(); }

    static Scratch* dir_;
    struct Truth {
        double seconds;
        bool spoiled;
    };
    static std::map<std::pair<std::string, std::size_t>, Truth> truth_;
};

Scratch* SurveyChecks::dir_ = nullptr;
std::map<std::pair<std::string, std::size_t>, SurveyChecks::Truth> SurveyChecks::truth_;

TEST_F(SurveyChecks, UncertaintiesHoldTwoPicksInThreeAndReciprocityFindsTheWrongPhase) {
    const Outcome run = Run("");
    ASSERT_EQ(run.status, 0) << Slurp(*dir_ / "errors.txt");
    const std::vector<Row> rows = CsvRows(run.out);
    ASSERT_EQ(rows.size(), 288u);
    std::size_t inside = 0;
    // A pair of reciprocal rays by their two positions, either way round.
    std::map<std::set<std::string>, std::vector<const Row*>> pairs;
    for (const Row& r : rows) {
        const Truth& t = truth_.at({Name(r), std::stoul(r.cells.at("trace"))});
        inside += std::fabs(r.Number("travel_time") - t.seconds) <= r.Number("uncertainty_s");
        const std::string source = r.cells.at("source_x") + " " + r.cells.at("source_z");
        const std::string receiver = r.cells.at("receiver_x") + " " + r.cells.at("receiver_z");
        pairs[{source, receiver}].push_back(&r);
        EXPECT_FALSE(r.cells.at("reciprocal_residual_s").empty());
    }
    const double share = static_cast<double>(inside) / static_cast<double>(rows.size());
    EXPECT_GE(share, 0.55);
    EXPECT_LE(share, 0.85);
    std::size_t spoiled = 0, spoiledFlagged = 0, clean = 0, cleanFlagged = 0;
    for (const auto& [ends, pair] : pairs) {
        ASSERT_EQ(pair.size(), 2u);
        bool isSpoiled = false, flagged = false;
        for (const Row* r : pair) {
            isSpoiled = isSpoiled || truth_.at({Name(*r), std::stoul(r->cells.at("trace"))}).spoiled;
            flagged = flagged || r->cells.at("warnings").find("reciprocity: ") != std::string::npos;
        }
        (isSpoiled ? spoiled : clean) += 1;
        (isSpoiled ? spoiledFlagged : cleanFlagged) += flagged;
    }
    ASSERT_GT(spoiled, 5u);
    EXPECT_GE(static_cast<double>(spoiledFlagged), 0.8 * static_cast<double>(spoiled));
    EXPECT_LE(static_cast<double>(cleanFlagged), 0.1 * static_cast<double>(clean));
}

TEST_F(SurveyChecks, DropFlaggedLeavesTheWarnedOutAndSaysHowMany) {
    const std::vector<Row> all = CsvRows(Run("").out);
    std::size_t warned = 0;
    for (const Row& r : all) warned += !r.cells.at("warnings").empty();
    const Outcome dropped = Run("--drop-flagged");
    ASSERT_EQ(dropped.status, 0);
    EXPECT_EQ(CsvRows(dropped.out).size(), all.size() - warned);
    EXPECT_NE(Slurp(*dir_ / "errors.txt").find(std::to_string(warned) + " travel times warned of by the survey checks left out"),
              std::string::npos);
}

TEST_F(SurveyChecks, ZeroTimeShiftsEveryTimeAndAddsItsUncertainty) {
    const std::vector<Row> plain = CsvRows(Run("").out), shifted = CsvRows(Run("--zero-time 0.0012:0.0001").out);
    ASSERT_EQ(plain.size(), shifted.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(shifted[i].Number("travel_time"), plain[i].Number("travel_time") - 0.0012, 1e-15);
        EXPECT_NEAR(shifted[i].Number("uncertainty_s"), std::hypot(plain[i].Number("uncertainty_s"), 0.0001), 1e-6);
        EXPECT_EQ(shifted[i].cells.at("zero_time_s"), "0.0012");
    }
    EXPECT_EQ(Run("--zero-time 1ms").status, 2);
    EXPECT_EQ(Calfirst("-q --zero-time 0.001 " + (*dir_ / "survey" / "shots").string()).status, 2);  // not travel times
}

}  // namespace
