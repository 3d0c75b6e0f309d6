// calfirst's command line and outputs when something is wrong with them.
#include <thread>

#include "cli_run.h"

namespace {

using namespace calfirst_cli_testing;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The program's own lines, without what a sanitizer adds.
std::string OwnLines(const std::string& text) {
    std::istringstream lines(text);
    std::string own;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("calfirst: ", 0) == 0) own += line + "\n";
    }
    return own;
}

// Every bad value is a usage error that says plainly what is wanted.
TEST(CliOutput, BadNumbersAreUsageErrorsThatSayWhatIsWanted) {
    const Scratch dir("usage");
    const std::string errors = (dir / "errors.txt").string();
    const std::string jobs = "calfirst: --jobs must be a whole number from 1 to " +
                             std::to_string(4 * std::max(1u, std::thread::hardware_concurrency()));
    const std::string dt = "calfirst: --dt must be a number of seconds from 1e-12 to 1e6";
    const std::string scale = "calfirst: --scale must be a number from 1e-300 to 1e300";
    const struct {
        const char* arguments;
        std::string message;
    } cases[] = {
        {"-j 0", jobs},         {"-j abc", jobs},        {"-j 100000", jobs},     {"-j 2.5", jobs},
        {"--dt 0", dt},         {"--dt 1e-320", dt},     {"--dt nan", dt},        {"--dt inf", dt},
        {"--dt -1", dt},        {"--scale -1", scale},   {"--scale nan", scale},  {"--scale 1e-310", scale},
        {"--raw --samples 0", "calfirst: --samples must be a whole number from 1 to 2147483647"},
        {"--columns 2,x", "calfirst: --columns must be column numbers from 1 to 65535 and ranges, such as 2,4-6"},
        {"--columns 3-1", "calfirst: --columns must be column numbers from 1 to 65535 and ranges, such as 2,4-6"},
        {"--columns 65536", "calfirst: --columns must be column numbers from 1 to 65535 and ranges, such as 2,4-6"},
        // Refused before it is spelt out: ranges of more columns than a text has.
        {"--columns 1-65535,1-65535,1-65535", "calfirst: --columns names more than 65535 columns, the most a text may have"},
        {"--time-column 0", "calfirst: --time-column must be a column number from 1 to 65535"},
        {"--min-snr x", "calfirst: --min-snr must be a number of decibels from -1000 to 1000"},
        {"--window 9", "calfirst: --window 9: expected START:END or auto"},
        {"--window 9:3", "calfirst: --window 9:3: the window's end must come after its start"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Calfirst(std::string(c.arguments) + " " + kSamples, errors).status, 2) << c.arguments;
        EXPECT_EQ(FirstLine(Slurp(errors)), c.message) << c.arguments;
    }
}

TEST(CliOutput, WriteErrorsNameTheCauseOnce) {
    const Scratch dir("write_errors");
    const std::string errors = (dir / "errors.txt").string();
    const std::string input = kSamples + "/borehole_traces.csv";

    EXPECT_EQ(Calfirst("-q -o " + (dir / "missing" / "rows.csv").string() + " " + input, errors).status, 1);
    EXPECT_EQ(OwnLines(Slurp(errors)), "calfirst: cannot write " + (dir / "missing" / "rows.csv").string() +
                                 ": No such file or directory\n");
    EXPECT_EQ(Calfirst("-q --format csv -o /dev/full " + input, errors).status, 1);
    EXPECT_EQ(OwnLines(Slurp(errors)), "calfirst: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(Calfirst("-q " + input + " >/dev/full", errors).status, 1);
    EXPECT_EQ(OwnLines(Slurp(errors)), "calfirst: cannot write standard output: No space left on device\n");

    // Plots that cannot be made: one line, with the first one's reason.
    const fs::path plots = dir / "plots";
    fs::create_directories(plots / "borehole_traces.csv-trace0000.png");
    fs::create_directories(plots / "borehole_traces.csv-trace0002.png");
    EXPECT_EQ(Calfirst("-q --plot " + plots.string() + " " + input + " >/dev/null", errors).status, 1);
    EXPECT_EQ(OwnLines(Slurp(errors)), "calfirst: cannot write 2 of 3 plots; the first, " +
                                 (plots / "borehole_traces.csv-trace0000.png").string() + ": Is a directory\n");
    fs::create_symlink("/dev/full", dir / "full.png");
    EXPECT_EQ(Calfirst("-q --profile " + (dir / "full.png").string() + " " + input + " >/dev/null", errors).status, 1);
    EXPECT_EQ(OwnLines(Slurp(errors)), "calfirst: cannot write profile " + (dir / "full.png").string() +
                                 ": No space left on device\n");
}

// An output file is replaced whole or not at all: a failed run leaves the
// one from before, through a link and with its permissions.
TEST(CliOutput, OutputFilesAreReplacedWholeOrNotAtAll) {
    const Scratch dir("replaced");
    const std::string errors = (dir / "errors.txt").string();
    const std::string input = kSamples + "/borehole_traces.csv";
    const fs::path rows = dir / "rows.csv", link = dir / "link.csv";
    std::ofstream(rows) << "rows from before\n";
    fs::permissions(rows, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("rows.csv", link);
    // A file size limit fails the write part way (SIGXFSZ ignored, so that
    // the write fails rather than the program).
    const std::string limited = "trap '' XFSZ; ulimit -f 1; ";
    const Outcome cut = Calfirst("--format jsonl -q -o " + link.string() + " " + input, errors);
    ASSERT_EQ(cut.status, 0);
    const std::string whole = Slurp(rows);
    std::ofstream(rows) << "rows from before\n";
    std::FILE* shell = popen(("sh -c \"" + limited + "'" + CALFIRST_EXE + "' --format jsonl -q -o " + link.string() + " " +
                              input + " 2>" + errors + "\"").c_str(), "r");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(WEXITSTATUS(pclose(shell)), 1);
    EXPECT_NE(Slurp(errors).find("File too large; it is left as it was"), std::string::npos) << Slurp(errors);
    EXPECT_EQ(Slurp(rows), "rows from before\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Calfirst("--format jsonl -q -o " + link.string() + " " + input, errors).status, 0);
    EXPECT_EQ(Slurp(rows), whole);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(rows).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const auto& entry : fs::directory_iterator(dir / "")) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file is left: " << entry.path();
    }
    // A read-only one is refused, for root as well.
    fs::permissions(rows, fs::perms::owner_read);
    EXPECT_EQ(Calfirst("-q -o " + rows.string() + " " + input, errors).status, 1);
    EXPECT_EQ(OwnLines(Slurp(errors)), "calfirst: cannot write " + rows.string() + ": the file is read-only\n");
    EXPECT_EQ(Slurp(rows), whole);
}

// Rows come out in input order, however the files are spread over the threads.
TEST(CliOutput, ManyFilesKeepTheirOrderWhateverTheThreads) {
    std::string many;
    for (int i = 0; i < 12; ++i) many += " " + kSamples + "/crosshole_log.sg2 " + kSamples + "/hydrophone.wav";
    const Outcome serial = Calfirst("--format csv -q -j 1" + many);
    const Outcome parallel = Calfirst("--format csv -q -j 4" + many);
    EXPECT_EQ(serial.status, 0);
    EXPECT_EQ(serial.out, parallel.out);
    const std::string table = Calfirst("-q -j 4" + many).out;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + 12 * (16 + 2));
}

// A profile of more traces than it keeps the shape of: it thins them as they
// come, and draws.
TEST(CliOutput, ProfileOfAnyLengthIsDrawn) {
    const Scratch dir("long_profile");
    std::vector<std::uint8_t> raw;
    for (int t = 0; t < 9000; ++t) {
        for (int i = 0; i < 200; ++i) {
            const int v = i > 60 + t % 40 ? ((i * 7 + t) % 50 - 25) * 800 : (i * 13 + t) % 7 - 3;
            raw.push_back(static_cast<std::uint8_t>(v & 0xff));
            raw.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
        }
    }
    WriteBytes(dir / "long.raw", raw);
    const fs::path profile = dir / "profile.png";
    const Outcome run = Calfirst("-q -j 4 --format csv --raw --samples 200 --profile " + profile.string() + " " +
                                 (dir / "long.raw").string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 9001);
    EXPECT_EQ(Slurp(profile).substr(0, 4), "\x89PNG");
}

}  // namespace
