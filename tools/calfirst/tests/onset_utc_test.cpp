// The onsets on the clock: onset_utc, the file's time zero plus the onset
// time, in CSV, JSON Lines and the travel times, for each format that gives
// a start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_run.h"
#include "segy_files.h"

namespace calfirst_cli_testing {
namespace {

// Microseconds since 1970 of "YYYY-MM-DDTHH:MM:SS[.ffffff]", by the C
// library's calendar.
std::int64_t Microseconds(const std::string& iso) {
    std::tm t{};
    int micro = 0;
    const int fields = std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                                   &t.tm_hour, &t.tm_min, &t.tm_sec, &micro);
    EXPECT_GE(fields, 6) << iso;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&t)) * 1000000 + micro;
}

std::string Iso(std::int64_t microseconds) {
    const std::time_t seconds = static_cast<std::time_t>(std::floor(static_cast<double>(microseconds) / 1e6));
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
    std::snprintf(text + length, sizeof text - length, ".%06lldZ",
                  static_cast<long long>(microseconds - static_cast<std::int64_t>(seconds) * 1000000));
    return text;
}

// Each picked row's onsetUtc is its start plus slot 0's onset time; rows
// with no accepted pick have none. Returns how many rows carry one.
std::size_t CheckOnsets(const std::string& input, const std::function<std::string(const nlohmann::json&)>& start) {
    std::size_t given = 0;
    for (const nlohmann::json& row : JsonRows(Calfirst("-q --format jsonl " + input).out)) {
        if (!row["accepted"].get<bool>() || row["slots"].empty()) {
            EXPECT_TRUE(row["onsetUtc"].is_null()) << input << " trace " << row["trace"];
            continue;
        }
        const double onset = row["slots"][0]["onsetTime"].get<double>();
        EXPECT_EQ(row["onsetUtc"], Iso(Microseconds(start(row)) + std::llround(onset * 1e6)))
            << input << " trace " << row["trace"];
        ++given;
    }
    return given;
}

TEST(OnsetUtc, IsTheFilesStartPlusTheOnsetForEachFormatThatGivesOne) {
    // miniSEED: each trace's first record.
    EXPECT_GT(CheckOnsets(CALFIRST_FIXTURE_DIR "/fullseed.mseed",
                          [](const nlohmann::json& row) { return row["headers"]["start_time"].get<std::string>(); }),
              0u);
    // SEG-2: ACQUISITION_DATE 14/MAR/2024, ACQUISITION_TIME 10:31:07.
    EXPECT_GT(CheckOnsets(kSamples + "/crosshole_log.sg2", [](const nlohmann::json&) { return "2024-03-14T10:31:07"; }),
              0u);
    // SEG-Y: the trace headers' time, set here to 2024 day 74 10:31:07 UTC (time basis 4).
    Scratch dir("onset_utc");
    std::vector<std::uint8_t> segy = calfirst_readers_testing::SegyFiles::Get().Bytes("crosshole.sgy");
    const std::size_t traceBytes = 240 + 2 * 1024;  // int16 samples
    ASSERT_EQ((segy.size() - 3600) % traceBytes, 0u);
    for (std::size_t at = 3600; at < segy.size(); at += traceBytes) {
        for (const auto& [offset, value] : {std::pair{156, 2024}, {158, 74}, {160, 10}, {162, 31}, {164, 7}, {166, 4}}) {
            segy[at + offset] = static_cast<std::uint8_t>(value >> 8);
            segy[at + offset + 1] = static_cast<std::uint8_t>(value);
        }
    }
    const std::string timed = (dir / "timed.sgy").string();
    std::ofstream(timed, std::ios::binary).write(reinterpret_cast<const char*>(segy.data()),
                                                 static_cast<std::streamsize>(segy.size()));
    EXPECT_GT(CheckOnsets(timed, [](const nlohmann::json&) { return "2024-03-14T10:31:07"; }), 0u);
    // The same in CSV and in the travel times, one rule.
    std::map<std::string, std::string> byTrace;
    for (const nlohmann::json& row : JsonRows(Calfirst("-q --format jsonl " + timed).out)) {
        if (!row["onsetUtc"].is_null()) byTrace[std::to_string(row["trace"].get<int>())] = row["onsetUtc"];
    }
    for (const char* format : {"csv", "traveltime"}) {
        std::istringstream lines(Calfirst(std::string("-q --format ") + format + " " + timed).out);
        std::string header, line;
        std::getline(lines, header);
        std::size_t rows = 0;
        for (; std::getline(lines, line); ++rows) {
            const std::string trace = line.substr(line.find(',') + 1, line.find(',', line.find(',') + 1) - line.find(',') - 1);
            const std::string last = "," + byTrace[trace];  // the last column of both
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), last.size())), last) << format << ": " << line;
        }
        EXPECT_EQ(rows, 16u) << format;
    }
    // No start in the file, none on the clock: text gives none.
    for (const nlohmann::json& row : JsonRows(Calfirst("-q --format jsonl " + kSamples + "/borehole_traces.csv").out)) {
        EXPECT_TRUE(row["onsetUtc"].is_null());
    }
}

// With --picks the onset on the clock is the reviewed pick's, as the
// travel time is.
TEST(OnsetUtc, FollowsTheReviewedPick) {
    Scratch dir("onset_utc_picks");
    const std::string log = kSamples + "/crosshole_log.sg2";
    std::ofstream(dir / "picks.csv") << "file,trace,onset_index,onset_time,source,status\n" << log << ",2,1000,,manual,ok\n";
    const std::vector<nlohmann::json> rows =
        JsonRows(Calfirst("-q --format jsonl --picks " + (dir / "picks.csv").string() + " " + log).out);
    ASSERT_GT(rows.size(), 2u);
    // DELAY 0.0005 s and 1000 samples of 10 us after 10:31:07.
    EXPECT_EQ(rows[2]["onsetUtc"], "2024-03-14T10:31:07.010500Z");
}

}  // namespace
}  // namespace calfirst_cli_testing
