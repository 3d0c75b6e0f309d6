#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "report.h"

namespace calfirst_tool {
namespace {

std::vector<FileOutcome> SampleRun() {
    FileOutcome good;
    good.path = "log, \"a\".sg2";
    TraceOutcome accepted;
    accepted.input.samples.assign(2048, 0);
    accepted.input.scale = 20;
    accepted.input.sampleInterval = 1e-5;
    accepted.pick.accepted = true;
    accepted.pick.period = 26;
    accepted.pick.slots.push_back({0, 952, 980, 0.1f, 62.75f, 0.01002, 796.8});
    accepted.pick.slots.push_back({2, 1200, 1210, -5.5f, 30.0f, 0.0125, 1666.6});
    TraceOutcome rejected;
    rejected.input.samples.assign(100, 0);
    good.traces = {accepted, rejected};
    FileOutcome bad;
    bad.path = "broken.wav";
    bad.error = "byte 4: bad";
    return {good, bad};
}

TEST(Report, JsonLinesRowsParseAndCarryTheRecord) {
    std::ostringstream out;
    WriteJsonLines(SampleRun(), out);
    std::istringstream lines(out.str());
    std::vector<nlohmann::json> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(rows.size(), 3u);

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
    EXPECT_EQ(first["slots"][0]["peakLevel"].get<float>(), 0.1f);
    EXPECT_EQ(first["slots"][0]["featureWidth"], 62.75);
    EXPECT_EQ(first["slots"][1]["slot"], 2);
    EXPECT_NE(out.str().find("\"peakLevel\":0.1,"), std::string::npos);  // not 0.10000000149

    EXPECT_EQ(rows[1]["accepted"], false);
    EXPECT_TRUE(rows[1]["period"].is_null());
    EXPECT_TRUE(rows[1]["dt"].is_null());
    EXPECT_TRUE(rows[1]["slots"].empty());

    EXPECT_EQ(rows[2], (nlohmann::json{{"file", "broken.wav"}, {"error", "byte 4: bad"}}));
}

// Splits one CSV line, honouring quotes.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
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
    std::ostringstream out;
    WriteCsv(SampleRun(), out);
    std::istringstream lines(out.str());
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(Fields(line));
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string>& header = rows[0];
    EXPECT_EQ(header[0], "file");
    EXPECT_EQ(header.back(), "error");
    for (const auto& row : rows) EXPECT_EQ(row.size(), header.size());
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    EXPECT_EQ(rows[1][0], "log, \"a\".sg2");
    EXPECT_EQ(rows[1][column("accepted")], "true");
    EXPECT_EQ(rows[1][column("onset_index_0")], "952");
    EXPECT_EQ(rows[1][column("peak_level_0")], "0.1");
    EXPECT_EQ(rows[1][column("onset_index_1")], "");
    EXPECT_EQ(rows[1][column("onset_index_2")], "1200");
    EXPECT_EQ(rows[2][column("accepted")], "false");
    EXPECT_EQ(rows[2][column("period")], "");
    EXPECT_EQ(rows[3][column("error")], "byte 4: bad");
}

TEST(Report, TableShowsOnlyTheSlotsReportedAndTheFailure) {
    std::ostringstream out;
    WriteTable(SampleRun(), out);
    const std::string table = out.str();
    EXPECT_NE(table.find("onset[2]"), std::string::npos);
    EXPECT_NE(table.find("freq_Hz"), std::string::npos);
    EXPECT_NE(table.find("rejected"), std::string::npos);
    EXPECT_NE(table.find("error: byte 4: bad"), std::string::npos);
    std::istringstream lines(table);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(header.size(), row.size());  // columns line up
}

}  // namespace
}  // namespace calfirst_tool
