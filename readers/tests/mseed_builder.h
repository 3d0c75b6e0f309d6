// Builds miniSEED records in memory with libmseed, for the reader's tests
// and the seeds of its fuzz target.
#ifndef CALFIRST_READERS_TESTS_MSEED_BUILDER_H
#define CALFIRST_READERS_TESTS_MSEED_BUILDER_H

#include <libmseed.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace calfirst_readers_testing {

struct MiniSeedStream {
    const char* station = "ABC";
    const char* location = "";
    hptime_t start = 0;
    double sampleRate = 200.0;
    int recordLength = 512;
    std::int8_t encoding = DE_STEIM2;
    std::int8_t byteOrder = 1;  // 1 big-endian, 0 little-endian
    char quality = 'D';
};

inline void CollectRecord(char* record, int length, void* sink) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(sink);
    out.insert(out.end(), record, record + length);
}

// The records of one stream's samples, of the given type, as libmseed
// itself writes them.
inline std::vector<std::uint8_t> PackRecords(const MiniSeedStream& stream, const char* channel, void* samples,
                                             std::size_t count, char type) {
    std::vector<std::uint8_t> out;
    MSRecord* record = msr_init(nullptr);
    std::strcpy(record->network, "XX");
    std::strcpy(record->station, stream.station);
    std::strcpy(record->location, stream.location);
    std::strcpy(record->channel, channel);
    record->dataquality = stream.quality;
    record->starttime = stream.start;
    record->samprate = type == 'a' ? 0.0 : stream.sampleRate;
    record->reclen = stream.recordLength;
    record->encoding = type == 'a' ? DE_ASCII : stream.encoding;
    record->byteorder = stream.byteOrder;
    record->numsamples = static_cast<std::int64_t>(count);
    record->datasamples = samples;
    record->sampletype = type;
    std::int64_t packed = 0;
    msr_pack(record, CollectRecord, &out, &packed, 1, 0);
    record->datasamples = nullptr;  // ours, not the record's
    msr_free(&record);
    return out;
}

// The records of one stream, the samples converted to the encoding's own
// type (integer encodings truncate); empty when libmseed packs nothing.
inline std::vector<std::uint8_t> PackMiniSeed(const std::vector<double>& samples,
                                              const MiniSeedStream& stream) {
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    for (double v : samples) {
        ints.push_back(static_cast<std::int32_t>(v));
        floats.push_back(static_cast<float>(v));
    }
    std::vector<double> doubles(samples);
    if (stream.encoding == DE_FLOAT32) return PackRecords(stream, "HHZ", floats.data(), floats.size(), 'f');
    if (stream.encoding == DE_FLOAT64) return PackRecords(stream, "HHZ", doubles.data(), doubles.size(), 'd');
    return PackRecords(stream, "HHZ", ints.data(), ints.size(), 'i');
}

// A log channel's records of text (encoding 0).
inline std::vector<std::uint8_t> PackMiniSeedText(const std::string& text, const MiniSeedStream& stream) {
    std::vector<char> bytes(text.begin(), text.end());
    return PackRecords(stream, "LOG", bytes.data(), bytes.size(), 'a');
}

}  // namespace calfirst_readers_testing

#endif
