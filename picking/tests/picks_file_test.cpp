/*
 * Writes picks files into scratch folders, reads them back and checks both the text on disk and
 * the rows that return. Further tests cover what surrounds a save: a write that fails part way,
 * links, file modes, leftover temporaries and the lock between savers. The last tests join rows to
 * the picker's results, through ReviewPick for one trace and PickCorrections for lookup by file
 * and trace. The process-wide file size limit and signal handler that one test changes must be put
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "picking/csv_cells.h"
#include "picking/output_file.h"
#include "picking/picks_file.h"
#include "picking/reviewed_pick.h"
#include "support/scratch_folder.h"

namespace calfirst_picking {
namespace {

using calfirst_testing::ScratchFolder;
using calfirst_testing::Slurp;

namespace fs = std::filesystem;

TEST(PicksFile, RowsComeBackWithFileNamesRelativeToTheirFolder) {
    const ScratchFolder dir("round_trip");
    fs::create_directories(dir.path() / "line 1");
    const std::string awkward = dir / "line 1/shot,\"7\".sg2";
    // The rows cover a missing time, a bad pick without an onset, a name that needs quoting and a
    // file outside the picks file's folder. The .sg2 files are not created: writing and reading
    // work on the names alone.
    std::vector<PickRow> rows = {
        {dir / "line 1/a.sg2", 0, 120, 0.012, PickSource::kAutomatic, PickStatus::kOk},
        {dir / "line 1/a.sg2", 1, 97, std::nullopt, PickSource::kManual, PickStatus::kOk},
        {awkward, 2, std::nullopt, std::nullopt, PickSource::kAutomatic, PickStatus::kBad},
        {"/elsewhere/b.sg2", 0, 7, std::nullopt, PickSource::kManual, PickStatus::kOk},
    };
    const std::string path = dir / "picks.csv";
    WritePicksFile(path, rows);
    // Pins the exact bytes: names under the folder become relative and others stay absolute, a
    // comma or quote puts the cell in quotes with inner quotes doubled, and an absent value is an
    // empty cell.
    EXPECT_EQ(Slurp(path),
              "file,trace,onset_index,onset_time,source,status\n"
              "line 1/a.sg2,0,120,0.012,automatic,ok\n"
              "line 1/a.sg2,1,97,,manual,ok\n"
              "\"line 1/shot,\"\"7\"\".sg2\",2,,,automatic,bad\n"
              "/elsewhere/b.sg2,0,7,,manual,ok\n");
    const std::vector<PickRow> back = ReadPicksFile(path);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Names are written relative to the folder, so both sides are brought to one form before
        // they are compared.
        EXPECT_EQ(ComparablePath(back[r].file), ComparablePath(rows[r].file));
        EXPECT_EQ(back[r].trace, rows[r].trace);
        EXPECT_EQ(back[r].onsetIndex, rows[r].onsetIndex);
        EXPECT_EQ(back[r].onsetTime, rows[r].onsetTime);
        EXPECT_EQ(back[r].source, rows[r].source);
        EXPECT_EQ(back[r].status, rows[r].status);
    }
}

// A spreadsheet's byte order mark is no part of the header; an endless or
// binary input stops at the line limit, having read no further.
TEST(PicksFile, ByteOrderMarkIsSkippedAndLinesHaveALimit) {
    const ScratchFolder dir("bom");
    const std::string path = dir / "picks.csv";
    // The literal is split so that the f of "file" is not read as a further hex digit. The
    // carriage returns must go too, or the last cell would not equal "ok".
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "file,trace,onset_index,onset_time,source,status\r\n"
                                             "a.sg2,0,7,,manual,ok\r\n";
    const std::vector<PickRow> rows = ReadPicksFile(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].onsetIndex, 7);
    std::ofstream(path, std::ios::binary) << "file,trace,onset_index,onset_time,source,status\n"
                                          << std::string(kLongestCsvLine + 1, 'a');
    for (const std::string& input : {path, std::string("/dev/zero")}) {
        try {
            ReadPicksFile(input);
            ADD_FAILURE() << input << " accepted";
        } catch (const PicksFileError& error) {
            const std::string line = input == path ? "2" : "1";
            EXPECT_EQ(error.what(), input + ": line " + line + " is longer than 1 MiB: not a picks file");
        }
    }
}

TEST(PicksFile, MalformedFilesAreRefusedWithTheLine) {
    const ScratchFolder dir("malformed");
    const std::string header = "file,trace,onset_index,onset_time,source,status\n";
    // Each text is meant to break one rule, and the message is the part of the error that names
    // it. An empty onset_index is refused here for a manual row, while the round trip above
    // accepts one in an automatic row marked bad.
    const struct {
        std::string text, message;
    } cases[] = {
        {"", "empty"},
        {"file,trace\n", "line 1: not a picks file"},
        {header + "a.sg2,0,1,,automatic\n", "line 2: 6 cells expected, 5 found"},
        {header + "a.sg2,-1,1,,automatic,ok\n", "line 2: trace must be a whole number"},
        {header + "a.sg2,0,1.5,,automatic,ok\n", "line 2: onset_index must be a whole number"},
        {header + "a.sg2,0,1,soon,automatic,ok\n", "line 2: onset_time must be a number"},
        {header + "a.sg2,0,1,,guessed,ok\n", "line 2: source must be automatic or manual"},
        {header + "a.sg2,0,1,,automatic,fine\n", "line 2: status must be ok or bad"},
        {header + "a.sg2,0,,,manual,ok\n", "line 2: a manual pick needs onset_index"},
        {header + "\"a.sg2,0,1,,automatic,ok\n", "line 2: a quote is not closed"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "picks.csv";
        // Opening the stream truncates the file, so nothing of the case before is left. The stream
        // is a temporary, closed at the end of the statement and so flushed before the read.
        std::ofstream(path, std::ios::binary) << c.text;
        try {
            ReadPicksFile(path);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const PicksFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(PicksFile, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryBehind) {
    const ScratchFolder dir("failed_write");
    const std::string path = dir / "picks.csv";
    WritePicksFile(path, {{dir / "a.sg2", 0, 5, std::nullopt, PickSource::kManual, PickStatus::kOk}});
    const std::string before = Slurp(path);
    // A row takes 21 bytes, so 100 of them far exceed the 256 byte limit set below, while the
    // first file, with its 48 byte header and one row, stays under it.
    std::vector<PickRow> many(100, {dir / "b.sg2", 0, 7, std::nullopt, PickSource::kManual, PickStatus::kOk});
    // A file size limit fails the write part way, for root as well.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG instead, whose text is "File too large".
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers the soft limit alone. A hard limit, once lowered, could not be raised again without
    // privilege.
    small.rlim_cur = 256;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        WritePicksFile(path, many);
        // Records the failure without returning, so that the limit and the handler are still
        // restored below.
        ADD_FAILURE() << "the write went through";
    } catch (const PicksFileError& error) {
        EXPECT_NE(std::string(error.what()).find("File too large"), std::string::npos) << error.what();
    }
    // The limit holds for the whole process; left in place, it would make later tests fail on
    // their own writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(Slurp(path), before);
    // One entry is left in the folder, picks.csv itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PicksFile, WhatIsWrittenReadsBack) {
    // Names with line breaks, a carriage return, quotes and separators (a
    // CR LF in a name would read back as LF, as a file edited on Windows
    // has every line end so); a time that overflowed
    // (an interval of 1e306 s) is left empty, as the reader takes finite
    // times only.
    const ScratchFolder dir("reads_back");
    const std::vector<PickRow> rows = {
        {dir / "line\nbreak.sg2", 0, 512, std::numeric_limits<double>::infinity(), PickSource::kAutomatic, PickStatus::kOk},
        {dir / "two\nlines\r,\"quoted\".sg2", 1, 7, -std::numeric_limits<double>::infinity(), PickSource::kManual,
         PickStatus::kOk},
        {dir / "plain.sg2", 2, 3, std::numeric_limits<double>::quiet_NaN(), PickSource::kAutomatic, PickStatus::kBad},
        {dir / "after.sg2", 3, 4, 0.5, PickSource::kAutomatic, PickStatus::kOk},
    };
    const std::string path = dir / "picks.csv";
    WritePicksFile(path, rows);
    // The names written are relative and hold neither "inf" nor "nan", so a hit could come from a
    // time cell alone.
    EXPECT_EQ(Slurp(path).find("inf"), std::string::npos) << Slurp(path);
    EXPECT_EQ(Slurp(path).find("nan"), std::string::npos) << Slurp(path);
    const std::vector<PickRow> back = ReadPicksFile(path);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Compared as plain strings, not through ComparablePath: line breaks, the lone carriage
        // return and the quotes must return exactly.
        EXPECT_EQ(back[r].file, rows[r].file);
        EXPECT_EQ(back[r].trace, rows[r].trace);
        EXPECT_EQ(back[r].onsetIndex, rows[r].onsetIndex);
        // Row 3 has the one finite time, 0.5; infinity of either sign and NaN come back as no
        // time.
        EXPECT_EQ(back[r].onsetTime, r == 3 ? std::optional<double>(0.5) : std::nullopt);
    }
    // A record's line number in messages is that of its first line.
    std::ofstream(path, std::ios::binary) << "file,trace,onset_index,onset_time,source,status\n"
                                          << "\"a\nb\",0,1,,automatic,ok\n\"c\",x,1,,automatic,ok\n";
    try {
        ReadPicksFile(path);
        ADD_FAILURE() << "accepted a trace number x";
    } catch (const PicksFileError& error) {
        EXPECT_NE(std::string(error.what()).find("line 4: trace must be"), std::string::npos) << error.what();
    }
}

TEST(PicksFile, ALinkIsWrittenThroughAndTheModeKept) {
    const ScratchFolder dir("link");
    fs::create_directories(dir.path() / "real");
    const std::string target = dir / "real/picks.csv";
    const std::string link = dir / "picks.csv";
    WritePicksFile(target, {});
    // Mode 0640, which differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement made without copying the mode would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative link target is resolved from the folder that holds the link, not from the working
    // folder.
    fs::create_symlink("real/picks.csv", link);
    WritePicksFile(link, {{dir / "a.sg2", 0, 5, std::nullopt, PickSource::kManual, PickStatus::kOk}});
    // Renaming a new file over the link would turn it into a regular file and leave the target
    // with no rows. This check and the next rule that out.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadPicksFile(target).size(), 1u);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A link to a file not there yet makes its target.
    fs::create_symlink("real/later.csv", dir / "later.csv");
    WritePicksFile(dir / "later.csv", {});
    // The link dangles until the write, which has to create the target in real/ and leave the link
    // a link.
    EXPECT_TRUE(fs::is_symlink(dir / "later.csv"));
    EXPECT_TRUE(fs::is_regular_file(dir / "real/later.csv"));
}

TEST(PicksFile, AReadOnlyFileIsRefusedAndLeftAsItWas) {
    // For root as well, who could write it.
    const ScratchFolder dir("read_only");
    const std::string path = dir / "picks.csv";
    WritePicksFile(path, {{dir / "a.sg2", 0, 5, std::nullopt, PickSource::kManual, PickStatus::kOk}});
    const std::string before = Slurp(path);
    // Root passes over permission bits when it opens a file, so the refusal has to come from
    // looking at the mode, not from a failed open.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    try {
        WritePicksFile(path, {});
        ADD_FAILURE() << "overwrote a read-only file";
    } catch (const PicksFileError& error) {
        EXPECT_NE(std::string(error.what()).find("picks.csv: the file is read-only"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Slurp(path), before);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The refusal leaves no temporary next to the file either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PicksFile, StaleTemporariesOfTheFileAloneAreRemoved) {
    const ScratchFolder dir("stale");
    const std::string path = dir / "picks.csv";
    // A temporary is named by a dot, the file's name, a dot and six letters or digits. The first
    // two names fit. The others fail by their ending (lock has four characters, abc three), by
    // belonging to other.csv, or by lacking the leading dot.
    for (const char* name : {".picks.csv.a1B2c3", ".picks.csv.ZZZZZZ", ".picks.csv.lock", ".picks.csv.abc",
                             ".other.csv.a1B2c3", "picks.csv.a1B2c3"}) {
        std::ofstream(dir / name) << "x";
    }
    EXPECT_EQ(RemoveStaleTemporaries(path), 2u);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".picks.csv.lock", ".picks.csv.abc", ".other.csv.a1B2c3", "picks.csv.a1B2c3"}));
}

TEST(PicksFile, ALockIsHeldAgainstOtherSaversUntilLetGo) {
    const ScratchFolder dir("lock");
    const std::string path = dir / "picks.csv";
    {
        // The inner block sets the lock's lifetime: it is let go when held is destroyed at the
        // closing brace.
        const PicksFileLock held(path);
        try {
            // Both holders are in one process, so the lock must also conflict within a process.
            // POSIX record locks, which belong to the process as a whole, would let the second one
            // through.
            const PicksFileLock second(path, 0.05);
            ADD_FAILURE() << "two holders of one lock";
        } catch (const PicksFileError& error) {
            EXPECT_NE(std::string(error.what()).find("another program is saving it"), std::string::npos) << error.what();
        }
    }
    // Throws, and so fails the test, if the lock were still held.
    const PicksFileLock again(path, 0);
}

TEST(PicksFile, AWriteIntoAMissingFolderNamesTheCause) {
    const ScratchFolder dir("missing_folder");
    try {
        WritePicksFile(dir / "nowhere/picks.csv", {});
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const PicksFileError& error) {
        // The message must carry the system's own text for ENOENT, so that a user sees why the
        // save failed.
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
    }
}

// Builds an accepted pick with slot 0 at the given onset and slot 1 300 samples later, so that a
// review which took the wrong slot would give 420 instead of 120.
TracePick Accepted(std::int32_t onset) {
    TracePick pick;
    pick.accepted = true;
    SlotPick later;
    later.slot = 1;
    later.onsetIndex = onset + 300;
    SlotPick main;
    main.slot = 0;
    main.onsetIndex = onset;
    pick.slots = {main, later};
    return pick;
}

TEST(ReviewedPick, ManualAndBadRowsOverrideThePicker) {
    // The file's time of 9.0 is deliberately at odds with index 88: the expected time is 0.5 + 88
    // * 0.001 = 0.588, worked out from the index and not read from the row.
    const PickRow manual{"a.sg2", 0, 88, 9.0, PickSource::kManual, PickStatus::kOk};
    const PickRow bad{"a.sg2", 0, std::nullopt, std::nullopt, PickSource::kAutomatic, PickStatus::kBad};
    const PickRow automatic{"a.sg2", 0, 1, 1.0, PickSource::kAutomatic, PickStatus::kOk};
    const struct {
        // Null stands for a trace that has no row in the picks file.
        const PickRow* row;
        TracePick pick;
        PickStatus status;
        PickSource source;
        std::optional<std::int32_t> onset;
    } cases[] = {
        {nullptr, Accepted(120), PickStatus::kOk, PickSource::kAutomatic, 120},
        {nullptr, TracePick{}, PickStatus::kOk, PickSource::kAutomatic, std::nullopt},
        {&automatic, Accepted(120), PickStatus::kOk, PickSource::kAutomatic, 120},  // the picker's, not the file's
        {&manual, Accepted(120), PickStatus::kOk, PickSource::kManual, 88},
        {&manual, TracePick{}, PickStatus::kOk, PickSource::kManual, 88},
        {&bad, Accepted(120), PickStatus::kBad, PickSource::kAutomatic, 120},
    };
    for (const auto& c : cases) {
        const ReviewedPick reviewed = ReviewPick(c.row, c.pick, 0.001, 0.5);
        EXPECT_EQ(reviewed.status, c.status);
        EXPECT_EQ(reviewed.source, c.source);
        EXPECT_EQ(reviewed.onsetIndex, c.onset);
        if (c.onset) {
            EXPECT_DOUBLE_EQ(reviewed.onsetTime.value(), 0.5 + *c.onset * 0.001);
        } else {
            EXPECT_FALSE(reviewed.onsetTime);
        }
        // Without a sample interval there is no time, not even for the rows that carry one of
        // their own.
        EXPECT_FALSE(ReviewPick(c.row, c.pick, std::nullopt, 0.5).onsetTime);
    }
}

TEST(ReviewedPick, CorrectionsAreFoundHoweverThePathIsSpelled) {
    const ScratchFolder dir("spelling");
    fs::create_directories(dir.path() / "line");
    const std::string path = dir / "picks.csv";
    WritePicksFile(path, {{dir / "line/a.sg2", 3, 40, std::nullopt, PickSource::kManual, PickStatus::kOk}});
    const PickCorrections corrections = PickCorrections::Load(path);
    // The file a.sg2 does not exist, though its folder does, so the match cannot depend on opening
    // it. Path and trace must both agree: the two lookups below each change one of them.
    EXPECT_NE(corrections.Find(dir / "line/./../line/a.sg2", 3), nullptr);
    EXPECT_EQ(corrections.Find(dir / "line/a.sg2", 2), nullptr);
    EXPECT_EQ(corrections.Find(dir / "line/b.sg2", 3), nullptr);
}

}  // namespace
}  // namespace calfirst_picking
