// ReadOptions::int16: integer samples that are all int16 values come as
// int16Samples, each the value the doubles give; the others as doubles,
// whatever the format.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calfirst_readers.h"
#include "seg2_builder.h"
#include "segy_files.h"

namespace calfirst_readers {
namespace {

using calfirst_readers_testing::Seg2Builder;
using calfirst_readers_testing::SegyFiles;

// How many traces came as int16; every trace the same as without the
// option, its samples or their int16 values.
std::size_t Int16Traces(const std::vector<Trace>& doubles, const std::vector<Trace>& int16, const std::string& name) {
    std::size_t count = 0;
    EXPECT_EQ(doubles.size(), int16.size()) << name;
    for (std::size_t t = 0; t < doubles.size() && t < int16.size(); ++t) {
        EXPECT_TRUE(doubles[t].int16Samples.empty()) << name;
        if (int16[t].int16Samples.empty()) {
            EXPECT_EQ(int16[t].samples, doubles[t].samples) << name << " trace " << t;
            continue;
        }
        ++count;
        EXPECT_TRUE(int16[t].samples.empty()) << name;
        const std::vector<double> values(int16[t].int16Samples.begin(), int16[t].int16Samples.end());
        EXPECT_EQ(values, doubles[t].samples) << name << " trace " << t;
        EXPECT_EQ(int16[t].error, doubles[t].error) << name;
    }
    return count;
}

ReadOptions Int16Options(ReadOptions options = {}) {
    options.int16 = true;
    return options;
}

TEST(Int16Samples, IntegerFormatsComeAsInt16WhereTheyFit) {
    for (bool bigEndian : {false, true}) {
        // int16, int32 in and out of range, 20-bit and IEEE floats.
        const std::vector<std::uint8_t> bytes = Seg2Builder(bigEndian)
                                                    .Build({{1, {1, -2, 32767, -32768}, {}},
                                                            {2, {7, -32768, 32767}, {}},
                                                            {2, {7, 32768}, {}},
                                                            {4, {1, 2}, {}},
                                                            {5, {1, 2.5}, {}}},
                                                           {})
                                                    .bytes;
        const std::vector<Trace> int16 = ReadWaveform(bytes, Int16Options());
        EXPECT_EQ(Int16Traces(ReadWaveform(bytes, {}), int16, "SEG-2"), 2u);
        EXPECT_FALSE(int16[0].int16Samples.empty());
        EXPECT_FALSE(int16[1].int16Samples.empty());
    }
    ReadOptions raw;
    raw.raw = true;
    raw.samplesPerTrace = 3;
    const std::vector<std::uint8_t> shorts = {1, 0, 0xff, 0xff, 0, 0x80, 4, 0};
    EXPECT_EQ(Int16Traces(ReadWaveform(shorts, raw), ReadWaveform(shorts, Int16Options(raw)), "raw"), 2u);
}

TEST(Int16Samples, EveryFixtureReadsTheSameWithTheOption) {
    std::vector<std::string> paths;
    for (const char* folder : {CALFIRST_FIXTURE_DIR, CALFIRST_FIXTURE_DIR "/segyio"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file()) paths.push_back(entry.path().string());
        }
    }
    for (const char* name : {"format2_big.sgy", "format3_little.sgy", "format8_big.sgy", "format11_big.sgy",
                             "format7_big.sgy", "format5_big.sgy", "crosshole.sgy"}) {
        paths.push_back(SegyFiles::Get() / name);
        EXPECT_TRUE(std::filesystem::exists(paths.back())) << paths.back();
    }
    std::size_t int16 = 0;
    for (const std::string& path : paths) {
        try {
            int16 += Int16Traces(ReadWaveformFile(path, {}), ReadWaveformFile(path, Int16Options()), path);
        } catch (const ReadError&) {
            // A file no format reads fails alike with the option.
            EXPECT_THROW(ReadWaveformFile(path, Int16Options()), ReadError) << path;
        }
    }
    // miniSEED's Steim records, SEG-2 int16 and SEG-Y's integer formats.
    EXPECT_GT(int16, 10u);
}

}  // namespace
}  // namespace calfirst_readers
