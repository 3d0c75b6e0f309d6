// The survey geometry: travel-time exports, --geometry, the profile along depth or offset.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli_run.h"
#include "segy_files.h"
#include "picking/number_text.h"
#include "picking/plots/profile_plot.h"
#include "picking/rows/travel_times.h"

namespace calfirst_cli_testing {
namespace {

const std::string kSurvey = kSamples + "/crosshole_survey";

// A file in the unified data format: the sensors, then the s g t rows.
struct Sgt {
    std::vector<std::array<double, 3>> sensors;
    std::vector<std::array<double, 4>> data;  // s, g, t, err
};

Sgt ParseSgt(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    Sgt sgt;
    const auto count = [&](const std::string& what) {
        std::getline(in, line);
        EXPECT_NE(line.find(" # " + what), std::string::npos) << line;
        return std::stoul(line);
    };
    const std::size_t sensors = count("shot/geophone points");
    std::getline(in, line);
    EXPECT_TRUE(line == "#x y" || line == "#x y z") << line;
    const int axes = line == "#x y" ? 2 : 3;
    for (std::size_t k = 0; k < sensors && std::getline(in, line); ++k) {
        std::istringstream cells(line);
        std::array<double, 3> p{};
        for (int a = 0; a < axes; ++a) cells >> p[static_cast<std::size_t>(a)];
        sgt.sensors.push_back(p);
    }
    const std::size_t data = count("measurements");
    std::getline(in, line);
    // The picks' times have their uncertainty; the model's are exact.
    EXPECT_TRUE(line == "#s g t err" || line == "#s g t") << line;
    const bool errors = line == "#s g t err";
    for (std::size_t k = 0; k < data && std::getline(in, line); ++k) {
        std::istringstream cells(line);
        std::array<double, 4> d{};
        cells >> d[0] >> d[1] >> d[2];
        if (errors) {
            cells >> d[3];
            EXPECT_GT(d[3], 0.0) << line;
        }
        sgt.data.push_back(d);
    }
    EXPECT_FALSE(std::getline(in, line)) << "after the data: " << line;
    return sgt;
}

// Shot and geophone positions to time.
std::map<std::pair<std::array<double, 3>, std::array<double, 3>>, double> TimesByPosition(const Sgt& sgt) {
    std::map<std::pair<std::array<double, 3>, std::array<double, 3>>, double> times;
    for (const auto& d : sgt.data) {
        times[{sgt.sensors.at(static_cast<std::size_t>(d[0]) - 1), sgt.sensors.at(static_cast<std::size_t>(d[1]) - 1)}] =
            d[2];
    }
    return times;
}

TEST(SurveyGeometry, JsonLinesRowsCarryTheFilesHeadersAndGeometry) {
    const std::vector<nlohmann::json> seg2 = JsonRows(Calfirst("-q --format jsonl " + kSurvey + "/shots/shot_06m.sg2").out);
    ASSERT_EQ(seg2.size(), 16u);
    EXPECT_EQ(seg2[1]["headers"]["SOURCE_LOCATION"], "0 0 6");
    EXPECT_EQ(seg2[1]["headers"]["RECEIVER_STATION_NUMBER"], "2");
    EXPECT_EQ(seg2[1]["headers"]["UNITS"], "METERS");  // the file's strings too
    EXPECT_EQ(seg2[1]["geometry"], nlohmann::json::parse(R"({"source": {"x": 0.0, "y": 0.0, "z": 6.0},
        "receiver": {"x": 15.0, "y": 0.0, "z": 6.0}, "offset": 15.0})"));
    const std::vector<nlohmann::json> segy =
        JsonRows(Calfirst("-q --format jsonl " + calfirst_readers_testing::SegyFiles::Get() / "crosshole.sgy").out);
    ASSERT_EQ(segy.size(), 16u);
    EXPECT_EQ(segy[1]["headers"]["gelev"], "-600");
    EXPECT_EQ(segy[1]["headers"]["hns"], "1024");
    EXPECT_TRUE(segy[0]["headers"].contains("textual_header"));
    EXPECT_FALSE(segy[1]["headers"].contains("textual_header"));
    EXPECT_EQ(segy[1]["geometry"]["receiver"], seg2[1]["geometry"]["receiver"]);
}

// As pyGIMLi's 2-D tomography reads it: x across the two boreholes, y the
// elevation, negative down them.
TEST(TravelTimes, SgtOfTheCrossholeSurveyMatchesItsModel) {
    const Outcome run = Calfirst("-q --format sgt " + kSurvey + "/shots");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\n#x y\n"), std::string::npos);
    EXPECT_NE(run.out.find("\n#s g t err\n"), std::string::npos);
    const Sgt picked = ParseSgt(run.out);
    const Sgt model = ParseSgt(Slurp(kSurvey + "/model.sgt"));
    // Numbered alike: unique positions in order of x, y and z.
    EXPECT_EQ(picked.sensors, model.sensors);
    std::set<double> boreholes;
    for (const auto& sensor : picked.sensors) {
        boreholes.insert(sensor[0]);
        EXPECT_LT(sensor[1], 0.0);
    }
    EXPECT_EQ(boreholes, (std::set<double>{0.0, 15.0}));
    ASSERT_EQ(picked.data.size(), model.data.size());
    const auto times = TimesByPosition(picked);
    for (const auto& [ray, time] : TimesByPosition(model)) {
        ASSERT_EQ(times.count(ray), 1u);
        // Within a few samples of 20 us: the picks here are 2 to 4.5 samples early.
        EXPECT_NEAR(times.at(ray), time, 5 * 20e-6) << "source y " << ray.first[1] << ", receiver y "
                                                    << ray.second[1];
    }
}

TEST(TravelTimes, TraveltimeRowsUseTheReviewedPicksAndLeaveBadTracesOut) {
    Scratch dir("traveltime_picks");
    const std::string shot = kSurvey + "/shots/shot_14m.sg2";
    std::ofstream(dir / "picks.csv") << "file,trace,onset_index,onset_time,source,status\n"
                                     << shot << ",3,400,,manual,ok\n"
                                     << shot << ",5,,,automatic,bad\n";
    const Outcome run = Calfirst("-q --format traveltime --picks " + (dir / "picks.csv").string() + " " + shot);
    ASSERT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "file,trace,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,travel_time,"
                    "pick_source,snr_db,grade,uncertainty_s,reciprocal_residual_s,zero_time_s,warnings,onset_utc");
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 15u);
    // The manual onset at sample 400: DELAY -0.001 + 400 x 20 us; receiver 3
    // at 10 m; no SNR and no grade for a manual pick, but the uncertainty of a
    // good one at its signal-to-noise ratio. The automatic ones have slot 0's. The manual onset is late by
    // far more than its neighbours' velocities allow, and the row says so.
    EXPECT_EQ(rows[3].rfind(shot + ",3,0,0,14,15,0,10,15.524174696260024,0.007,manual,,,6.42e-05,,,\"velocity-outlier: ", 0),
              0u)
        << rows[3];
    const nlohmann::json slot0 = JsonRows(Calfirst("-q --format jsonl " + shot).out)[2]["slots"][0];
    EXPECT_NE(rows[2].find("," + calfirst_picking::ShortestText(slot0["snrDb"].get<double>()) + "," +
                           slot0["grade"].get<std::string>()),
              std::string::npos);
    for (const std::string& row : rows) EXPECT_EQ(row.find(shot + ",5,"), std::string::npos);
}

// As the review page refuses it: a manual onset past the trace's last
// sample makes the trace an error row, not a pick hours after the shot.
TEST(TravelTimes, AManualOnsetPastTheTraceIsAnErrorRow) {
    Scratch dir("picks_outside");
    const std::string shot = kSurvey + "/shots/shot_14m.sg2";
    std::ofstream(dir / "picks.csv") << "file,trace,onset_index,onset_time,source,status\n"
                                     << shot << ",2,1023,,manual,ok\n"
                                     << shot << ",3,1024,,manual,ok\n"
                                     << shot << ",4,2147483647,,manual,ok\n";
    const Outcome run = Calfirst("-q --format jsonl --picks " + (dir / "picks.csv").string() + " " + shot);
    EXPECT_EQ(run.status, 1);
    const std::vector<nlohmann::json> rows = JsonRows(run.out);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[2]["pick"]["onsetIndex"], 1023);
    EXPECT_EQ(rows[3]["error"], "--picks: the manual onset 1024 lies outside the trace's 1024 samples");
    EXPECT_EQ(rows[4]["error"], "--picks: the manual onset 2147483647 lies outside the trace's 1024 samples");
}

TEST(TravelTimes, TracesWithoutPositionsAreRefusedUnlessAGeometryFileGivesThem) {
    Scratch dir("traveltime_geometry");
    const std::string log = kSamples + "/crosshole_log.sg2";  // receivers, but no source location
    const Outcome refused = Calfirst("-q --format sgt " + log, (dir / "errors").string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(ParseSgt(refused.out).data.size(), 0u);
    EXPECT_NE(Slurp(dir / "errors").find("crosshole_log.sg2: traces 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, "
                                         "15: no travel time without a source and a receiver position (give them "
                                         "with --geometry FILE)"),
              std::string::npos)
        << Slurp(dir / "errors");

    // Rows like the tool's own CSV rows will do, their columns in any order
    // and others ignored; files are named from the geometry file's folder.
    fs::create_directories(dir / "survey");
    fs::copy_file(log, dir / "crosshole_log.sg2");
    std::ofstream geometry(dir / "survey" / "geometry.csv");
    geometry << "trace,file,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,ignored\n";
    for (int t = 0; t < 16; ++t) geometry << t << ",../crosshole_log.sg2,0,0,40,12,0," << 30 + 2 * t << ",x\n";
    geometry << "0,../crosshole_log.sg2,0,0,40,12,0,30,again\n";  // told, and read
    geometry.close();
    const std::string copy = (dir / "crosshole_log.sg2").string();
    const Outcome given = Calfirst("-q --format traveltime --geometry " + (dir / "survey" / "geometry.csv").string() +
                                       " " + copy,
                                   (dir / "errors").string());
    EXPECT_EQ(given.status, 0);
    EXPECT_NE(Slurp(dir / "errors").find("geometry.csv: 1 row gives a trace that a row before gave (the first: line "
                                         "18 gives ../crosshole_log.sg2 trace 0 as line 2 did)"),
              std::string::npos)
        << Slurp(dir / "errors");
    std::istringstream lines(given.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 16u);  // the header and the 15 accepted traces
    // The offset from the positions, as for SEG-2.
    EXPECT_EQ(rows[1].rfind(copy + ",0,0,0,40,12,0,30,15.620499351813308,", 0), 0u) << rows[1];
}

TEST(TravelTimes, AMalformedGeometryFileNamesTheLine) {
    Scratch dir("geometry_errors");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file,source_x\n", "line 1: the header line must name the columns file and trace"},
        {"file,trace,depth\n", "line 1: the header line names none of source_x"},
        {"file,trace,source_x\na.sg2,0\n", "line 2: 3 cells expected, 2 found"},
        {"file,trace,source_x\na.sg2,-1,0\n", "line 2: trace must be a whole number, not '-1'"},
        {"file,trace,source_x\na.sg2,0,east\n", "line 2: source_x must be a number, not 'east'"},
        {"", "empty, not a geometry file"},
    };
    for (const auto& [text, message] : cases) {
        std::ofstream(dir / "geometry.csv") << text;
        const Outcome run = Calfirst("-q --geometry " + (dir / "geometry.csv").string() + " " + kSurvey + "/shots",
                                     (dir / "errors").string());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(Slurp(dir / "errors").find(message), std::string::npos) << Slurp(dir / "errors");
    }
}

TEST(TravelTimes, SegyOfTheSameTracesGivesTheSamePicksAndPositions) {
    const calfirst_readers_testing::SegyFiles& files = calfirst_readers_testing::SegyFiles::Get();
    const Outcome segy = Calfirst("-q --format traveltime " + files / "crosshole.sgy");
    const Outcome seg2 = Calfirst("-q --format traveltime " + kSurvey + "/shots/shot_06m.sg2");
    ASSERT_EQ(segy.status, 0);
    std::istringstream a(segy.out), b(seg2.out);
    std::size_t rows = 0;
    // Everything after the file name but the offset, which SEG-Y gives as a
    // whole number of its own and SEG-2 leaves to the positions.
    const auto cells = [](const std::string& row) {
        std::vector<std::string> kept;
        std::istringstream in(row);
        int column = 0;
        for (std::string cell; std::getline(in, cell, ','); ++column) {
            if (column != 0 && column != 8) kept.push_back(cell);
        }
        return kept;
    };
    for (std::string x, y; std::getline(a, x) && std::getline(b, y); ++rows) {
        EXPECT_EQ(cells(x), cells(y)) << "row " << rows;
    }
    EXPECT_EQ(rows, 17u);
    const auto onsets = [](const std::string& out) {
        std::vector<nlohmann::json> slots;
        for (const nlohmann::json& row : JsonRows(out)) slots.push_back(row["slots"]);
        return slots;
    };
    EXPECT_EQ(onsets(Calfirst("-q --format jsonl " + files / "crosshole.sgy").out),
              onsets(Calfirst("-q --format jsonl " + kSurvey + "/shots/shot_06m.sg2").out));
}

}  // namespace
}  // namespace calfirst_cli_testing

namespace calfirst_picking {
namespace {

TEST(Sgt, SensorsAreUniqueByPositionWithUnknownCoordinatesZero) {
    TravelTime a, b;
    a.geometry.source.x = 5.0;
    a.geometry.receiver = {1.0, -0.0, 2.0};
    a.seconds = 0.5;
    a.uncertainty = 0.01;
    b.geometry.source = {1.0, 0.0, 2.0};  // a's receiver
    b.geometry.receiver = {5.0, std::nullopt, 0.0};  // a's source
    b.seconds = 0.25;
    b.uncertainty = 0.002;
    // In the vertical plane of the two, depth down as negative elevation; or as they are.
    EXPECT_EQ(SgtText({a, b}).text, "2 # shot/geophone points\n#x y\n1 -2\n5 0\n2 # measurements\n#s g t err\n"
                                    "2 1 0.5 0.01\n1 2 0.25 0.002\n");
    EXPECT_FALSE(SensorsAtOnePoint({a, b}));
    EXPECT_FALSE(SensorsAtOnePoint({}));
    EXPECT_EQ(SgtText({a, b}, 3).text, "2 # shot/geophone points\n#x y z\n1 0 2\n5 0 0\n2 # measurements\n"
                                       "#s g t err\n2 1 0.5 0.01\n1 2 0.25 0.002\n");
}

TEST(Sgt, SensorsOutOfOneVerticalPlaneAreWrittenInThreeDimensions) {
    TravelTime a, b;
    a.geometry.source = {0.0, 0.0, 1.0};
    a.geometry.receiver = {10.0, 10.0, 1.0};  // along the diagonal: one plane
    b.geometry.source = {5.0, 5.0, 3.0};
    b.geometry.receiver = {10.0, 10.0, 7.0};
    const SgtOutput diagonal = SgtText({a, b});
    EXPECT_NE(diagonal.text.find("#x y\n0 -1\n7.071067811865475 -3\n"), std::string::npos) << diagonal.text;
    EXPECT_TRUE(diagonal.note.empty());
    b.geometry.source = {5.0, 0.0, 3.0};  // off it
    EXPECT_NE(SgtText({a, b}).text.find("#x y z\n"), std::string::npos);
    EXPECT_TRUE(SgtText({a, b}).note.empty());
    EXPECT_NE(SgtText({a, b}, 2).note.find("do not lie in one vertical plane"), std::string::npos);
}

// Every sensor at one point: written, and told on standard error.
TEST(Sgt, SensorsAllAtOnePointAreTold) {
    TravelTime a;
    a.geometry.source = {5.0, std::nullopt, std::nullopt};
    a.geometry.receiver = {5.0, 0.0, 0.0};
    a.seconds = 0.5;
    const TravelTime b = a;
    EXPECT_EQ(SensorsAtOnePoint({a, b}), "sgt: every shot and geophone of the 2 travel times lies at one point (5 0 0), "
                                         "so they place no ray: are the positions those of the survey?");
}

}  // namespace
}  // namespace calfirst_picking

namespace calfirst_cli_testing {
namespace {

TEST(ProfileAxis, TracesWithoutTheirPlaceAreLeftOutAndTold) {
    Scratch dir("profile_axis");
    const std::string errors = (dir / "errors").string();
    const Outcome run = Calfirst("-q --format csv --profile " + (dir / "depth.png").string() +
                                     " --profile-axis depth " + kSurvey + "/shots " + kSamples + "/hydrophone.wav",
                                 errors);
    EXPECT_EQ(run.status, 0);
    // The one line of the program's own (a sanitizer may add its report).
    const std::string said = Slurp(errors);
    EXPECT_EQ(said.substr(0, said.find('\n') + 1),
              "calfirst: profile: 2 traces without a receiver depth are left out of it\n");
    EXPECT_EQ(said.find("calfirst: ", 1), std::string::npos) << said;
    EXPECT_EQ(Slurp(dir / "depth.png").substr(0, 4), "\x89PNG");
    EXPECT_EQ(Calfirst("--profile-axis sideways " + kSurvey + "/shots", errors).status, 2);
}

}  // namespace
}  // namespace calfirst_cli_testing

namespace calfirst_picking {
namespace {

// The points of the SVG paths stroked in the picks' green.
std::vector<std::pair<double, double>> PickLine(const std::string& svg) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t at = 0; (at = svg.find("stroke:rgb(0%,72", at)) != std::string::npos; ++at) {
        const std::size_t d = svg.find("d=\"", at) + 3;
        std::istringstream path(svg.substr(d, svg.find('"', d) - d));
        for (std::string token; path >> token;) {
            if (token == "M" || token == "L") {
                double x = 0, y = 0;
                path >> x >> y;
                points.emplace_back(x, y);
            }
        }
    }
    return points;
}

TEST(ProfileAxis, EachFilesPicksAreJoinedAlongTheAxis) {
    const calfirst_cli_testing::Scratch dir("profile_order");
    for (const ProfileAxis axis : {ProfileAxis::kOrder, ProfileAxis::kDepth}) {
        ProfileCollector profile(axis);
        // In run order at depths 10, 0 and 5, each picked later the deeper it is.
        for (const double depth : {10.0, 0.0, 5.0}) {
            ProfileTrace trace;
            trace.samples = 100;
            trace.picked = true;
            trace.onsetIndex = static_cast<std::int32_t>(depth * depth * 0.8);
            trace.receiverDepth = depth;
            profile.Add(trace, 0);
        }
        const std::string path = (dir / "profile.svg").string();
        profile.Write(path);
        const std::vector<std::pair<double, double>> line = PickLine(calfirst_cli_testing::Slurp(path));
        ASSERT_GE(line.size(), 3u);
        EXPECT_TRUE(std::is_sorted(line.begin(), line.end())) << "left to right, axis " << static_cast<int>(axis);
        // By depth the shallowest pick is on the left, and the earliest; in
        // run order the first trace, the deepest.
        if (axis == ProfileAxis::kDepth) {
            EXPECT_LT(line.front().second, line.back().second);
        } else {
            EXPECT_GT(line.front().second, line.back().second);
        }
    }
}

}  // namespace
}  // namespace calfirst_picking
