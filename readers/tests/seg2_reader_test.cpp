#include <gtest/gtest.h>

#include <functional>

#include "read_outcome.h"
#include "seg2_builder.h"
#include "seg2_reader.h"

namespace calfirst_readers {
namespace {

using calfirst_readers_testing::Seg2Builder;
using calfirst_readers_testing::Seg2File;
using calfirst_readers_testing::Seg2TraceSpec;

const auto kSeg2 = [](ByteSource& source) { return ReadSeg2(source); };

std::vector<Trace> Read(const std::vector<std::uint8_t>& bytes) { return calfirst_readers_testing::ReadBytes(kSeg2, bytes); }

std::string ErrorOf(const std::vector<std::uint8_t>& bytes) { return calfirst_readers_testing::ErrorsOf(kSeg2, bytes); }

Seg2File TwoTraces(bool bigEndian = false) {
    return Seg2Builder(bigEndian).Build(
        {{1, {1, -2, 32767, -32768}, {"SAMPLE_INTERVAL 0.00025", "DELAY 0.01"}},
         {2, {70000, -5}, {"DESCALING_FACTOR 0.5"}}},
        {"SAMPLE_INTERVAL 0.001", "NOTE file level"});
}

TEST(Seg2Reader, EveryDataFormatInBothByteOrders) {
    const std::vector<double> values = {0, 1.5, -2.25, 1000};
    for (bool bigEndian : {false, true}) {
        for (std::uint8_t format : {1, 2, 4, 5}) {
            std::vector<double> samples = values;
            if (format <= 2) samples = {0, 1, -2, 1000};
            const Seg2File file = Seg2Builder(bigEndian).Build({{format, samples, {}}}, {});
            const std::vector<Trace> traces = Read(file.bytes);
            ASSERT_EQ(traces.size(), 1u);
            EXPECT_EQ(traces[0].samples, samples) << "format " << int(format) << " big-endian " << bigEndian;
        }
    }
}

TEST(Seg2Reader, TraceStringsOverrideFileStrings) {
    for (bool bigEndian : {false, true}) {
        const std::vector<Trace> traces = Read(TwoTraces(bigEndian).bytes);
        ASSERT_EQ(traces.size(), 2u);
        EXPECT_EQ(traces[0].samples, (std::vector<double>{1, -2, 32767, -32768}));
        EXPECT_DOUBLE_EQ(*traces[0].sampleInterval, 0.00025);
        EXPECT_DOUBLE_EQ(traces[0].delay, 0.01);
        EXPECT_DOUBLE_EQ(traces[0].unitsPerSample, 1.0);
        EXPECT_EQ(traces[1].samples, (std::vector<double>{70000, -5}));
        EXPECT_DOUBLE_EQ(*traces[1].sampleInterval, 0.001);  // from the file's strings
        EXPECT_DOUBLE_EQ(traces[1].delay, 0.0);
        EXPECT_DOUBLE_EQ(traces[1].unitsPerSample, 0.5);
    }
}

TEST(Seg2Reader, HeadersAreTheFreeStringsTheTraceWinsOn) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const std::vector<Trace> traces = Read(TwoTraces().bytes);
    EXPECT_EQ(traces[0].headers, (Headers{{"SAMPLE_INTERVAL", "0.00025"}, {"NOTE", "file level"}, {"DELAY", "0.01"}}));
    EXPECT_EQ(traces[1].headers,
              (Headers{{"SAMPLE_INTERVAL", "0.001"}, {"NOTE", "file level"}, {"DESCALING_FACTOR", "0.5"}}));
}

TEST(Seg2Reader, LocationsGiveTheGeometry) {
    const Seg2File file = Seg2Builder().Build(
        {{1, {1}, {"SOURCE_LOCATION 0 0 6", "RECEIVER_LOCATION 15 0 14"}},
         {1, {1}, {"SOURCE_LOCATION 10", "RECEIVER_LOCATION 4"}},
         {1, {1}, {"SOURCE_LOCATION 1 2", "RECEIVER_LOCATION 3 4 5"}},
         {1, {1}, {"RECEIVER_LOCATION 3 x 5"}},
         {1, {1}, {}}},
        {"UNITS FEET"});
    const std::vector<Trace> traces = Read(file.bytes);
    const Geometry& crosshole = traces[0].geometry;
    EXPECT_DOUBLE_EQ(*crosshole.source.z, 6 * 0.3048);
    EXPECT_DOUBLE_EQ(*crosshole.receiver.x, 15 * 0.3048);
    EXPECT_DOUBLE_EQ(*crosshole.offset, 17 * 0.3048);  // the distance, 17 ft
    // Along a line, the receiver's x less the source's.
    EXPECT_DOUBLE_EQ(*traces[1].geometry.offset, -6 * 0.3048);
    EXPECT_FALSE(traces[1].geometry.receiver.y.has_value());
    // Positions with different coordinates give no offset.
    EXPECT_TRUE(traces[2].geometry.source.y.has_value() && !traces[2].geometry.source.z.has_value());
    EXPECT_FALSE(traces[2].geometry.offset.has_value());
    ASSERT_EQ(traces[3].warnings.size(), 1u);
    EXPECT_EQ(traces[3].warnings[0].code, "unreadable-location");
    EXPECT_EQ(traces[3].warnings[0].message.substr(traces[3].warnings[0].message.find(':')),
              ": RECEIVER_LOCATION '3 x 5' is not one to three numbers");
    EXPECT_FALSE(traces[3].geometry.Known());
    EXPECT_FALSE(traces[4].geometry.Known());
}

// Near the largest numbers: the distance where it is a number, else none
// (never an infinite offset, which no geometry file could give back).
TEST(Seg2Reader, OffsetsOfFarPositionsAreFiniteOrNone) {
    const Seg2File file = Seg2Builder().Build(
        {{1, {1}, {"SOURCE_LOCATION 1e200 0", "RECEIVER_LOCATION -1e200 0"}},
         {1, {1}, {"SOURCE_LOCATION -1e308", "RECEIVER_LOCATION 1e308"}},
         {1, {1}, {"SOURCE_LOCATION -1e308 0 0", "RECEIVER_LOCATION 1e308 0 0"}}},
        {});
    const std::vector<Trace> traces = Read(file.bytes);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(*traces[0].geometry.offset, 2e200);
    EXPECT_FALSE(traces[1].geometry.offset.has_value());
    EXPECT_FALSE(traces[2].geometry.offset.has_value());
    EXPECT_EQ(*traces[2].geometry.receiver.x, 1e308);
}

// ACQUISITION_DATE and ACQUISITION_TIME give time zero, taken as UTC; one
// that cannot be read leaves it unknown with a warning.
TEST(Seg2Reader, AcquisitionDateAndTimeGiveTheStart) {
    struct Case {
        std::vector<std::string> strings;
        std::optional<std::int64_t> start;  // microseconds since 1970
        const char* warning;
    };
    const Case cases[] = {
        {{"ACQUISITION_DATE 7/MAR/2018", "ACQUISITION_TIME 3:12:45"}, 1520392365000000, ""},
        {{"ACQUISITION_DATE 14/03/2024", "ACQUISITION_TIME 10:31:07.25"}, 1710412267250000, ""},
        {{"ACQUISITION_DATE 14/march/2024", "ACQUISITION_TIME 10:31"}, 1710412260000000, ""},
        {{"ACQUISITION_DATE 29/FEB/2024", "ACQUISITION_TIME 23:59:59.9999999"}, 1709251199999999, ""},
        {{"ACQUISITION_DATE 14/03/2024"}, std::nullopt, ""},
        {{"ACQUISITION_DATE 2024-03-14", "ACQUISITION_TIME 10:31:07"}, std::nullopt,
         "ACQUISITION_DATE '2024-03-14' is not a date (day/month/year); the start time is unknown"},
        {{"ACQUISITION_DATE 14/03/24", "ACQUISITION_TIME 10:31:07"}, std::nullopt,
         "ACQUISITION_DATE '14/03/24' is not a date (day/month/year); the start time is unknown"},
        {{"ACQUISITION_DATE 14/03/2024", "ACQUISITION_TIME 10h31"}, std::nullopt,
         "ACQUISITION_TIME '10h31' is not a time of day (hours:minutes:seconds); the start time is unknown"},
        {{"ACQUISITION_DATE 29/FEB/2023", "ACQUISITION_TIME 25:00:00"}, std::nullopt,
         "ACQUISITION_DATE '29/FEB/2023' and ACQUISITION_TIME '25:00:00' are no time of the calendar; the start "
         "time is unknown"},
    };
    for (const Case& c : cases) {
        const std::vector<Trace> traces = Read(Seg2Builder().Build({{1, {1, 2}, {}}}, c.strings).bytes);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].startTime, c.start) << c.strings[0];
        const std::string warning = traces[0].warnings.empty() ? "" : traces[0].warnings[0].message;
        EXPECT_EQ(warning.substr(warning.empty() ? 0 : warning.find(": ") + 2), c.warning) << c.strings[0];
    }
    // The real shot: "7/MAR/2018", "3:12:45", as its name says.
    const std::vector<Trace> shot = ReadWaveformFile(std::string(CALFIRST_FIXTURE_DIR) + "/20180307_031245000.0.seg2", {});
    EXPECT_EQ(shot[0].startTime, 1520392365000000);
}

TEST(Seg2Reader, NoSampleIntervalLeavesItUnknown) {
    const Seg2File file = Seg2Builder().Build({{1, {1, 2}, {"CHANNEL_NUMBER 1"}}}, {});
    EXPECT_FALSE(Read(file.bytes)[0].sampleInterval.has_value());
}

TEST(Seg2Reader, MalformedFilesNameTheByte) {
    const Seg2File good = TwoTraces();
    const std::size_t trace0 = good.traceOffsets[0];
    const std::size_t trace1 = good.traceOffsets[1];
    Seg2Builder builder;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string message;
    };
    const Case cases[] = {
        {"shorter than the descriptor", [](auto& b) { b.resize(20); }, "byte 0: file of 20 bytes"},
        {"bad block id", [](auto& b) { b[0] = 0x12; }, "byte 0: file descriptor block id 0x3a12"},
        {"no traces", [&](auto& b) { builder.PutAt(b, 6, 0, 2); }, "byte 6: the file holds no traces"},
        {"pointer block too small", [&](auto& b) { builder.PutAt(b, 4, 4, 2); }, "byte 4: trace pointer sub-block of 4"},
        {"pointer block past the end", [&](auto& b) { builder.PutAt(b, 4, 60000, 2); }, "runs past the end"},
        {"pointer past the end", [&](auto& b) { builder.PutAt(b, 36, 999999, 4); },
         "byte 36: trace 1 pointer 999999 is past the end"},
        {"pointer into the descriptor", [&](auto& b) { builder.PutAt(b, 32, 8, 4); },
         "byte 32: trace 0 pointer 8 points into the file descriptor"},
        {"bad trace block id", [&](auto& b) { b[trace1] = 0x00; }, "trace 1 descriptor block id 0x4400"},
        {"unknown format", [&](auto& b) { b[trace0 + 12] = 9; },
         "byte " + std::to_string(trace0 + 12) + ": trace 0: data format code 9 is not one this reader decodes"},
        {"sample count past the end", [&](auto& b) { builder.PutAt(b, trace1 + 8, 0xFFFFFFFFu, 4); },
         "trace 1: 4294967295 samples need 17179869180 bytes, past the end of the file"},
        {"sample count into the next trace", [&](auto& b) { builder.PutAt(b, trace0 + 8, 100, 4); },
         "byte 36: trace 1 (bytes " + std::to_string(trace1) + " to " + std::to_string(trace1 + 68) +
             ") overlaps trace 0 (bytes " + std::to_string(trace0)},
        {"descriptor size below 32", [&](auto& b) { builder.PutAt(b, trace0 + 2, 8, 2); },
         "descriptor size 8 is below 32"},
        {"string past its block", [&](auto& b) { builder.PutAt(b, trace0 + 32, 500, 2); },
         "free-form string of 500 bytes does not fit"},
        {"string length 1", [&](auto& b) { builder.PutAt(b, trace0 + 32, 1, 2); }, "free-form string of 1 bytes"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good.bytes;
        c.damage(bytes);
        EXPECT_NE(ErrorOf(bytes).find(c.message), std::string::npos) << c.name << ": " << ErrorOf(bytes);
    }
}

TEST(Seg2Reader, TracesThatShareBytesAreRefusedAtTheirPointer) {
    Seg2Builder builder;
    const Seg2File file = builder.Build({{1, std::vector<double>(200, 1.0), {}}, {1, {1}, {}}, {1, {1}, {}}}, {});
    const std::string first = std::to_string(file.traceOffsets[0]);
    const std::string firstEnd = std::to_string(file.traceOffsets[0] + 32 + 4 + 400);
    std::vector<std::uint8_t> same = file.bytes;  // trace 1 points at trace 0's block
    builder.PutAt(same, 36, file.traceOffsets[0], 4);
    EXPECT_EQ(ErrorOf(same), "byte 36: trace 1 (bytes " + first + " to " + firstEnd + ") overlaps trace 0 (bytes " +
                                 first + " to " + firstEnd + ")");
    std::vector<std::uint8_t> inside = file.bytes;  // trace 2 points into trace 0's data
    builder.PutAt(inside, 40, file.traceOffsets[0] + 100, 4);
    inside[file.traceOffsets[0] + 100] = 0x22;
    inside[file.traceOffsets[0] + 101] = 0x44;
    inside[file.traceOffsets[0] + 102] = 32;
    EXPECT_NE(ErrorOf(inside).find("byte 40: trace 2 (bytes " + std::to_string(file.traceOffsets[0] + 100)),
              std::string::npos)
        << ErrorOf(inside);
}

TEST(Seg2Reader, TracesCutOffByTheEndOfTheFileAreErrorsAndTheRestIsRead) {
    const Seg2File file = Seg2Builder().Build({{1, {1, 2, 3}, {}}, {1, {4, 5, 6}, {}}, {1, {7, 8, 9}, {}}}, {});
    const std::size_t cut = file.traceOffsets[1] + 32 + 4 + 3;  // in trace 1's data
    const std::vector<std::uint8_t> bytes(file.bytes.begin(), file.bytes.begin() + static_cast<long>(cut));
    const std::vector<Trace> traces = Read(bytes);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0].samples, (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(traces[0].error.empty());
    EXPECT_TRUE(traces[1].samples.empty());
    EXPECT_EQ(traces[1].error, "byte " + std::to_string(file.traceOffsets[1] + 36) +
                                   ": trace 1: 3 samples need 6 bytes, past the end of the file (" +
                                   std::to_string(cut) + " bytes)");
    EXPECT_EQ(traces[2].error, "byte 40: trace 2 pointer " + std::to_string(file.traceOffsets[2]) +
                                   " is past the end of the file (" + std::to_string(cut) + " bytes)");
    // The same from a stream, whose size is not known before its end.
    std::FILE* stream = tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    ByteSource source = ByteSource::OfStream(stream);
    const std::vector<Trace> streamed = ReadSeg2(source);
    std::fclose(stream);
    ASSERT_EQ(streamed.size(), 3u);
    EXPECT_EQ(streamed[0].samples, traces[0].samples);
    EXPECT_EQ(streamed[1].error, traces[1].error);
    EXPECT_EQ(streamed[2].error, traces[2].error);
}

TEST(Seg2Reader, BadKeywordValues) {
    const auto error = [](const std::string& text) {
        return ErrorOf(Seg2Builder().Build({{1, {1}, {text}}}, {}).bytes);
    };
    EXPECT_NE(error("SAMPLE_INTERVAL fast").find("SAMPLE_INTERVAL 'fast' is not a number"), std::string::npos);
    EXPECT_NE(error("SAMPLE_INTERVAL -1").find("is not positive"), std::string::npos);
    EXPECT_NE(error("DESCALING_FACTOR 0").find("DESCALING_FACTOR is 0"), std::string::npos);
    EXPECT_NE(error("DELAY").find("DELAY '' is not a number"), std::string::npos);
}

// Cut at every length and with bytes overwritten everywhere, the reader
// either reads or refuses; under the sanitizers this also shows it never
// reads outside the buffer.
TEST(Seg2Reader, AnyDamageReadsOrRefuses) {
    const std::vector<std::uint8_t> good = TwoTraces(true).bytes;
    for (std::size_t length = 0; length <= good.size(); ++length) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
        ErrorOf(cut);
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t value : {0x00, 0x01, 0x7f, 0xff}) {
            std::vector<std::uint8_t> bytes = good;
            bytes[at] = value;
            ErrorOf(bytes);
        }
    }
}

}  // namespace
}  // namespace calfirst_readers
