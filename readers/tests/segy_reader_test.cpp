#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "calfirst_readers.h"
#include "segy_files.h"
#include "segy_reader.h"
#include "segy_samples.h"

namespace calfirst_readers {
namespace {

using calfirst_readers_testing::SegyFiles;
using calfirst_readers_testing::SegySample;

const SegyFiles& Files() { return SegyFiles::Get(); }

std::string Header(const Trace& trace, const std::string& name) {
    for (const auto& [key, value] : trace.headers) {
        if (key == name) return value;
    }
    return "(none)";
}

std::string ErrorOf(const std::vector<std::uint8_t>& bytes) {
    try {
        std::string errors;
        for (const Trace& trace : ReadWaveform(bytes, {})) errors += trace.error;
        return errors.empty() ? "no error" : errors;
    } catch (const ReadError& error) {
        return error.what();
    }
}

std::vector<std::size_t> Counts(const std::vector<Trace>& traces) {
    std::vector<std::size_t> counts;
    for (const Trace& t : traces) counts.push_back(t.samples.size());
    return counts;
}

std::string Warnings(const Trace& trace) {
    std::string text;
    for (const Warning& w : trace.warnings) text += w.code + ": " + w.message + "\n";
    return text;
}

// Big-endian 16-bit field at a byte offset from 0.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

TEST(SegyReader, EveryFormatInBothByteOrdersReadsBackWhatSegyioWrote) {
    for (int format : {1, 2, 3, 5, 8}) {
        for (const std::string order : {"big", "little"}) {
            const std::string name = "format" + std::to_string(format) + "_" + order + ".sgy";
            const std::vector<Trace> traces = ReadWaveformFile(Files() / name, {});
            ASSERT_EQ(traces.size(), 3u) << name;
            for (int t = 0; t < 3; ++t) {
                std::vector<double> expected;
                for (int i = 0; i < 64; ++i) expected.push_back(SegySample(t, i, format));
                EXPECT_EQ(traces[t].samples, expected) << name << " trace " << t;
                EXPECT_TRUE(traces[t].error.empty()) << traces[t].error;
                // Traces 0 and 2 give their own interval, trace 1 takes the binary header's.
                EXPECT_DOUBLE_EQ(*traces[t].sampleInterval, t == 1 ? 500e-6 : 250e-6) << name;
                EXPECT_DOUBLE_EQ(traces[t].delay, 0.004) << name;
            }
            if (format == 3 && order == "little") {
                // The file itself is right: sample 0 (-32) first, its low byte first.
                const std::vector<std::uint8_t> bytes = Files().Bytes(name);
                EXPECT_EQ(bytes[3840], 0xe0);
                EXPECT_EQ(bytes[3841], 0xff);
            }
            // Bytes in memory go the same way, through a copy that segyio can open.
            EXPECT_EQ(ReadWaveform(Files().Bytes(name), {})[2].samples, traces[2].samples) << name;
        }
    }
}

// The formats segyio 1.8 does not know hold format2's samples, which segyio
// converts, plus 128 in the unsigned ones: both paths give the same numbers.
TEST(SegyReader, FormatsOfRevisionTwoReadTheSamplesSegyioReadsInInt32) {
    for (const std::string order : {"big", "little"}) {
        const std::vector<Trace> int32 = ReadWaveformFile(Files() / ("format2_" + order + ".sgy"), {});
        for (int format : {6, 7, 9, 10, 11, 12, 15, 16}) {
            const std::string name = "format" + std::to_string(format) + "_" + order + ".sgy";
            const std::vector<Trace> traces = ReadWaveformFile(Files() / name, {});
            ASSERT_EQ(Counts(traces), Counts(int32)) << name;
            const double offset = format >= 10 ? 128 : 0;
            for (int t = 0; t < 3; ++t) {
                std::vector<double> expected = int32[t].samples;
                for (double& v : expected) v += offset;
                EXPECT_EQ(traces[t].samples, expected) << name << " trace " << t;
                EXPECT_EQ(traces[t].sampleInterval, int32[t].sampleInterval) << name;
                EXPECT_EQ(traces[t].geometry.offset, int32[t].geometry.offset) << name;
            }
            EXPECT_EQ(Header(traces[0], "format"), std::to_string(format));
        }
    }
}

// The decoding of the formats of revision 2 at their edges, from the bytes
// of one sample in either byte order.
TEST(SegyReader, FormatsOfRevisionTwoDecodeTheirWholeRange) {
    struct Case {
        int format;
        std::vector<std::uint8_t> bigEndian;
        double value;
    };
    const std::vector<Case> cases = {
        {6, {0xbf, 0xe0, 0, 0, 0, 0, 0, 0}, -0.5},
        {6, {0x7f, 0xf0, 0, 0, 0, 0, 0, 0}, HUGE_VAL},
        {7, {0x80, 0x00, 0x00}, -8388608},
        {7, {0xff, 0xff, 0xff}, -1},
        {7, {0x7f, 0xff, 0xff}, 8388607},
        {9, {0x80, 0, 0, 0, 0, 0, 0, 0}, -9223372036854775808.0},
        {9, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}, -2},
        {10, {0xff, 0xff, 0xff, 0xff}, 4294967295.0},
        {11, {0xff, 0xff}, 65535},
        {12, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 18446744073709551616.0},
        {15, {0xff, 0xff, 0xfe}, 16777214},
        {16, {0xff}, 255},
    };
    for (const Case& c : cases) {
        for (bool little : {false, true}) {
            // Two samples: the second shows that each is reordered in its own width.
            std::vector<std::uint8_t> raw = c.bigEndian;
            raw.insert(raw.end(), c.bigEndian.begin(), c.bigEndian.end());
            if (little) {
                std::reverse(raw.begin(), raw.begin() + c.bigEndian.size());
                std::reverse(raw.begin() + c.bigEndian.size(), raw.end());
            }
            std::vector<double> samples;
            DecodeSegySamples(c.format, little, raw, 2, samples);
            EXPECT_EQ(samples, (std::vector<double>{c.value, c.value})) << c.format << (little ? " little" : " big");
        }
        EXPECT_EQ(SegySampleWidth(c.format), c.bigEndian.size());
    }
}

TEST(SegyReader, GeometryComesFromTheScaledCoordinatesAndElevations) {
    for (const std::string name : {"format3_big.sgy", "format3_little.sgy", "format1_big.sgy"}) {
        const std::vector<Trace> traces = ReadWaveformFile(Files() / name, {});
        for (int t = 0; t < 3; ++t) {
            const Geometry& g = traces[t].geometry;
            // sx 12345 + 100 t, sy -250, gx 50000, gy 0 with scalco -100; gelev -305, selev 12,
            // sdepth 55 with scalel -10.
            EXPECT_DOUBLE_EQ(*g.source.x, 123.45 + t) << name;
            EXPECT_DOUBLE_EQ(*g.source.y, -2.5);
            EXPECT_DOUBLE_EQ(*g.source.z, 5.5 - 1.2);
            EXPECT_DOUBLE_EQ(*g.receiver.x, 500.0);
            EXPECT_DOUBLE_EQ(*g.receiver.y, 0.0);
            EXPECT_DOUBLE_EQ(*g.receiver.z, 30.5);
            EXPECT_DOUBLE_EQ(*g.offset, 1000.0 + 10 * t);
        }
    }
}

TEST(SegyReader, HeadersKeepTheFieldsThatAreSetAndTheTextOnce) {
    const std::vector<Trace> big = ReadWaveformFile(Files() / "format3_big.sgy", {});
    const std::map<std::string, std::string> expected = {
        {"fldr", "7"}, {"tracf", "2"}, {"offset", "1010"}, {"scalco", "-100"}, {"sx", "12445"}, {"gelev", "-305"},
        {"ns", "64"}, {"dt", "(none)"}, {"hns", "64"}, {"hdt", "500"}, {"format", "3"}, {"rev", "256"},
        {"cdp", "(none)"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Header(big[1], name), value) << name;
    EXPECT_EQ(Header(big[0], "dt"), "250");
    EXPECT_EQ(Header(ReadWaveformFile(Files() / "format3_little.sgy", {})[0], "rev"), "512");
    // segyio writes its textual header in EBCDIC; the ASCII one is taken as it is.
    EXPECT_EQ(Header(big[0], "textual_header").rfind("C 1 DATE ", 0), 0u) << Header(big[0], "textual_header");
    EXPECT_EQ(Header(big[1], "textual_header"), "(none)");
    const std::string ascii = Header(ReadWaveformFile(Files() / "ascii_text.sgy", {})[0], "textual_header");
    EXPECT_EQ(ascii.substr(0, ascii.find('\n')), "C 1 ASCII TEXTUAL HEADER LINE 1");
    EXPECT_EQ(std::count(ascii.begin(), ascii.end(), '\n'), 39);
}

// The trace header's year, day, hour, minute and second (bytes 157-166)
// give the start in a UTC or GMT time basis (bytes 167-168); in another the
// warning says which.
TEST(SegyReader, TheTraceHeadersTimeGivesTheStartWhenItIsUtc) {
    struct Case {
        int year, basis;
        std::optional<std::int64_t> start;
        const char* warning;
    };
    const Case cases[] = {
        {2019, 4, 1550139630000000, ""},
        {2019, 2, 1550139630000000, ""},
        {2019, 1, std::nullopt, "time-basis: the trace header's time, year 2019 day 45 10:20:30, is local time (time "
                                "basis code 1, byte 166), not UTC: no start time is given\n"},
        {2019, 0, std::nullopt, "time-basis: the trace header's time, year 2019 day 45 10:20:30, names no time basis "
                                "(byte 166 is 0), so it is not known to be UTC: no start time is given\n"},
        {19, 4, std::nullopt, "unreadable-time: the trace header's time, year 19 day 45 10:20:30 (byte 156), is no "
                              "time of the calendar with a four-digit year; the start time is unknown\n"},
    };
    const std::vector<std::uint8_t> plain = Files().Bytes("format3_big.sgy");
    ASSERT_FALSE(ReadWaveform(plain, {})[0].startTime.has_value());
    EXPECT_EQ(Warnings(ReadWaveform(plain, {})[0]), "");
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = plain;
        for (std::size_t at = 3600; at + 368 <= bytes.size(); at += 368) {
            for (const auto& [offset, value] : {std::pair{156, c.year}, {158, 45}, {160, 10}, {162, 20}, {164, 30},
                                                {166, c.basis}}) {
                Put16(bytes, at + offset, value);
            }
        }
        const std::vector<Trace> traces = ReadWaveform(bytes, {});
        ASSERT_GT(traces.size(), 1u);
        EXPECT_EQ(traces[1].startTime, c.start) << c.basis;
        EXPECT_EQ(Warnings(traces[1]), c.warning) << c.basis;
    }
}

TEST(SegyReader, TracesOfRevisionOneMayVaryInLength) {
    const std::vector<Trace> traces = ReadWaveformFile(Files() / "variable_lengths.sgy", {});
    ASSERT_EQ(Counts(traces), (std::vector<std::size_t>{32, 48}));
    EXPECT_EQ(traces[1].samples[47], 47.0);
    // Whatever the binary header says, without a word.
    std::vector<std::uint8_t> bytes = Files().Bytes("variable_lengths.sgy");
    Put16(bytes, 3220, 40);
    const std::vector<Trace> other = ReadWaveform(bytes, {});
    ASSERT_EQ(Counts(other), (std::vector<std::size_t>{32, 48}));
    EXPECT_EQ(Warnings(other[0]) + Warnings(other[1]), "");
}

TEST(SegyReader, ExtendedTextualHeadersOfAnOpenNumberEndWithTheirEndTextRecord) {
    for (const std::string order : {"big", "little"}) {
        const std::vector<Trace> plain = ReadWaveformFile(Files() / ("format1_" + order + ".sgy"), {});
        const std::vector<Trace> traces = ReadWaveformFile(Files() / ("stanzas_" + order + ".sgy"), {});
        ASSERT_EQ(Counts(traces), Counts(plain)) << order;
        for (int t = 0; t < 3; ++t) EXPECT_EQ(traces[t].samples, plain[t].samples) << order;
        // Also from a copy, which lets the records go once they are read.
        const std::vector<Trace> copied = ReadWaveform(Files().Bytes("stanzas_" + order + ".sgy"), {});
        EXPECT_EQ(Header(copied[0], "textual_header"), Header(plain[0], "textual_header")) << order;
    }
}

TEST(SegyReader, AdditionalTraceHeadersAreSteppedOverAndExtensionOneRead) {
    for (const std::string order : {"big", "little"}) {
        const std::vector<Trace> standard = ReadWaveformFile(Files() / ("format5_" + order + ".sgy"), {});
        const std::vector<Trace> traces = ReadWaveformFile(Files() / ("extensions_" + order + ".sgy"), {});
        // Extension 1 alone gives the count, and its own interval and positions (write_segy.py's EXTENSION1).
        ASSERT_EQ(Counts(traces), Counts(standard)) << order;
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(traces[t].samples, standard[t].samples) << order;
            EXPECT_EQ(traces[t].delay, standard[t].delay);
            EXPECT_EQ(*traces[t].sampleInterval, 125.5e-6);
            const Geometry& g = traces[t].geometry;
            EXPECT_EQ(*g.source.x, 1000.25 + t);
            EXPECT_EQ(*g.source.y, -2.5);
            EXPECT_EQ(*g.source.z, 5.5 - 1.25);
            EXPECT_EQ(*g.receiver.x, 500.0);
            EXPECT_EQ(*g.receiver.y, 0.125);
            EXPECT_EQ(*g.receiver.z, 30.5);
            EXPECT_EQ(*g.offset, 1000.5 + t);
            EXPECT_EQ(Header(traces[t], "fldr"), "7");
        }
        EXPECT_EQ(ReadWaveform(Files().Bytes("extensions_" + order + ".sgy"), {})[2].geometry.offset,
                  traces[2].geometry.offset);
    }
}

TEST(SegyReader, SeismicUnixInBothByteOrders) {
    const std::vector<Trace> segy = ReadWaveformFile(Files() / "format5_big.sgy", {});
    for (const std::string order : {"big", "little"}) {
        const std::vector<Trace> su = ReadWaveformFile(Files() / ("seismic_unix_" + order + ".su"), {});
        ASSERT_EQ(su.size(), 3u) << order;
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(su[t].samples, segy[t].samples) << order;
            EXPECT_DOUBLE_EQ(*su[t].geometry.receiver.z, 30.5);
        }
        // No binary header to fall back on.
        EXPECT_FALSE(su[1].sampleInterval.has_value());
        EXPECT_EQ(Header(su[0], "hns"), "(none)");
    }
}

// The long ones are longer together than the first bytes a format is told
// by, so their second header tells them: its count differs, its interval is
// the first's.
TEST(SegyReader, SeismicUnixTracesMayVaryInLength) {
    for (const std::string order : {"big", "little"}) {
        const std::vector<Trace> su = ReadWaveformFile(Files() / ("seismic_unix_varying_" + order + ".su"), {});
        ASSERT_EQ(Counts(su), (std::vector<std::size_t>{30, 50, 40})) << order;
        const std::vector<Trace> longer = ReadWaveformFile(Files() / ("seismic_unix_long_" + order + ".su"), {});
        ASSERT_EQ(Counts(longer), (std::vector<std::size_t>{12000, 20000, 16000})) << order;
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(su[t].samples[29], 29.0 * (t + 1)) << order;
            EXPECT_EQ(longer[t].samples[999], 999.0 * (t + 1)) << order;
            EXPECT_EQ(*longer[t].sampleInterval, 250e-6);
        }
    }
}

TEST(SegyReader, StandardInputIsCopiedForSegyio) {
    const std::vector<std::uint8_t> bytes = Files().Bytes("format2_little.sgy");
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    const std::vector<Trace> traces = ReadWaveformStream(stream, {});
    std::fclose(stream);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[1].samples[3], SegySample(1, 3, 2));
}

// From a pipe, trace 0 is handed over before the end of the file is
// written: the input is read trace by trace, not copied whole first.
TEST(SegyReader, TracesAreHandedOverAsTheyAreRead) {
    // 300 traces of 64 samples, longer than the first bytes a format is told by.
    const std::vector<std::uint8_t> three = Files().Bytes("seismic_unix_little.su");
    std::vector<std::uint8_t> bytes;
    for (int copy = 0; copy < 100; ++copy) bytes.insert(bytes.end(), three.begin(), three.end());
    const std::size_t tail = 1000;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::atomic<bool> taken{false};
    bool tailWrittenFirst = false;
    std::thread writer([&] {
        (void)!write(ends[1], bytes.data(), bytes.size() - tail);
        // At most 5 s for the reader to hand over trace 0 without the tail.
        for (int i = 0; i < 500 && !taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tailWrittenFirst = !taken;
        (void)!write(ends[1], bytes.data() + bytes.size() - tail, tail);
        close(ends[1]);
    });
    std::FILE* stream = fdopen(ends[0], "rb");
    std::vector<std::size_t> counts;
    ReadWaveformStream(stream, {}, [&](Trace&& trace) {
        counts.push_back(trace.samples.size());
        taken = true;
    });
    writer.join();
    std::fclose(stream);
    EXPECT_FALSE(tailWrittenFirst);
    EXPECT_EQ(counts, std::vector<std::size_t>(300, 64));
}

TEST(SegyReader, AFileCutAnywhereKeepsItsWholeTracesAndNamesTheByte) {
    struct Case {
        const char* name;
        std::size_t first, trace;  // where the traces start, and the length of one
    };
    for (const Case c : {Case{"format3_little.sgy", 3600, 240 + 2 * 64}, Case{"seismic_unix_little.su", 0, 240 + 4 * 64},
                         Case{"extensions_big.sgy", 3600 + 6400, 4 * 240 + 4 * 64}}) {
        const std::vector<std::uint8_t> whole = Files().Bytes(c.name);
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + size);
            std::vector<Trace> traces;
            try {
                traces = ReadWaveform(cut, {});
            } catch (const ReadError&) {
                // Too short to be told from other bytes, or a file without a trace.
                EXPECT_TRUE(size <= c.first || (c.first == 0 && size < c.trace + 240)) << c.name << " cut at " << size;
                continue;
            }
            ASSERT_FALSE(traces.empty());
            const std::size_t whole_traces = (size - c.first) / c.trace;
            const bool partial = (size - c.first) % c.trace != 0;
            ASSERT_EQ(traces.size(), whole_traces + (partial ? 1 : 0)) << c.name << " cut at " << size;
            for (std::size_t t = 0; t < whole_traces; ++t) EXPECT_EQ(traces[t].samples.size(), 64u);
            if (partial) {
                const std::string where = "byte " + std::to_string(c.first + whole_traces * c.trace) + ": trace " +
                                          std::to_string(whole_traces);
                EXPECT_NE(traces.back().error.find(where), std::string::npos) << traces.back().error;
                EXPECT_NE(traces.back().error.find(std::to_string(size)), std::string::npos) << traces.back().error;
            }
        }
    }
}

// When the binary header and trace 0 disagree, the count whose traces fit
// the file is read, and every trace says which and why.
TEST(SegyReader, SampleCountsThatDisagreeAreSettledByTheFile) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::vector<std::size_t> counts;
        std::string warning;
    };
    // format3_big.sgy: 3 traces of 64 int16 samples, 368 bytes each, its traces of one length.
    const std::vector<Case> cases = {
        {"binary header too small", [](auto& b) { Put16(b, 3220, 1); }, {64, 64, 64},
         "the binary header gives 1 samples a trace (byte 3220) and trace 0's header 64 (byte 3714); 64 are read: "
         "traces of 64 samples fill the file, each followed by the next trace header, and those of 1 do not"},
        {"trace 0 too large", [](auto& b) { Put16(b, 3600 + 114, 100); }, {64, 64, 64},
         "the binary header gives 64 samples a trace (byte 3220) and trace 0's header 100 (byte 3714); 64 are "
         "read: traces of 64 samples fill the file and those of 100 do not"},
        {"neither fits a cut file", [](auto& b) { Put16(b, 3600 + 114, 32); Put16(b, 3968 + 114, 48); b.resize(4100); },
         {64, 0},
         "the binary header gives 64 samples a trace (byte 3220) and trace 0's header 32 (byte 3714); 64 are read: "
         "neither fits the file better, and the file says its traces are all of one length"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = Files().Bytes("format3_big.sgy");
        c.damage(bytes);
        const std::vector<Trace> traces = ReadWaveform(bytes, {});
        EXPECT_EQ(Counts(traces), c.counts) << c.name;
        for (const Trace& trace : traces) {
            if (trace.error.empty()) {
                EXPECT_EQ(Warnings(trace), "sample-count: " + c.warning + "\n") << c.name;
            }
        }
    }
}

TEST(SegyReader, MalformedHeadersNameTheByte) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"absurd sample count",
         [](auto& b) { Put16(b, 3220, 65535); for (int t = 0; t < 3; ++t) Put16(b, 3600 + 368 * t + 114, 65535); },
         "SEG-Y, byte 3600: trace 0: 65535 samples need 131070 bytes after its 240-byte header, past the end of "
         "the file (4704 bytes)"},
        {"no sample count", [](auto& b) { Put16(b, 3220, 0); Put16(b, 3600 + 114, 0); },
         "SEG-Y, byte 3714: trace 0 gives no sample count, nor does the binary header (byte 3220)"},
        {"format without a decoder", [](auto& b) { Put16(b, 3224, 4); },
         "SEG-Y, byte 3224: sample format code 4 (fixed point with gain) is not one calfirst reads (1 to 3, 5 to 12, "
         "15 and 16)"},
        {"format code 0", [](auto& b) { Put16(b, 3224, 0); },
         "SEG-Y, byte 3224: the sample format code, 0 read little-endian and 0 big-endian, is no SEG-Y one"},
        {"format code 17", [](auto& b) { Put16(b, 3224, 17); },
         "SEG-Y, byte 3224: the sample format code, 4352 read little-endian and 17 big-endian, is no SEG-Y one"},
        {"extended headers past the end", [](auto& b) { Put16(b, 3504, 1000); },
         "SEG-Y, byte 3504: the file holds no traces: 1000 extended textual headers end at byte 3203600, and the "
         "file ends at byte 4704"},
        {"an open number of extended headers without their end", [](auto& b) { Put16(b, 3504, 0xffff); },
         "SEG-Y, byte 3504: the extended textual headers, of a number left open (-1), end in no record that starts "
         "with ((SEG: EndText)): the file ends at byte 4704"},
        {"a number of extended headers below -1", [](auto& b) { Put16(b, 3504, 0xfffe); },
         "SEG-Y, byte 3504: the number of extended textual headers, -2, is no count (-1 leaves it open)"},
        {"headers alone", [](auto& b) { b.resize(3600); },
         "SEG-Y, byte 3600: the file holds no traces: the file ends at byte 3600"},
        {"a trace header cut off", [](auto& b) { b.resize(3600 + 100); },
         "SEG-Y, byte 3600: trace 0 header is cut off: the file ends at byte 3700"},
        {"cut inside the binary header", [](auto& b) { b.resize(3300); },
         "SEG-Y, byte 3300: the file ends inside its binary header (bytes 3200 to 3599): a SEG-Y file cut short"},
        {"cut inside the textual header", [](auto& b) { b.resize(1000); },
         "SEG-Y, byte 1000: the file ends inside its textual header (bytes 0 to 3199): a SEG-Y file cut short"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = Files().Bytes("format3_big.sgy");
        c.damage(bytes);
        EXPECT_EQ(ErrorOf(bytes), c.message) << c.name;
    }
    // An ASCII textual header cut short is a SEG-Y file too, not text.
    std::vector<std::uint8_t> ascii = Files().Bytes("ascii_text.sgy");
    ascii.resize(2000);
    EXPECT_EQ(ErrorOf(ascii),
              "SEG-Y, byte 2000: the file ends inside its textual header (bytes 0 to 3199): a SEG-Y file cut short");
    // A count that varies, past the end in one trace of a revision 1 file.
    std::vector<std::uint8_t> bytes = Files().Bytes("variable_lengths.sgy");
    Put16(bytes, 3600 + 240 + 32 * 4 + 114, 40000);
    EXPECT_EQ(ErrorOf(bytes), "SEG-Y, byte 3968: trace 1: 40000 samples need 160000 bytes after its 240-byte "
                              "header, past the end of the file (4400 bytes)");
}

// As a cut file does: the traces before it, then an error row.
TEST(SegyReader, ATraceWithoutASampleCountEndsTheFileAfterTheTracesBeforeIt) {
    std::vector<std::uint8_t> segy = Files().Bytes("variable_lengths.sgy");
    Put16(segy, 3220, 0);
    Put16(segy, 3600 + 240 + 32 * 4 + 114, 0);
    std::vector<Trace> traces = ReadWaveform(segy, {});
    ASSERT_EQ(Counts(traces), (std::vector<std::size_t>{32, 0}));
    EXPECT_EQ(traces[1].error, "SEG-Y, byte 4082: trace 1 gives no sample count, nor does the binary header (byte 3220)");

    std::vector<std::uint8_t> su = Files().Bytes("seismic_unix_big.su");
    Put16(su, 2 * 496 + 114, 0);
    traces = ReadWaveform(su, {});
    ASSERT_EQ(Counts(traces), (std::vector<std::size_t>{64, 64, 0}));
    EXPECT_EQ(traces[2].error, "Seismic Unix, byte 1106: trace 2 gives no sample count");
}

// Bytes that are no SEG-Y stay what they are: text, or no format.
TEST(SegyReader, OnlySegyIsTakenForSegy) {
    std::vector<std::uint8_t> bytes = Files().Bytes("format1_big.sgy");
    Put16(bytes, 3224, 0x6363);
    EXPECT_EQ(ErrorOf(bytes), "SEG-Y, byte 3224: the sample format code, 25443 read little-endian and 25443 "
                              "big-endian, is no SEG-Y one");
    // Text, even of 80-column lines, without the card images of a textual header.
    std::string text;
    for (int line = 0; line < 60; ++line) text += std::string(79, line % 2 ? '1' : '2').replace(0, 2, "3 ") + "\n";
    EXPECT_FALSE(LooksLikeSegy(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // NULs are no textual header, whatever follows.
    const std::vector<std::uint8_t> zeros(4000, 0);
    EXPECT_FALSE(LooksLikeSegy(zeros.data(), zeros.size()));
}

}  // namespace
}  // namespace calfirst_readers
