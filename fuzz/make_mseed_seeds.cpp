// Writes the seed corpus of the miniSEED reader fuzz target, packed by
// libmseed itself: every encoding the reader takes, both byte orders, two
// record lengths, files of several records that join, leave a gap or change
// stream, a noise record and a cut last record, a log's text record, and
// integers then floats of one stream. Deterministic.
//
// Usage: calfirst_mseed_seeds OUTPUT_DIR
#include <libmseed.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mseed_builder.h"
#include "seed_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One stream of n samples from the given start, appended to out as records.
void Pack(Bytes& out, const char* station, double startSeconds, int n, std::int8_t encoding,
          std::int8_t byteOrder, int recordLength) {
    std::vector<double> samples(n);
    for (int i = 0; i < n; ++i) samples[i] = std::round(3000.0 * std::sin(0.24 * i) * (i > n / 3));
    calfirst_readers_testing::MiniSeedStream stream;
    stream.station = station;
    stream.location = "00";
    stream.start = ms_time2hptime(2024, 1, 0, 0, 0, 0) +
                   static_cast<hptime_t>(startSeconds * HPTMODULUS);
    stream.sampleRate = 4000.0;
    stream.recordLength = recordLength;
    stream.encoding = encoding;
    stream.byteOrder = byteOrder;
    const Bytes records = calfirst_readers_testing::PackMiniSeed(samples, stream);
    out.insert(out.end(), records.begin(), records.end());
}

// An empty record means packing failed.
bool Write(const std::string& dir, const std::string& name, const Bytes& b) {
    return !b.empty() && calfirst_fuzz::WriteSeedFile(dir, name, b);
}

// Every seed into dir; false when one could not be written.
bool WriteSeeds(const std::string& dir) {
    const struct {
        const char* name;
        std::int8_t encoding;
    } encodings[] = {{"int16", DE_INT16},     {"int32", DE_INT32},   {"float32", DE_FLOAT32},
                     {"float64", DE_FLOAT64}, {"steim1", DE_STEIM1}, {"steim2", DE_STEIM2}};
    bool ok = true;
    for (const auto& e : encodings) {
        for (std::int8_t order : {0, 1}) {
            Bytes b;
            Pack(b, "ONE", 0.0, 300, e.encoding, order, 512);
            ok &= Write(dir, std::string(e.name) + (order ? "_be" : "_le"), b);
        }
    }
    Bytes joined, gap, streams, large;
    Pack(joined, "ONE", 0.0, 2000, DE_STEIM2, 1, 512);  // several records, one trace
    ok &= Write(dir, "steim2_joined", joined);
    Pack(gap, "ONE", 0.0, 200, DE_INT32, 1, 512);
    Pack(gap, "ONE", 1.0, 200, DE_INT32, 1, 512);
    ok &= Write(dir, "int32_gap", gap);
    Pack(streams, "ONE", 0.0, 200, DE_STEIM1, 1, 512);
    Pack(streams, "TWO", 0.0, 200, DE_STEIM1, 1, 512);
    ok &= Write(dir, "steim1_two_streams", streams);
    Pack(large, "ONE", 0.0, 1500, DE_INT16, 1, 4096);
    ok &= Write(dir, "int16_reclen4096", large);
    // Damage the reader steps over: a blank record between two, and a last
    // record cut short.
    Bytes noisy(joined.begin(), joined.begin() + 512);
    noisy.insert(noisy.end(), joined.begin(), joined.begin() + 6);
    noisy.resize(noisy.size() + 250, ' ');
    noisy.insert(noisy.end(), joined.begin() + 512, joined.end());
    ok &= Write(dir, "steim2_noise_record", noisy);
    ok &= Write(dir, "steim2_last_record_cut", Bytes(joined.begin(), joined.end() - 300));
    // A log channel's text record among the data, and integers then floats
    // of one stream.
    calfirst_readers_testing::MiniSeedStream log;
    log.start = ms_time2hptime(2024, 1, 0, 0, 0, 0);
    Bytes logged(joined.begin(), joined.begin() + 1024);
    const Bytes text = calfirst_readers_testing::PackMiniSeedText("2024-01-01 00:00:00 GPS lock\n", log);
    logged.insert(logged.end(), text.begin(), text.end());
    ok &= Write(dir, "steim2_and_log", logged);
    Bytes mixed;
    Pack(mixed, "ONE", 0.0, 100, DE_INT32, 1, 512);
    Pack(mixed, "ONE", 0.025, 100, DE_FLOAT32, 1, 512);
    ok &= Write(dir, "int32_then_float32", mixed);
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return calfirst_fuzz::RunSeedWriter(argc, argv, WriteSeeds); }
