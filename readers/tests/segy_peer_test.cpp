// SEG-Y and Seismic Unix files from segyio's test data (tests/fixtures/
// segyio, whose README tells how they were made), their little-endian
// copies and the twins they are compared with (write_segy.py --peer).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calfirst_readers.h"
#include "segy_files.h"

namespace calfirst_readers {
namespace {

using calfirst_readers_testing::SegyFiles;

std::vector<Trace> Fixture(const std::string& name) {
    return ReadWaveformFile(CALFIRST_FIXTURE_DIR "/segyio/" + name, {});
}

std::vector<Trace> Copy(const std::string& name) { return ReadWaveformFile(SegyFiles::Peer() / name, {}); }

void ExpectShape(const std::vector<Trace>& traces, std::size_t count, std::size_t samples, const std::string& name) {
    ASSERT_EQ(traces.size(), count) << name;
    for (const Trace& trace : traces) {
        EXPECT_EQ(trace.error, "") << name;
        EXPECT_EQ(trace.samples.size(), samples) << name;
    }
}

// segyio's small and tiny files: sample i of the trace at inline il and
// crossline xl is il + xl / 100 + i / 1e5, rounded in single precision.
void ExpectInlinesAndCrosslines(const std::vector<Trace>& traces, int crosslines, const std::string& name) {
    for (std::size_t t = 0; t < traces.size(); ++t) {
        const double il = 1 + static_cast<double>(t / crosslines), xl = 20 + static_cast<double>(t % crosslines);
        for (std::size_t i = 0; i < traces[t].samples.size(); ++i) {
            EXPECT_NEAR(traces[t].samples[i], il + xl / 100 + static_cast<double>(i) / 1e5, 2e-6)
                << name << " trace " << t << " sample " << i;
        }
    }
}

TEST(SegyPeerFiles, SeismicUnixIs25TracesOf50Samples) {
    for (const auto& [name, traces] : {std::pair{std::string("small.su"), Fixture("small.su")},
                                       std::pair{std::string("small-lsb.su"), Copy("small-lsb.su")}}) {
        ExpectShape(traces, 25, 50, name);
        ExpectInlinesAndCrosslines(traces, 5, name);
        EXPECT_FALSE(traces[0].sampleInterval.has_value()) << name;
    }
}

// Three records, the third the one that starts with ((  seg: endTEXt  )),
// then segyio's tiny file: 3 inlines by 2 crosslines of 4 samples. (segyio
// 1.8 itself takes the traces to start 3,200 bytes before the binary
// header's end, at byte 400, and counts 56 of them.)
TEST(SegyPeerFiles, StanzasOfAnOpenNumberEndWithTheirEndText) {
    for (const auto& [name, traces] :
         {std::pair{std::string("stanzas-unknown-count.sgy"), Fixture("stanzas-unknown-count.sgy")},
          std::pair{std::string("stanzas-unknown-count-lsb.sgy"), Copy("stanzas-unknown-count-lsb.sgy")}}) {
        ExpectShape(traces, 6, 4, name);
        ExpectInlinesAndCrosslines(traces, 2, name);
        EXPECT_EQ(*traces[0].sampleInterval, 1e-3) << name;
    }
}

TEST(SegyPeerFiles, TraceHeaderExtensionsGiveTheSamplesOfTheirStandardTwin) {
    for (const std::string suffix : {"", "-lsb"}) {
        const std::vector<Trace> extended = suffix.empty() ? Fixture("trace-header-extensions.sgy")
                                                           : Copy("trace-header-extensions" + suffix + ".sgy");
        const std::vector<Trace> standard = Copy("trace-header-extensions-standard" + suffix + ".sgy");
        ExpectShape(extended, 2, 4, suffix);
        ASSERT_EQ(standard.size(), 2u);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(extended[t].samples, standard[t].samples) << suffix;
            EXPECT_EQ(extended[t].sampleInterval, standard[t].sampleInterval) << suffix;
            EXPECT_EQ(extended[t].delay, standard[t].delay) << suffix;
            EXPECT_EQ(extended[t].headers, standard[t].headers) << suffix;
        }
        ExpectInlinesAndCrosslines(extended, 2, suffix);
    }
}

// F3 in the formats of revision 2: the same traces as in IBM float, the
// signed formats as they are, the unsigned ones as two's complement cast to
// the format's width, as segyio's conversion wrote them.
TEST(SegyPeerFiles, FormatsOfRevisionTwoAre414TracesOf75SamplesOfFormatOne) {
    const std::vector<Trace> ibm = Copy("Format1msb.sgy");
    ExpectShape(ibm, 414, 75, "Format1msb.sgy");
    EXPECT_EQ(Copy("Format1lsb.sgy")[413].samples, ibm[413].samples);
    const std::vector<std::pair<int, int>> formats = {{6, 0},   {7, 0},   {9, 0},   {10, 32},
                                                      {11, 16}, {12, 64}, {15, 24}, {16, 8}};
    for (const auto& [format, unsignedBits] : formats) {
        for (const std::string order : {"msb", "lsb"}) {
            const std::string name = "Format" + std::to_string(format) + order + ".sgy";
            const std::vector<Trace> traces = order == "msb" ? Fixture(name) : Copy(name);
            ExpectShape(traces, 414, 75, name);
            std::size_t differ = 0;
            for (std::size_t t = 0; t < traces.size(); ++t) {
                for (std::size_t i = 0; i < 75; ++i) {
                    double expected = ibm[t].samples[i];
                    if (unsignedBits > 0) {
                        const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(expected));
                        const std::uint64_t mask = unsignedBits == 64 ? ~std::uint64_t{0}
                                                                      : (std::uint64_t{1} << unsignedBits) - 1;
                        expected = static_cast<double>(bits & mask);
                    }
                    differ += traces[t].samples[i] != expected ? 1 : 0;
                }
                EXPECT_EQ(traces[t].sampleInterval, ibm[t].sampleInterval);
            }
            EXPECT_EQ(differ, 0u) << name;
            // Every trace header says 462 samples, the binary header 75: 75 fit the file.
            ASSERT_EQ(traces[0].warnings.size(), 1u) << name;
            EXPECT_EQ(traces[0].warnings[0].code, "sample-count");
            EXPECT_NE(traces[0].warnings[0].message.find("; 75 are read: traces of 75 samples fill the file"),
                      std::string::npos)
                << traces[0].warnings[0].message;
        }
    }
}

}  // namespace
}  // namespace calfirst_readers
