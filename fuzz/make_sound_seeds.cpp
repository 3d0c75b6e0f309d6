// Writes the seed corpus of the sound-file reader fuzz target, encoded by
// libsndfile itself: 16-bit WAV of one and two channels, float WAV, AIFF,
// FLAC and MPEG layer III, each of a short tone burst. Deterministic.
//
// Usage: calfirst_sound_seeds OUTPUT_DIR
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "seed_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// libsndfile writes into a growing buffer through its virtual I/O.
struct Sink {
    Bytes bytes;
    sf_count_t at = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<Sink*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.at : Length(user);
    s.at = base + offset;
    return s.at;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length(user) - s.at));
    if (n > 0) std::memcpy(out, s.bytes.data() + s.at, static_cast<std::size_t>(n));
    s.at += n;
    return n;
}

sf_count_t Write(const void* in, sf_count_t count, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    const std::size_t end = static_cast<std::size_t>(s.at + count);
    if (s.bytes.size() < end) s.bytes.resize(end);
    std::memcpy(s.bytes.data() + s.at, in, static_cast<std::size_t>(count));
    s.at += count;
    return count;
}

sf_count_t Tell(void* user) { return static_cast<Sink*>(user)->at; }

// A tone burst after a quiet start, in every channel; empty when libsndfile
// cannot encode it.
Bytes Encode(int format, int channels) {
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    Sink sink;
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (!file) return {};
    constexpr int kFrames = 1200;
    std::vector<double> samples(static_cast<std::size_t>(kFrames * channels));
    for (int i = 0; i < kFrames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<std::size_t>(i * channels + c)] = i > 400 + 30 * c ? 0.6 * std::sin(0.3 * i) : 0.0;
        }
    }
    const bool ok = sf_writef_double(file, samples.data(), kFrames) == kFrames;
    return sf_close(file) == 0 && ok ? sink.bytes : Bytes{};
}

bool WriteSeeds(const std::string& dir) {
    const struct {
        const char* name;
        int format;
        int channels;
    } seeds[] = {{"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
                 {"pcm16_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
                 {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
                 {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1},
                 {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
                 {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1}};
    bool ok = true;
    for (const auto& seed : seeds) {
        const Bytes bytes = Encode(seed.format, seed.channels);
        ok &= !bytes.empty() && calfirst_fuzz::WriteSeedFile(dir, seed.name, bytes);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return calfirst_fuzz::RunSeedWriter(argc, argv, WriteSeeds); }
