#include "sound_file_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "mpeg_audio.h"

namespace calfirst_readers {
namespace {

struct SourceFile {
    ByteSource& source;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t Length(void* user) { return static_cast<SourceFile*>(user)->size; }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    SourceFile& file = *static_cast<SourceFile*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = file.position;
    if (whence == SEEK_END) base = file.size;
    const sf_count_t target = base + offset;
    if (target < 0 || target > file.size) return -1;
    file.position = target;
    return target;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
    SourceFile& file = *static_cast<SourceFile*>(user);
    if (count <= 0 || file.position >= file.size) return 0;
    try {
        const std::size_t length = static_cast<std::size_t>(std::min(count, file.size - file.position));
        const std::size_t got = file.source.Read(static_cast<std::uint64_t>(file.position), length,
                                                 static_cast<std::uint8_t*>(destination));
        file.position += static_cast<sf_count_t>(got);
        return static_cast<sf_count_t>(got);
    } catch (const ReadError&) {
        return 0;  // libsndfile sees the file end; its error names the failed read
    }
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<SourceFile*>(user)->position; }

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Reads in blocks, so a header that claims more frames than the file holds
// costs no memory.
template <typename Sample, typename ReadFrames>
std::vector<Trace> Deinterleave(SNDFILE* file, int channels, ReadFrames readFrames) {
    constexpr sf_count_t kBlockFrames = 16384;
    std::vector<Trace> traces(static_cast<std::size_t>(channels));
    std::vector<Sample> block(static_cast<std::size_t>(kBlockFrames * channels));
    while (true) {
        const sf_count_t frames = readFrames(file, block.data(), kBlockFrames);
        if (frames <= 0) break;
        for (sf_count_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                traces[static_cast<std::size_t>(c)].samples.push_back(
                    block[static_cast<std::size_t>(f * channels + c)]);
            }
        }
    }
    return traces;
}

// libsndfile reads as many frames as the file holds, and for WAV, AIFF and
// other chunked formats shortens the frame count of a cut data chunk
// itself, leaving only a line in its log: "data : 16000 (should be 7978)".
std::optional<std::string> Truncation(SNDFILE* file, sf_count_t claimed, sf_count_t read) {
    if (claimed != SF_COUNT_MAX && read < claimed) {
        return "the header gives " + std::to_string(claimed) + " frames, the file holds " + std::to_string(read);
    }
    std::string log(8192, '\0');
    log.resize(static_cast<std::size_t>(sf_command(file, SFC_GET_LOG_INFO, &log[0], static_cast<int>(log.size()))));
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        char chunk[32];
        long long given = 0, held = 0;
        if (std::sscanf(line.c_str(), " %31[A-Za-z ] : %lld (should be %lld)", chunk, &given, &held) != 3) continue;
        std::string name(chunk);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if ((name == "data" || name == "SSND" || name == "Data Size") && given > held) {
            return "the header gives " + std::to_string(given) + " bytes of samples, the file holds " +
                   std::to_string(held) + " (" + std::to_string(read) + " frames)";
        }
    }
    return std::nullopt;
}

sf_count_t KnownSize(const ByteSource& source) {
    if (!source.Size()) throw std::logic_error("sound file of unknown size");
    return static_cast<sf_count_t>(*source.Size());
}

// The source opened by libsndfile, or its reason not to.
class OpenSoundFile {
public:
    explicit OpenSoundFile(ByteSource& source) : virtualFile_{source, KnownSize(source), 0} {
        static SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
        // A failed open leaves its reason in one global of the library.
        static std::mutex openLock;
        std::lock_guard<std::mutex> hold(openLock);
        file_.reset(sf_open_virtual(&io, SFM_READ, &info_, &virtualFile_));
        if (!file_) refusal_ = std::string("libsndfile: ") + sf_strerror(nullptr);
    }
    SNDFILE* file() const { return file_.get(); }
    const SF_INFO& info() const { return info_; }
    const std::string& refusal() const { return refusal_; }

private:
    SourceFile virtualFile_;
    SF_INFO info_{};
    std::unique_ptr<SNDFILE, SoundFileCloser> file_;
    std::string refusal_;
};

}  // namespace

std::optional<std::string> SoundFileRefusal(ByteSource& source) {
    if (LooksLikeMpegAudio(source)) return MpegAudioRefusal(source);
    const OpenSoundFile open(source);
    if (open.file()) return std::nullopt;
    return open.refusal();
}

SoundFileResult ReadSoundFile(ByteSource& source) {
    if (LooksLikeMpegAudio(source)) return ReadMpegAudio(source);
    const OpenSoundFile open(source);
    if (!open.file()) return {std::nullopt, open.refusal()};
    const SF_INFO& info = open.info();
    SNDFILE* file = open.file();
    if (info.channels < 1) throw ReadError("sound file with no channels");

    std::vector<Trace> traces;
    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        traces = Deinterleave<short>(file, info.channels, sf_readf_short);
    } else {
        traces = Deinterleave<double>(file, info.channels, sf_readf_double);
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) throw ReadError(sf_strerror(file));
    const std::optional<std::string> truncation =
        Truncation(file, info.frames, static_cast<sf_count_t>(traces.front().samples.size()));
    const std::string format = SoundFormatName(true, info.format & SF_FORMAT_TYPEMASK);
    const std::string encoding = SoundFormatName(false, info.format & SF_FORMAT_SUBMASK);
    for (std::size_t c = 0; c < traces.size(); ++c) {
        Trace& trace = traces[c];
        if (info.samplerate > 0) trace.sampleInterval = 1.0 / info.samplerate;
        if (truncation) trace.warnings.push_back({"truncated", *truncation});
        trace.headers = {{"format", format},
                         {"encoding", encoding},
                         {"channels", std::to_string(info.channels)},
                         {"channel", std::to_string(c)},
                         {"sample_rate", std::to_string(info.samplerate)}};
    }
    return {std::move(traces), {}};
}

}  // namespace calfirst_readers
