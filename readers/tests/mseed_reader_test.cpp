#include <gtest/gtest.h>

#include <libmseed.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "mseed_builder.h"
#include "mseed_reader.h"
#include "read_outcome.h"

namespace calfirst_readers {
namespace {

// Records of one stream, 512 bytes each, at 200 samples per second.
std::vector<std::uint8_t> Pack(const std::vector<std::int32_t>& samples, std::int8_t encoding,
                               const char* station, hptime_t start) {
    calfirst_readers_testing::MiniSeedStream stream;
    stream.station = station;
    stream.start = start;
    stream.encoding = encoding;
    return calfirst_readers_testing::PackMiniSeed({samples.begin(), samples.end()}, stream);
}

std::vector<std::int32_t> Ramp(int count) {
    std::vector<std::int32_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = (i % 37) * 900 - 16000 + i;
    return samples;
}

const auto kMiniSeed = [](ByteSource& source) { return ReadMiniSeed(source); };

std::vector<Trace> Read(const std::vector<std::uint8_t>& bytes) {
    return calfirst_readers_testing::ReadBytes(kMiniSeed, bytes);
}

std::string ErrorOf(const std::vector<std::uint8_t>& bytes) {
    return calfirst_readers_testing::ErrorsOf(kMiniSeed, bytes);
}

// Pack writes big-endian headers.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

TEST(MiniSeedReader, CompressedAndPlainRecordsReadBack) {
    const std::vector<std::int32_t> samples = Ramp(1500);  // several 512-byte records
    for (std::int8_t encoding : {DE_STEIM1, DE_STEIM2, DE_INT32, DE_FLOAT32}) {
        const std::vector<std::uint8_t> bytes = Pack(samples, encoding, "ABC", MS_EPOCH2HPTIME(1000000000));
        ASSERT_GT(bytes.size(), 512u) << int(encoding);
        ASSERT_TRUE(LooksLikeMiniSeed(bytes.data(), bytes.size()));
        const std::vector<Trace> traces = Read(bytes);
        ASSERT_EQ(traces.size(), 1u) << int(encoding);
        EXPECT_EQ(traces[0].samples, std::vector<double>(samples.begin(), samples.end())) << int(encoding);
        EXPECT_DOUBLE_EQ(*traces[0].sampleInterval, 0.005);
    }
}

TEST(MiniSeedReader, EachStreamIsATrace) {
    std::vector<std::uint8_t> bytes = Pack(Ramp(300), DE_STEIM2, "ONE", MS_EPOCH2HPTIME(1000000000));
    const std::vector<std::uint8_t> second = Pack(Ramp(200), DE_STEIM2, "TWO", MS_EPOCH2HPTIME(1000000000));
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::vector<Trace> traces = Read(bytes);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].samples.size(), 300u);
    EXPECT_EQ(traces[1].samples.size(), 200u);
}

TEST(MiniSeedReader, HeadersNameTheStreamAndItsStart) {
    const std::vector<Trace> traces = Read(Pack(Ramp(300), DE_STEIM2, "ONE", MS_EPOCH2HPTIME(1000000000)));
    ASSERT_EQ(traces.size(), 1u);
    std::map<std::string, std::string> headers(traces[0].headers.begin(), traces[0].headers.end());
    EXPECT_EQ(headers["station"], "ONE");
    EXPECT_EQ(headers["quality"], "D");
    EXPECT_EQ(headers["start_time"], "2001-09-09T01:46:40.000000");
    EXPECT_EQ(traces[0].startTime, std::int64_t{1000000000} * 1000000);  // the first record's start, in microseconds
    EXPECT_EQ(headers["sample_rate"], "200");
    EXPECT_EQ(traces[0].headers.size(), 7u);
}

// A damaged record is a trace of its own, with its error, after the
// others; the complete records are read.
TEST(MiniSeedReader, DamagedRecordIsAnErrorAndTheRestIsRead) {
    const std::vector<std::uint8_t> good = Pack(Ramp(1500), DE_STEIM2, "ABC", MS_EPOCH2HPTIME(1000000000));
    ASSERT_GT(good.size(), 1024u);
    const std::size_t last = good.size() - 512;
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 100);
    const std::vector<Trace> traces = Read(truncated);
    ASSERT_EQ(traces.size(), 2u);
    const std::vector<std::int32_t> ramp = Ramp(1500);
    ASSERT_FALSE(traces[0].samples.empty());
    ASSERT_LT(traces[0].samples.size(), ramp.size());
    EXPECT_EQ(traces[0].samples, std::vector<double>(ramp.begin(), ramp.begin() + static_cast<long>(traces[0].samples.size())));
    EXPECT_EQ(traces[1].error, "byte " + std::to_string(last) + ": record truncated, 100 more bytes needed");
    EXPECT_TRUE(traces[1].samples.empty());

    std::vector<std::uint8_t> damagedHeader = good;
    Put16(damagedHeader, 512 + 44, 20);  // data offset inside the fixed header
    const std::vector<Trace> around = Read(damagedHeader);
    ASSERT_EQ(around.size(), 3u);  // the records before and after, split by the gap
    EXPECT_EQ(around[2].error.rfind("byte 512: data offset 20", 0), 0u) << around[2].error;
}

// Noise and padding records, and bytes too few for a record, are skipped
// with a warning on every trace; nothing is lost.
TEST(MiniSeedReader, NoiseIsSkippedWithAWarning) {
    const std::vector<std::uint8_t> good = Pack(Ramp(1500), DE_STEIM2, "ABC", MS_EPOCH2HPTIME(1000000000));
    std::vector<std::uint8_t> noisy(good.begin(), good.begin() + 512);
    noisy.resize(512 + 256, ' ');
    std::copy(good.begin(), good.begin() + 6, noisy.begin() + 512);  // a blank record's sequence number
    noisy.insert(noisy.end(), good.begin() + 512, good.end());
    noisy.push_back(0x0a);
    const std::vector<Trace> traces = Read(noisy);
    ASSERT_EQ(traces.size(), 1u);
    const std::vector<std::int32_t> ramp = Ramp(1500);
    EXPECT_EQ(traces[0].samples, std::vector<double>(ramp.begin(), ramp.end()));
    ASSERT_EQ(traces[0].warnings.size(), 2u);
    EXPECT_EQ(traces[0].warnings[0].code, "noise-records");
    EXPECT_EQ(traces[0].warnings[0].message, "bytes 512 to 767 hold no data record (noise or padding); skipped");
    EXPECT_EQ(traces[0].warnings[1].code, "trailing-bytes");
    EXPECT_EQ(traces[0].warnings[1].message, "1 byte after the last record, too few for one, left unread");
    // Noise first: still recognised.
    std::vector<std::uint8_t> noiseFirst(noisy.begin() + 512, noisy.end());
    noiseFirst.insert(noiseFirst.end(), good.begin(), good.begin() + 512);
    EXPECT_TRUE(LooksLikeMiniSeed(noiseFirst.data(), noiseFirst.size()));
}

// The quality code of each record a trace joins, each once.
TEST(MiniSeedReader, QualityIsThatOfTheTracesRecords) {
    calfirst_readers_testing::MiniSeedStream stream;
    stream.start = MS_EPOCH2HPTIME(1000000000);
    const std::vector<std::int32_t> ramp = Ramp(200);
    std::vector<std::uint8_t> bytes = calfirst_readers_testing::PackMiniSeed({ramp.begin(), ramp.begin() + 100}, stream);
    stream.quality = 'Q';
    stream.start += 100 * 5000;  // 100 samples at 200 per second, in microseconds
    const std::vector<std::uint8_t> later = calfirst_readers_testing::PackMiniSeed({ramp.begin() + 100, ramp.end()}, stream);
    bytes.insert(bytes.end(), later.begin(), later.end());
    const std::vector<Trace> traces = Read(bytes);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].samples.size(), 200u);
    const std::map<std::string, std::string> headers(traces[0].headers.begin(), traces[0].headers.end());
    EXPECT_EQ(headers.at("quality"), "D, Q");
}

// A log channel's records of text are skipped, as noise is, with a warning
// on every trace; a file of text alone has no samples.
TEST(MiniSeedReader, TextRecordsAreSkippedWithAWarning) {
    calfirst_readers_testing::MiniSeedStream stream;
    stream.start = MS_EPOCH2HPTIME(1000000000);
    const std::vector<std::uint8_t> log =
        calfirst_readers_testing::PackMiniSeedText("2001-09-09 01:46:40 GPS lock acquired\n", stream);
    ASSERT_EQ(log.size(), 512u);
    const std::vector<std::int32_t> ramp = Ramp(3000);
    std::vector<std::uint8_t> bytes = Pack(ramp, DE_STEIM2, "ABC", MS_EPOCH2HPTIME(1000000000));
    const std::size_t logAt = bytes.size();
    bytes.insert(bytes.end(), log.begin(), log.end());
    bytes.insert(bytes.end(), log.begin(), log.end());
    const std::vector<Trace> traces = Read(bytes);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].samples, std::vector<double>(ramp.begin(), ramp.end()));
    ASSERT_EQ(traces[0].warnings.size(), 1u);
    EXPECT_EQ(traces[0].warnings[0].code, "text-records");
    EXPECT_EQ(traces[0].warnings[0].message, "2 records, the first at byte " + std::to_string(logAt) +
                                                 ", hold text (XX_ABC__LOG), not samples; skipped");
    EXPECT_EQ(ErrorOf(log), "no samples in 512 bytes: the record at byte 0 holds text (XX_ABC__LOG), not samples; skipped");
}

// libmseed decodes a record whose last sample is not the one its frames
// end on (the integrity constant Xn), and says so in its log only: the
// samples stay, with a warning on their trace.
TEST(MiniSeedReader, SteimIntegrityFailureIsAWarning) {
    const std::vector<std::int32_t> ramp = Ramp(100);
    for (std::int8_t encoding : {DE_STEIM1, DE_STEIM2}) {
        std::vector<std::uint8_t> bytes = Pack(ramp, encoding, "ABC", MS_EPOCH2HPTIME(1000000000));
        ASSERT_EQ(bytes.size(), 512u);
        EXPECT_TRUE(Read(bytes)[0].warnings.empty());
        bytes[64 + 8 + 3] ^= 1;  // frame 0 at the data offset 64: its third word is Xn
        const std::vector<Trace> traces = Read(bytes);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].samples, std::vector<double>(ramp.begin(), ramp.end()));
        ASSERT_EQ(traces[0].warnings.size(), 1u);
        EXPECT_EQ(traces[0].warnings[0].code, "steim-integrity");
        const std::string steim = encoding == DE_STEIM1 ? "Steim1" : "Steim2";
        EXPECT_EQ(traces[0].warnings[0].message,
                  "byte 0: the record's last sample is not the one its Steim frames end on, so its samples may be "
                  "wrong (libmseed: Data integrity check for " + steim + " failed, Last sample=6599, Xn=6598)");
    }
}

// Integers, then floats of the same stream: libmseed joins no such records,
// and the damaged record says why.
TEST(MiniSeedReader, RecordOfAnotherSampleTypeSaysWhyItJoinsNoTrace) {
    const std::vector<std::int32_t> ramp = Ramp(200);
    std::vector<std::uint8_t> bytes = Pack({ramp.begin(), ramp.begin() + 100}, DE_STEIM2, "ABC", MS_EPOCH2HPTIME(1000000000));
    const std::vector<std::uint8_t> floats =
        Pack({ramp.begin() + 100, ramp.end()}, DE_FLOAT32, "ABC", MS_EPOCH2HPTIME(1000000000) + 100 * 5000);
    bytes.insert(bytes.end(), floats.begin(), floats.end());
    const std::vector<Trace> traces = Read(bytes);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].samples.size(), 100u);
    EXPECT_EQ(traces[1].error, "byte 512: record of stream XX_ABC__HHZ holds 32-bit floats (encoding 4, IEEE floating "
                               "point), but the records before it hold integers, and one trace holds samples of one type");
}

// A file cut inside its first record's fixed header is still told, and
// says so.
TEST(MiniSeedReader, FileCutInsideItsFirstHeaderSaysSo) {
    const std::vector<std::uint8_t> record = Pack(Ramp(20), DE_INT32, "ONE", MS_EPOCH2HPTIME(1000000000));
    for (std::size_t cut : {8u, 40u, 47u}) {
        const std::vector<std::uint8_t> bytes(record.begin(), record.begin() + static_cast<long>(cut));
        EXPECT_TRUE(LooksLikeMiniSeed(bytes.data(), bytes.size())) << cut;
        EXPECT_EQ(ErrorOf(bytes), "byte 0: record truncated, " + std::to_string(48 - cut) +
                                      " more bytes needed for its fixed header");
    }
}

// A good record, then a damaged one that ends the buffer, so that any read
// past the damaged record leaves the allocation. Pack's layout: sample count
// at 30, data offset at 44 (56, or 64 for Steim frames), first blockette at
// 46; blockette 1000 at 48 (next at 50, encoding at 52, length exponent at 54).
TEST(MiniSeedReader, HeadersThatOverstateTheRecordAreRefused) {
    struct Case {
        const char* name;
        std::int8_t encoding;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"int16 count past the record", DE_INT16, [](auto& r) { Put16(r, 30, 229); }, "229 samples"},
        {"int32 count past the record", DE_INT32, [](auto& r) { Put16(r, 30, 115); }, "115 samples"},
        {"float64 count past the record", DE_FLOAT64, [](auto& r) { Put16(r, 30, 58); }, "58 samples"},
        {"steim1 count past its frames", DE_STEIM1, [](auto& r) { Put16(r, 30, 413); }, "413 samples"},
        {"steim2 count past its frames", DE_STEIM2, [](auto& r) { Put16(r, 30, 722); }, "722 samples"},
        {"data offset at the record's end", DE_INT32, [](auto& r) { Put16(r, 44, 512); }, "data offset 512"},
        {"data offset in the fixed header", DE_INT32, [](auto& r) { Put16(r, 44, 20); }, "data offset 20"},
        {"record length shift past 32 bits", DE_INT32, [](auto& r) { r[54] = 167; }, "record length 2^167"},
        {"record longer than the file", DE_INT32, [](auto& r) { r[54] = 10; },
         "record truncated, 512 more bytes needed"},
        {"encoding libmseed does not decode", DE_INT32, [](auto& r) { r[52] = 2; }, "encoding 2"},
        {"no blockette 1000", DE_INT32, [](auto& r) { Put16(r, 46, 0); }, "no blockette 1000"},
        {"blockette header across the record's end", DE_INT32, [](auto& r) { Put16(r, 50, 510); },
         "blockette at byte 1022"},
        {"blockette 1000 cut off by the end of the input", DE_INT32,
         [](auto& r) {
             Put16(r, 46, 508);
             Put16(r, 508, 1000);
             Put16(r, 510, 0);
         },
         "blockette 1000 at byte 1020 runs past the record"},
        {"blockette 2000 shorter than its own fields", DE_INT32,
         [](auto& r) {
             Put16(r, 50, 56);
             Put16(r, 56, 2000);
             Put16(r, 58, 0);
             Put16(r, 60, 2);  // libmseed would copy 2 - 4 bytes, as unsigned
         },
         "blockette 2000 at byte 568"},
        {"blockette 500 in the record's last bytes", DE_INT32,
         [](auto& r) {
             Put16(r, 50, 504);
             Put16(r, 504, 500);  // libmseed gives it 8 bytes but copies 200
             Put16(r, 506, 0);
         },
         "blockette 500 at byte 1016"},
        {"second blockette 1000", DE_INT32,
         [](auto& r) {
             Put16(r, 50, 56);
             std::copy(r.begin() + 48, r.begin() + 56, r.begin() + 56);
             Put16(r, 58, 0);
             r[62] = 12;  // its record length would win inside libmseed
         },
         "second blockette 1000"},
    };
    const std::vector<std::uint8_t> first = Pack(Ramp(100), DE_STEIM2, "ONE", MS_EPOCH2HPTIME(1000000000));
    ASSERT_EQ(first.size(), 512u);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> record = Pack(Ramp(20), c.encoding, "TWO", MS_EPOCH2HPTIME(1000000000));
        ASSERT_EQ(record.size(), 512u) << c.name;
        c.damage(record);
        std::vector<std::uint8_t> bytes(first.size() + record.size());  // no spare capacity
        std::copy(record.begin(), record.end(), std::copy(first.begin(), first.end(), bytes.begin()));
        const std::string error = ErrorOf(bytes);
        EXPECT_EQ(error.rfind("byte 512: ", 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(Read(bytes).front().samples.size(), 100u) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(MiniSeedReader, CountThatJustFitsIsRead) {
    // 456 bytes of data after the 56-byte header: 114 int32 samples.
    std::vector<std::uint8_t> record = Pack(Ramp(20), DE_INT32, "ONE", MS_EPOCH2HPTIME(1000000000));
    Put16(record, 30, 114);
    const std::vector<Trace> traces = Read(record);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].samples.size(), 114u);
    EXPECT_EQ(traces[0].samples[19], Ramp(20)[19]);
}

TEST(MiniSeedReader, DetectionReadsNothingPastTheBuffer) {
    // The fixed header alone, its first blockette said to start where the buffer ends.
    const std::vector<std::uint8_t> record = Pack(Ramp(20), DE_INT32, "ONE", MS_EPOCH2HPTIME(1000000000));
    std::vector<std::uint8_t> header(record.begin(), record.begin() + 48);
    Put16(header, 46, 48);
    EXPECT_TRUE(LooksLikeMiniSeed(header.data(), header.size()));
    EXPECT_EQ(ErrorOf(header).rfind("byte 0: no blockette 1000", 0), 0u) << ErrorOf(header);
}

}  // namespace
}  // namespace calfirst_readers
