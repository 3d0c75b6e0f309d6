#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calfirst_readers.h"
#include "seg2_builder.h"

namespace calfirst_readers {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string ErrorOf(const std::vector<std::uint8_t>& bytes, const ReadOptions& options = {}) {
    try {
        ReadWaveform(bytes, options);
    } catch (const ReadError& error) {
        return error.what();
    }
    return "no error";
}

std::string ErrorOfFile(const std::string& path) {
    try {
        ReadWaveformFile(path, {});
    } catch (const ReadError& error) {
        return error.what();
    }
    return "no error";
}

TEST(WaveformReader, RecognisesTheFormatByContent) {
    const std::vector<std::uint8_t> seg2 =
        calfirst_readers_testing::Seg2Builder().Build({{1, {7, 8}, {}}, {1, {9}, {}}}, {}).bytes;
    EXPECT_EQ(ReadWaveform(seg2, {}).size(), 2u);
    EXPECT_EQ(ReadWaveform(Bytes("1 2\n3 4\n5 6\n"), {}).size(), 2u);
}

// The SEG-2 id is two printable bytes.
TEST(WaveformReader, BinaryHeadersAreTriedBeforeText) {
    EXPECT_EQ(ErrorOf(Bytes("U:")), "SEG-2, byte 0: file of 2 bytes is shorter than the 32-byte file descriptor");
}

TEST(WaveformReader, TraceErrorsNameTheFormat) {
    calfirst_readers_testing::Seg2File file = calfirst_readers_testing::Seg2Builder().Build({{1, {7, 8}, {}}}, {});
    file.bytes.pop_back();
    const std::vector<Trace> traces = ReadWaveform(file.bytes, {});
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].error.rfind("SEG-2, byte ", 0), 0u) << traces[0].error;
}

// What no format claims is refused after its first bytes: an endless stream
// is not read to its end.
TEST(WaveformReader, EndlessInputIsRefusedAfterItsFirstBytes) {
    std::FILE* zeros = std::fopen("/dev/zero", "rb");
    ASSERT_NE(zeros, nullptr);
    try {
        ReadWaveformStream(zeros, {});
        ADD_FAILURE() << "no error";
    } catch (const ReadError& error) {
        EXPECT_NE(std::string(error.what()).find("not a format calfirst recognises"), std::string::npos);
    }
    std::fclose(zeros);
    EXPECT_NE(std::string(ErrorOfFile("/dev/zero")).find("not a format"), std::string::npos);
}

TEST(WaveformReader, StreamsReadEveryFormat) {
    const std::vector<std::uint8_t> seg2 =
        calfirst_readers_testing::Seg2Builder().Build({{1, {7, 8}, {}}, {1, {9}, {}}}, {}).bytes;
    for (const std::vector<std::uint8_t>& bytes : {seg2, Bytes("1 2\n3 4\n")}) {
        std::FILE* stream = tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::rewind(stream);
        EXPECT_EQ(ReadWaveformStream(stream, {}).size(), 2u);
        std::fclose(stream);
    }
}

TEST(WaveformReader, RawOnlyWhenAskedFor) {
    const std::vector<std::uint8_t> bytes = Bytes("1 2\n3 4\n");  // also valid text
    ReadOptions raw;
    raw.raw = true;
    raw.samplesPerTrace = 2;
    EXPECT_EQ(ReadWaveform(bytes, raw).size(), 2u);
    EXPECT_EQ(ReadWaveform(bytes, {}).front().samples, (std::vector<double>{1, 3}));
}

TEST(WaveformReader, ErrorsNameTheFormat) {
    EXPECT_EQ(ErrorOf({}), "file is empty");
    EXPECT_EQ(ErrorOf(Bytes("1,x\n2,3\n4,y\n")), "text, line 3: column 2: 'y' is not a number");
    EXPECT_EQ(ErrorOf({0x55, 0x3a, 0x01}), "SEG-2, byte 0: file of 3 bytes is shorter than the 32-byte file descriptor");
    ReadOptions raw;
    raw.raw = true;
    EXPECT_EQ(ErrorOf({1, 2, 3}, raw).rfind("raw int16, byte 2: odd byte count", 0), 0u);
    const std::string unknown = ErrorOf({0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
    EXPECT_NE(unknown.find("not a format calfirst recognises"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("raw int16 only when asked for"), std::string::npos);
}

// The refusal names the formats of the one list, in the order they are tried.
TEST(WaveformReader, RefusalNamesTheFormatsOfTheList) {
    const std::string unknown = ErrorOf({0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
    std::size_t at = 0;
    for (const WaveformFormat& format : WaveformFormats()) {
        at = unknown.find(format.name, at);
        EXPECT_NE(at, std::string::npos) << format.name << " in " << unknown;
    }
    EXPECT_NE(unknown.find("(" + WaveformFormatList() + ")"), std::string::npos) << unknown;
    EXPECT_EQ(WaveformFormatList().rfind("SEG-2, miniSEED, SEG-Y, text, sound file, Seismic Unix; raw int16", 0), 0u);
}

TEST(WaveformReader, MissingFileIsAReadError) {
    EXPECT_EQ(ErrorOfFile("/nonexistent/calfirst/input.sg2"), "No such file or directory");
    EXPECT_EQ(ErrorOfFile("/"), "Is a directory");
}

}  // namespace
}  // namespace calfirst_readers
