// calfirst --picks: every output uses the checked picks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "support/scratch_folder.h"

namespace calfirst_tool {
namespace {

using calfirst_testing::ScratchFolder;
using calfirst_testing::Slurp;

struct Outcome {
    int status;
    std::string out;
};

Outcome Calfirst(const std::string& arguments) {
    const std::string command = std::string("'") + CALFIRST_EXE + "' " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class PicksOption : public ::testing::Test {
protected:
    PicksOption() : dir_("picks_option"), picks_(dir_ / "picks.csv") {
        // Trace 1 moved by hand, trace 2 marked bad, trace 0 left as picked.
        std::ofstream(picks_) << "file,trace,onset_index,onset_time,source,status\n"
                              << input_ << ",0,1,,automatic,ok\n"
                              << input_ << ",1,300,,manual,ok\n"
                              << input_ << ",2,,,automatic,bad\n";
    }
    Outcome Run(const std::string& format) { return Calfirst("-q -j 2 --format " + format + " --picks " + picks_ + " " + input_); }

    ScratchFolder dir_;
    std::string picks_;
    const std::string input_ = std::string(CALFIRST_SAMPLES_DIR) + "/borehole_traces.csv";
};

TEST_F(PicksOption, RowsTellTheSourceAndLeaveBadTracesOut) {
    const Outcome plain = Calfirst("-q --format jsonl " + input_);
    const Outcome jsonl = Run("jsonl");
    ASSERT_EQ(jsonl.status, 0) << jsonl.out;
    const std::vector<std::string> all = Lines(plain.out), reviewed = Lines(jsonl.out);
    ASSERT_EQ(reviewed.size() + 1, all.size());
    const nlohmann::json first = nlohmann::json::parse(reviewed[0]), second = nlohmann::json::parse(reviewed[1]);
    EXPECT_EQ(first["pick"]["source"], "automatic");
    EXPECT_EQ(first["pick"]["onsetIndex"], nlohmann::json::parse(all[0])["slots"][0]["onsetIndex"]);  // the picker's, not 1
    EXPECT_EQ(second["pick"]["source"], "manual");
    EXPECT_EQ(second["pick"]["onsetIndex"], 300);
    EXPECT_EQ(second["slots"], nlohmann::json::parse(all[1])["slots"]);  // the record as it was
    for (const std::string& line : reviewed) EXPECT_NE(nlohmann::json::parse(line)["trace"], 2);

    const std::vector<std::string> csv = Lines(Run("csv").out);
    ASSERT_EQ(csv.size(), reviewed.size() + 1);
    EXPECT_NE(csv[0].find(",offset,pick_onset_index,pick_onset_time,pick_source"), std::string::npos);
    EXPECT_EQ(csv[2].substr(csv[2].size() - 13), ",300,,manual,");  // then onset_utc, none for this file
    for (const std::string& line : csv) EXPECT_NE(line.rfind(input_ + ",2,", 0), 0u) << line;

    const std::vector<std::string> table = Lines(Run("table").out);
    ASSERT_EQ(table.size(), reviewed.size() + 1);
    EXPECT_NE(table[0].find("source"), std::string::npos);
    EXPECT_NE(table[2].find("300"), std::string::npos);
    EXPECT_EQ(table[2].substr(table[2].size() - 6), "manual");
    // Without --picks no such column.
    EXPECT_EQ(Lines(Calfirst("-q " + input_).out)[0].find("source"), std::string::npos);
}

TEST_F(PicksOption, AMalformedOrMissingPicksFileStopsTheRun) {
    std::ofstream(picks_) << "file,trace\n";
    const Outcome malformed = Run("csv");
    EXPECT_EQ(malformed.status, 1);
    EXPECT_NE(malformed.out.find("picks.csv: line 1: not a picks file"), std::string::npos) << malformed.out;
    const Outcome missing = Calfirst("-q --picks " + dir_ / "none.csv" + " " + input_);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("cannot read"), std::string::npos) << missing.out;
}

// review takes the tool's reading options from the same definitions, with
// the same limits: a value that would write a picks file nobody can read
// back is a usage error before anything is read.
TEST(ReviewOptions, ValuesOutOfTheirLimitsAreUsageErrors) {
    const std::string input = std::string(CALFIRST_SAMPLES_DIR) + "/borehole_traces.csv";
    const struct {
        const char* option;
        const char* message;
    } cases[] = {
        {"--dt nan", "--dt must be a number of seconds from 1e-12 to 1e6"},
        {"--dt inf", "--dt must be a number of seconds from 1e-12 to 1e6"},
        {"--dt 1e306", "--dt must be a number of seconds from 1e-12 to 1e6"},
        {"--scale nan", "--scale must be a number from 1e-300 to 1e300"},
        {"--scale -inf", "--scale must be a number from 1e-300 to 1e300"},
        {"-j 0", "--jobs must be a whole number from 1 to"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Calfirst(std::string("review ") + c.option + " --picks /nonexistent/p.csv " + input);
        EXPECT_EQ(outcome.status, 2) << c.option;
        EXPECT_NE(outcome.out.find(std::string("calfirst review: ") + c.message), std::string::npos)
            << c.option << ": " << outcome.out;
    }
}

// Before the traces are read: what a killed save left is cleared, and a
// picks file that could not be saved to is told at once.
TEST(ReviewStart, StaleTemporariesGoAndAReadOnlyPicksFileIsRefused) {
    const ScratchFolder dir("review_start");
    const std::string input = std::string(CALFIRST_SAMPLES_DIR) + "/borehole_traces.csv";
    const std::string picks = dir / "picks.csv";
    for (const char* name : {".picks.csv.Ab3dE9", ".picks.csv.000000", ".other.csv.Ab3dE9"}) std::ofstream(dir / name) << "x";
    std::ofstream(picks) << "not a picks file\n";  // so that the run stops after the clearing
    const Outcome stale = Calfirst("review --picks " + picks + " " + input);
    if (stale.out.find("built without its review page") != std::string::npos) GTEST_SKIP() << stale.out;
    EXPECT_EQ(stale.status, 1);
    EXPECT_NE(stale.out.find("removed 2 temporary files of " + picks + " that an interrupted save left"), std::string::npos)
        << stale.out;
    EXPECT_FALSE(std::filesystem::exists(dir / ".picks.csv.Ab3dE9"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".other.csv.Ab3dE9"));

    std::ofstream(picks) << "file,trace,onset_index,onset_time,source,status\n";
    std::filesystem::permissions(picks, std::filesystem::perms::owner_read);
    const Outcome readOnly = Calfirst("review --picks " + picks + " " + input);
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_NE(readOnly.out.find("cannot write " + picks + ": the file is read-only"), std::string::npos) << readOnly.out;
}

}  // namespace
}  // namespace calfirst_tool
