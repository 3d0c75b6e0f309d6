/*
 * Sends one made-up run through the report's JSON, CSV and table formats and checks the text, then
 * tests the grade limit on travel times and the message of a failed write. The tests start from a
 * fresh copy of the same sample, so one may alter its copy without touching another. The format
 * tests pass it through a row writer into a temporary file and read that back, which shows them
 * the output as written. A change to the sample's values has to be followed in the expectations.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "picking/rows/report.h"

namespace calfirst_picking {
namespace {

// Covers four kinds of record: a trace with an accepted pick, one with nothing to pick, one with
// an error, and a file that failed as a whole and has no traces. That makes four rows in JSON and
// five lines in CSV with its header.
std::vector<FileOutcome> SampleRun() {
    FileOutcome good;
    // The comma and the quotes force the CSV cell to be quoted and the JSON string to be escaped.
    good.path = "log, \"a\".sg2";
    TraceOutcome accepted;
    accepted.sampleCount = 2048;
    accepted.input.scale = 20;
    accepted.input.sampleInterval = 1e-5;
    accepted.pick.accepted = true;
    accepted.pick.period = 26;
    accepted.pick.periodSource = "half-waves";
    // Slots 0 and 2 are filled and slot 1 is not, so the tests can tell a slot's number from its
    // place in the list. The level 0.1f has no exact binary value, which tests how floats are
    // written.
    accepted.pick.slots.push_back({0, 952, 980, 0.1f, 62.75f, 0.01002, 796.8, 23.5, "accepted", "accepted"});
    accepted.pick.slots.push_back(
        {2, 1200, 1210, -5.5f, 30.0f, 0.0125, 1666.6, 2.5, "below-min-snr", "rejected by --min-snr: 2.5 dB, below 6"});
    // The second candidate belongs to neither slot; the CSV test looks for its verdict in the
    // columns of slot 1.
    accepted.pick.candidates = {{940, 950, "accepted", "accepted"},
                                {600, 610, "ratio-gate", "rejected by the ratio gate: its peak, 1.4, is not above 1.5"},
                                {1190, 1200, "below-min-snr", "rejected by --min-snr: 2.5 dB, below 6"}};
    accepted.warnings.push_back({"noise-records", "bytes 512 to 767 skipped"});
    accepted.headers = {{"RECEIVER_LOCATION", "15 0 4"}, {"NOTE", "a, \"b\""}};
    // Source y stays unset beside an x of 0, so that a missing value and a zero must come out
    // differently.
    accepted.geometry.source.x = 0.0;
    accepted.geometry.source.z = 6.5;
    accepted.geometry.receiver = {15.0, 0.0, 4.0};
    accepted.geometry.offset = -1.25;
    TraceOutcome rejected;
    rejected.sampleCount = 100;
    rejected.pick.why = "nothing to pick: the trace is one straight line";
    TraceOutcome cutOff;
    cutOff.error = "byte 900: past the end";
    good.traces = {accepted, rejected, cutOff};
    FileOutcome bad;
    bad.path = "broken.wav";
    bad.error = "byte 4: bad";
    return {good, bad};
}

// What a writer writes of the run, as it is written.
std::string Written(ReportFormat format, const std::vector<FileOutcome>& files) {
    std::FILE* out = std::tmpfile();
    RowWriter writer(format, out);
    for (const FileOutcome& file : files) writer.Write(FormatRows(format, file));
    writer.Finish();
    EXPECT_EQ(writer.error(), "");
    // A stream open for both writing and reading must be repositioned between the two; rewind does
    // this and returns to the start.
    std::rewind(out);
    std::string text;
    char block[4096];
    // Appends by the count read, so a short last block adds no leftover bytes.
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, out)) > 0;) text.append(block, got);
    std::fclose(out);
    return text;
}

TEST(Report, JsonLinesRowsParseAndCarryTheRecord) {
    const std::string out = Written(ReportFormat::kJsonLines, SampleRun());
    std::istringstream lines(out);
    std::vector<nlohmann::json> rows;
    // Each line has to be a whole JSON document by itself, as parse throws on a broken one and so
    // fails the test.
    for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(rows.size(), 4u);

    const nlohmann::json& first = rows[0];
    EXPECT_EQ(first["file"], "log, \"a\".sg2");
    EXPECT_EQ(first["trace"], 0);
    EXPECT_EQ(first["samples"], 2048);
    EXPECT_EQ(first["accepted"], true);
    EXPECT_EQ(first["period"], 26);
    EXPECT_EQ(first["scale"], 20.0);
    EXPECT_EQ(first["dt"], 1e-5);
    ASSERT_EQ(first["slots"].size(), 2u);
    EXPECT_EQ(first["slots"][0]["onsetIndex"], 952);
    EXPECT_EQ(first["slots"][0]["peakIndex"], 980);
    // Compared as float: the text 0.1 parses to a double that differs from 0.1f widened to double.
    EXPECT_EQ(first["slots"][0]["peakLevel"].get<float>(), 0.1f);
    EXPECT_EQ(first["slots"][0]["featureWidth"], 62.75);
    EXPECT_EQ(first["slots"][1]["slot"], 2);
    EXPECT_EQ(first["periodSource"], "half-waves");
    EXPECT_EQ(first["slots"][0]["snrDb"], 23.5);
    EXPECT_EQ(first["slots"][1]["verdict"], "below-min-snr");
    ASSERT_EQ(first["candidates"].size(), 3u);
    EXPECT_EQ(first["candidates"][1], (nlohmann::json{{"peakIndex", 600},
                                                      {"changeIndex", 610},
                                                      {"verdict", "ratio-gate"},
                                                      {"reason", "rejected by the ratio gate: its peak, 1.4, is not above 1.5"}}));
    // Looks at the raw text, since the comparison as float above would pass with the long digits
    // too.
    EXPECT_NE(out.find("\"peakLevel\":0.1,"), std::string::npos);  // not 0.10000000149
    EXPECT_EQ(first["warnings"], (nlohmann::json::parse(
                                     R"([{"code": "noise-records", "message": "bytes 512 to 767 skipped"}])")));
    EXPECT_EQ(first["headers"], nlohmann::json::parse(R"({"RECEIVER_LOCATION": "15 0 4", "NOTE": "a, \"b\""})"));
    EXPECT_EQ(first["geometry"], nlohmann::json::parse(R"({"source": {"x": 0.0, "y": null, "z": 6.5},
        "receiver": {"x": 15.0, "y": 0.0, "z": 4.0}, "offset": -1.25})"));
    EXPECT_TRUE(rows[1]["headers"].empty());
    EXPECT_TRUE(rows[1]["geometry"]["offset"].is_null());

    EXPECT_EQ(rows[1]["accepted"], false);
    // Unknown values are expected as null under their key, and lists without entries as empty.
    EXPECT_TRUE(rows[1]["period"].is_null());
    EXPECT_TRUE(rows[1]["dt"].is_null());
    EXPECT_TRUE(rows[1]["slots"].empty());
    EXPECT_TRUE(rows[1]["candidates"].empty());
    EXPECT_EQ(rows[1]["periodSource"], "");
    EXPECT_TRUE(rows[1]["warnings"].empty());

    // Comparing whole objects also rules out further keys: a trace's error row has no pick fields,
    // and a file's error row has no trace number either.
    EXPECT_EQ(rows[2], (nlohmann::json{{"file", "log, \"a\".sg2"}, {"trace", 2}, {"error", "byte 900: past the end"},
                                       {"warnings", nlohmann::json::array()}}));
    EXPECT_EQ(rows[3], (nlohmann::json{{"file", "broken.wav"}, {"error", "byte 4: bad"}}));
}

// Splits one CSV line, honouring quotes.
std::vector<std::string> Fields(const std::string& line) {
    // Starts with one empty field, so a comma at the end of the line yields an empty last cell.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one, and the second is skipped. The cell "log,
        // ""a"".sg2" comes back as log, "a".sg2, its comma kept because quoted is still set there.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

TEST(Report, CsvHasAHeaderAndOneColumnSetPerRow) {
    std::istringstream lines(Written(ReportFormat::kCsv, SampleRun()));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(Fields(line));
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::string>& header = rows[0];
    EXPECT_EQ(header[0], "file");
    // Takes the last ten names, so a column added at the end changes both this count and the list
    // below.
    const std::vector<std::string> last(header.end() - 10, header.end());
    EXPECT_EQ(last, (std::vector<std::string>{"error", "warnings", "source_x", "source_y", "source_z", "receiver_x",
                                              "receiver_y", "receiver_z", "offset", "onset_utc"}));
    // Rows for errors must be filled up with empty cells to the header's width.
    for (const auto& row : rows) EXPECT_EQ(row.size(), header.size());
    // The name must be one in the header: for any other, find gives the header's size, which lies
    // past the end of a row.
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    EXPECT_EQ(rows[1][0], "log, \"a\".sg2");
    EXPECT_EQ(rows[1][column("accepted")], "true");
    EXPECT_EQ(rows[1][column("onset_index_0")], "952");
    EXPECT_EQ(rows[1][column("peak_level_0")], "0.1");
    // Slot 1 has no pick, yet its columns stay in place, so slot 2 is found under its own number.
    EXPECT_EQ(rows[1][column("onset_index_1")], "");
    EXPECT_EQ(rows[1][column("onset_index_2")], "1200");
    EXPECT_EQ(rows[1][column("period_source")], "half-waves");
    EXPECT_EQ(rows[1][column("snr_db_0")], "23.5");
    EXPECT_EQ(rows[1][column("verdict_0")], "accepted");
    EXPECT_EQ(rows[1][column("snr_db_1")], "");
    EXPECT_EQ(rows[1][column("verdict_1")], "ratio-gate");  // found, not reported
    EXPECT_EQ(rows[1][column("reason_1")], "rejected by the ratio gate: its peak, 1.4, is not above 1.5");
    EXPECT_EQ(rows[1][column("verdict_2")], "below-min-snr");
    EXPECT_EQ(rows[2][column("verdict_0")], "");
    EXPECT_EQ(rows[2][column("accepted")], "false");
    EXPECT_EQ(rows[2][column("period")], "");
    EXPECT_EQ(rows[1][column("warnings")], "noise-records: bytes 512 to 767 skipped");
    EXPECT_EQ(rows[1][column("source_x")], "0");
    EXPECT_EQ(rows[1][column("source_y")], "");
    EXPECT_EQ(rows[1][column("receiver_z")], "4");
    EXPECT_EQ(rows[1][column("offset")], "-1.25");
    EXPECT_EQ(rows[2][column("offset")], "");
    EXPECT_EQ(rows[3][column("trace")], "2");
    EXPECT_EQ(rows[3][column("error")], "byte 900: past the end");
    EXPECT_EQ(rows[4][column("error")], "byte 4: bad");
}

TEST(Report, TableShowsOnlyTheSlotsReportedAndTheNotes) {
    const std::string table = Written(ReportFormat::kTable, SampleRun());
    // The names with spaces around them must stand as separate columns, not as part of a longer
    // word.
    EXPECT_NE(table.find("onset[2]"), std::string::npos);
    EXPECT_NE(table.find("freq_Hz"), std::string::npos);
    EXPECT_NE(table.find(" dt_s "), std::string::npos);
    EXPECT_NE(table.find("rejected"), std::string::npos);
    EXPECT_NE(table.find(" snr_dB "), std::string::npos);
    EXPECT_NE(table.find(" half-waves "), std::string::npos);
    EXPECT_NE(table.find("  nothing to pick: the trace is one straight line\n"), std::string::npos) << table;
    EXPECT_NE(table.find("slot 2 rejected by --min-snr"), std::string::npos) << table;
    EXPECT_NE(table.find("; warning noise-records: bytes 512 to 767 skipped\n"), std::string::npos) << table;
    EXPECT_NE(table.find("  2  error: byte 900: past the end\n"), std::string::npos) << table;
    EXPECT_NE(table.find("  error: byte 4: bad"), std::string::npos);
    std::istringstream lines(table);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    // The row is cut before its note, which follows the last column and has no heading of its own.
    EXPECT_EQ(header.size(), row.substr(0, row.find("  slot 2")).size());  // columns line up
    // Without intervals or other slots, neither their columns.
    std::vector<FileOutcome> plain = SampleRun();
    // Keeps the first two traces and takes away the only interval and the only pick in slot 2, so
    // nothing is left to fill those columns.
    plain[0].traces.resize(2);
    plain[0].traces[0].input.sampleInterval.reset();
    plain[0].traces[0].pick.slots.pop_back();
    const std::string narrow = Written(ReportFormat::kTable, plain);
    EXPECT_EQ(narrow.find("onset[2]"), std::string::npos);
    EXPECT_EQ(narrow.find("dt_s"), std::string::npos);
}

// --min-grade leaves automatic picks graded below it out of the travel
// times, and keeps every analyst's pick, whatever the automatic one's grade.
TEST(TravelTimes, AMinimumGradeLeavesOutTheAutomaticPicksBelowIt) {
    FileOutcome file = SampleRun()[0];
    TraceOutcome first = file.traces[0];
    file.traces.clear();
    // Makes four copies of the accepted trace that differ in the grade of slot 0; the two poor
    // ones are traces 2 and 3.
    for (const Grade grade : {Grade::kGood, Grade::kFair, Grade::kPoor, Grade::kPoor}) {
        first.pick.slots[0].grade = grade;
        file.traces.push_back(first);
    }
    // Trace 3 now has a manual pick over its poor automatic one, so it must stay at every minimum
    // grade.
    file.traces[3].reviewed = ReviewedPick{PickStatus::kOk, PickSource::kManual, 940, 0.0094};
    const auto options = [](std::optional<Grade> minGrade) {
        TravelTimeOptions o;
        o.minGrade = minGrade;
        return o;
    };
    const auto traces = [&](std::optional<Grade> minGrade) {
        std::vector<std::size_t> kept;
        // Collects the trace numbers as they are in the file; the kept times are not renumbered,
        // hence 0, 1, 3.
        for (const TravelTime& time : TravelTimes(file, options(minGrade))) kept.push_back(time.trace);
        return kept;
    };
    EXPECT_EQ(traces(std::nullopt), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(traces(Grade::kFair), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(traces(Grade::kGood), (std::vector<std::size_t>{0, 3}));
    // Counts the fair trace 1 and the poor trace 2, but not trace 3, whose manual pick replaces
    // the poor one.
    EXPECT_EQ(BelowGrade(file, Grade::kGood), 2u);
    const std::string rows = TravelTimeRows(TravelTimes(file, options(Grade::kFair)), {});
    // The cells are source, signal-to-noise ratio and grade; a manual pick leaves the last two
    // empty.
    EXPECT_NE(rows.find(",automatic,23.5,fair,"), std::string::npos) << rows;
    EXPECT_NE(rows.find(",manual,,,"), std::string::npos) << rows;
}

TEST(Report, AFailedWriteGivesTheSystemsReason) {
    // On Linux this device opens normally but refuses writes for lack of space.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    RowWriter writer(ReportFormat::kJsonLines, full);
    writer.Write(FormatRows(ReportFormat::kJsonLines, SampleRun()[0]));
    // The text may wait in the stream's buffer until it is flushed, so the error is read only
    // after Finish.
    writer.Finish();
    EXPECT_EQ(writer.error(), "No space left on device");
    std::fclose(full);
}

}  // namespace
}  // namespace calfirst_picking
