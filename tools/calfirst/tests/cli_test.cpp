// The calfirst program as a script runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>

#include "calfirst_readers.h"
#include "cli_run.h"

namespace {

using namespace calfirst_cli_testing;

TEST(Cli, ParallelRunGivesTheSameRowsAsOneThread) {
    const Outcome serial = Calfirst("--format jsonl -j 1 -q " + kSamples);
    const Outcome parallel = Calfirst("--format jsonl -j 4 -q " + kSamples);
    ASSERT_EQ(serial.status, 0);
    EXPECT_EQ(parallel.status, 0);
    EXPECT_EQ(serial.out, parallel.out);
    std::istringstream lines(serial.out);
    std::size_t rows = 0, accepted = 0;
    for (std::string line; std::getline(lines, line); ++rows) accepted += nlohmann::json::parse(line)["accepted"] ? 1 : 0;
    EXPECT_GE(rows, 20u);  // every bundled trace
    EXPECT_GT(accepted, 0u);
}

TEST(Cli, BadFilesFailAloneAndTheRestIsProcessed) {
    const Scratch dir("bad_files");
    std::ofstream(dir / "empty.sg2").close();
    std::ofstream(dir / "cells.csv") << "1,2\n3,oops\n";
    const std::string errors = (dir / "errors.txt").string();
    const Outcome run = Calfirst("--format jsonl " + (dir / "empty.sg2").string() + " " + (dir / "missing.wav").string() +
                                     " " + kSamples + "/borehole_traces.csv " + (dir / "cells.csv").string(),
                                 errors);
    EXPECT_EQ(run.status, 1);
    std::istringstream lines(run.out);
    std::vector<nlohmann::json> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]["error"], "file is empty");
    EXPECT_EQ(rows[1]["error"], "No such file or directory");
    EXPECT_EQ(rows[2]["trace"], 0);
    EXPECT_EQ(rows[5]["error"], "text, line 2: column 2: 'oops' is not a number");
    const std::string stderrText = Slurp(errors);
    EXPECT_NE(stderrText.find("calfirst: " + (dir / "empty.sg2").string() + ": file is empty\n"), std::string::npos);
    EXPECT_NE(stderrText.find("3 traces, "), std::string::npos);  // the summary
    EXPECT_NE(stderrText.find("3 failed files"), std::string::npos);
}

TEST(Cli, UsageErrorsExitWithTwo) {
    EXPECT_EQ(Calfirst("").status, 2);
    EXPECT_EQ(Calfirst("--format xml " + kSamples).status, 2);
    EXPECT_EQ(Calfirst("--samples 10 " + kSamples).status, 2);  // needs --raw
    EXPECT_EQ(Calfirst("--profile out.jpg " + kSamples).status, 2);
    EXPECT_EQ(Calfirst("-j 0 " + kSamples).status, 2);
    const Outcome help = Calfirst("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--format", "--plot", "--profile", "-j", "--raw", "--samples", "--dt", "--scale", "--quiet"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_NE(help.out.find("calfirst review"), std::string::npos);
    EXPECT_EQ(Calfirst("--version").out, "calfirst 1.0.0\n");
}

// The help's formats are the readers' own list, however its lines wrap.
TEST(Cli, HelpNamesEveryFormatTheReadersRead) {
    std::string help;
    std::istringstream words(Calfirst("--help").out);
    for (std::string word; words >> word;) help += word + ' ';
    for (const calfirst_readers::WaveformFormat& format : calfirst_readers::WaveformFormats()) {
        std::string description(format.description);
        if (!format.byContent) description[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
        EXPECT_NE(help.find(description), std::string::npos) << description;
    }
}

// The reading and picking options are one definition: the tool and its
// review take and refuse the same values, with the same message.
TEST(Cli, ReviewTakesAndRefusesWhatTheToolDoes) {
    const Scratch dir("review_options");
    const std::string missing = (dir / "missing.sg2").string();
    for (const char* refused : {"-j 0", "-j 100000", "--dt nan", "--dt 1e-200", "--dt inf", "--scale nan", "--scale -1",
                                "--window 5:2", "--window 2xs:", "--min-snr loud", "--columns 0", "--time-column 0",
                                "--raw --samples 0", "--samples 10", "--profile-axis sideways"}) {
        const std::string toolErrors = (dir / "tool.txt").string(), reviewErrors = (dir / "review.txt").string();
        EXPECT_EQ(Calfirst(std::string(refused) + " " + missing, toolErrors).status, 2) << refused;
        EXPECT_EQ(Calfirst("review " + std::string(refused) + " " + missing, reviewErrors).status, 2) << refused;
        std::string tool = Slurp(toolErrors), review = Slurp(reviewErrors);
        if (tool.rfind("calfirst: ", 0) == 0) tool.erase(0, 10);
        if (review.rfind("calfirst review: ", 0) == 0) review.erase(0, 17);
        EXPECT_EQ(tool, review) << refused;
    }
    // Taken by both: the run goes on to the missing file.
    for (const char* taken : {"-j 2", "--dt 0.001", "--scale 1e-3", "--window 2ms:12ms", "--min-snr 3", "--columns 2,4-6",
                              "--time-column 1", "--raw --samples 100", "--profile-axis DEPTH"}) {
        EXPECT_EQ(Calfirst(std::string(taken) + " -q " + missing).status, 1) << taken;
        EXPECT_EQ(Calfirst("review " + std::string(taken) + " " + missing).status, 1) << taken;
    }
}

TEST(Cli, PlotsAndProfileInEveryFormat) {
    const Scratch dir("plots");
    for (const char* format : {"png", "svg", "pdf"}) {
        const fs::path plots = dir / format;
        const fs::path profile = dir / (std::string("profile.") + format);
        const Outcome run = Calfirst("-q --plot-format " + std::string(format) + " --plot " + plots.string() +
                                     " --profile " + profile.string() + " " + kSamples + "/borehole_traces.csv");
        ASSERT_EQ(run.status, 0) << format;
        const std::string header = Slurp(profile).substr(0, 5);
        const std::string expected = format == std::string("png") ? "\x89PNG\r" : format == std::string("svg") ? "<?xml" : "%PDF-";
        EXPECT_EQ(header, expected) << format;
        for (int t = 0; t < 3; ++t) {
            const fs::path plot = plots / ("borehole_traces.csv-trace000" + std::to_string(t) + "." + format);
            EXPECT_EQ(Slurp(plot).substr(0, 5), expected) << plot;
        }
    }
}

TEST(Cli, RawInputCutIntoTracesWithTheGivenInterval) {
    const Scratch dir("raw");
    std::ofstream raw(dir / "trace.bin", std::ios::binary);
    for (int i = 0; i < 3000; ++i) raw.put(0).put(0);  // silence: every trace rejected
    raw.close();
    const Outcome run = Calfirst("-q --format csv --raw --samples 1000 --dt 0.001 " + (dir / "trace.bin").string());
    EXPECT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u);
    // Nothing in the slots, no warnings, no geometry and no start.
    EXPECT_EQ(rows[3].substr(rows[3].find(",2,")),
              ",2,1000,false,,,1,0.001,0,999,whole-trace" + std::string(36 + 2 + 7 + 1, ','));
}

TEST(Cli, OutputFileHoldsTheRows) {
    const Scratch dir("output");
    const Outcome run = Calfirst("-q --format csv -o " + (dir / "rows.csv").string() + " " + kSamples + "/borehole_traces.csv");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(Slurp(dir / "rows.csv").rfind("file,trace,samples,accepted,period,period_source,scale,dt,", 0), 0u);
    EXPECT_EQ(Calfirst("-q -o /nonexistent/dir/rows.csv " + kSamples + "/borehole_traces.csv").status, 1);
}

}  // namespace
