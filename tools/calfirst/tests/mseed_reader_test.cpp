#include <gtest/gtest.h>

#include <libmseed.h>

#include <cstring>

#include "mseed_reader.h"

namespace calfirst_tool {
namespace {

void Collect(char* record, int length, void* sink) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(sink);
    out.insert(out.end(), record, record + length);
}

// Records of one stream as libmseed itself writes them.
std::vector<std::uint8_t> Pack(std::vector<std::int32_t> samples, std::int8_t encoding, const char* station,
                               hptime_t start) {
    std::vector<std::uint8_t> out;
    std::vector<float> floats(samples.begin(), samples.end());
    MSRecord* record = msr_init(nullptr);
    std::strcpy(record->network, "XX");
    std::strcpy(record->station, station);
    std::strcpy(record->channel, "HHZ");
    record->dataquality = 'D';
    record->starttime = start;
    record->samprate = 200.0;
    record->reclen = 512;
    record->encoding = encoding;
    record->byteorder = 1;
    record->numsamples = static_cast<std::int64_t>(samples.size());
    if (encoding == DE_FLOAT32) {
        record->datasamples = floats.data();
        record->sampletype = 'f';
    } else {
        record->datasamples = samples.data();
        record->sampletype = 'i';
    }
    std::int64_t packed = 0;
    msr_pack(record, Collect, &out, &packed, 1, 0);
    record->datasamples = nullptr;  // ours, not the record's
    msr_free(&record);
    return out;
}

std::vector<std::int32_t> Ramp(int count) {
    std::vector<std::int32_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = (i % 37) * 900 - 16000 + i;
    return samples;
}

TEST(MiniSeedReader, CompressedAndPlainRecordsReadBack) {
    const std::vector<std::int32_t> samples = Ramp(1500);  // several 512-byte records
    for (std::int8_t encoding : {DE_STEIM1, DE_STEIM2, DE_INT32, DE_FLOAT32}) {
        const std::vector<std::uint8_t> bytes = Pack(samples, encoding, "ABC", MS_EPOCH2HPTIME(1000000000));
        ASSERT_GT(bytes.size(), 512u) << int(encoding);
        ASSERT_TRUE(LooksLikeMiniSeed(bytes.data(), bytes.size()));
        const std::vector<Trace> traces = ReadMiniSeed(bytes.data(), bytes.size());
        ASSERT_EQ(traces.size(), 1u) << int(encoding);
        EXPECT_EQ(traces[0].samples, std::vector<double>(samples.begin(), samples.end())) << int(encoding);
        EXPECT_DOUBLE_EQ(*traces[0].sampleInterval, 0.005);
    }
}

TEST(MiniSeedReader, EachStreamIsATrace) {
    std::vector<std::uint8_t> bytes = Pack(Ramp(300), DE_STEIM2, "ONE", MS_EPOCH2HPTIME(1000000000));
    const std::vector<std::uint8_t> second = Pack(Ramp(200), DE_STEIM2, "TWO", MS_EPOCH2HPTIME(1000000000));
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::vector<Trace> traces = ReadMiniSeed(bytes.data(), bytes.size());
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].samples.size(), 300u);
    EXPECT_EQ(traces[1].samples.size(), 200u);
}

TEST(MiniSeedReader, DamageNamesTheRecordOffset) {
    const std::vector<std::uint8_t> good = Pack(Ramp(1500), DE_STEIM2, "ABC", MS_EPOCH2HPTIME(1000000000));
    const auto error = [](const std::vector<std::uint8_t>& bytes) -> std::string {
        try {
            ReadMiniSeed(bytes.data(), bytes.size());
        } catch (const ReadError& e) {
            return e.what();
        }
        return "no error";
    };
    ASSERT_GT(good.size(), 1024u);
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 100);
    const std::string lastRecord = "byte " + std::to_string(good.size() - 512) + ": record truncated";
    EXPECT_EQ(error(truncated).rfind(lastRecord, 0), 0u) << error(truncated);
    std::vector<std::uint8_t> garbage = good;
    std::fill(garbage.begin() + 512, garbage.begin() + 520, 'x');
    EXPECT_EQ(error(garbage).rfind("byte 512: ", 0), 0u) << error(garbage);
}

}  // namespace
}  // namespace calfirst_tool
