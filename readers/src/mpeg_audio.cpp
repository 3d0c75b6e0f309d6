#include "mpeg_audio.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <string>

#include "sound_formats.h"

namespace calfirst_readers {
namespace {

constexpr std::size_t kId3HeaderBytes = 10;

// libsndfile's test of a frame header: the sync bits, and a version, layer,
// bitrate and sample rate that are not the reserved ones.
bool IsFrameHeader(const std::uint8_t* h) {
    return h[0] == 0xff && (h[1] & 0xe0) == 0xe0 && (h[1] & 0x18) != 0x08 && (h[1] & 0x06) != 0 &&
           (h[2] & 0xf0) != 0xf0 && (h[2] & 0x0c) != 0x0c;
}

// Where the audio starts: after an ID3v2 tag (of versions 2 to 4), whose
// size is four 7-bit bytes, and its footer when it has one.
std::uint64_t AudioStart(ByteSource& source) {
    std::uint8_t tag[kId3HeaderBytes];
    if (source.Read(0, kId3HeaderBytes, tag) < kId3HeaderBytes || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3' ||
        tag[3] < 2 || tag[3] > 4) {
        return 0;
    }
    std::uint64_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (tag[i] & 0x7fu);
    return kId3HeaderBytes + size + ((tag[5] & 0x10) ? kId3HeaderBytes : 0);
}

// libmpg123 reads the source through these, as from a file.
struct Stream {
    ByteSource& source;
    std::uint64_t size;
    std::uint64_t position;
};

mpg123_ssize_t ReadStream(void* handle, void* buffer, size_t bytes) {
    Stream& stream = *static_cast<Stream*>(handle);
    if (stream.position >= stream.size) return 0;
    try {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, stream.size - stream.position));
        const std::size_t got = stream.source.Read(stream.position, length, static_cast<std::uint8_t*>(buffer));
        stream.position += got;
        return static_cast<mpg123_ssize_t>(got);
    } catch (const ReadError&) {
        return -1;  // libmpg123's error names the failed read
    }
}

off_t SeekStream(void* handle, off_t offset, int whence) {
    Stream& stream = *static_cast<Stream*>(handle);
    const off_t base = whence == SEEK_CUR ? static_cast<off_t>(stream.position)
                       : whence == SEEK_END ? static_cast<off_t>(stream.size)
                                            : 0;
    const off_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) > stream.size) return -1;
    stream.position = static_cast<std::uint64_t>(target);
    return target;
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

std::string Reason(mpg123_handle* handle, const std::string& what) {
    return "libmpg123: MPEG audio " + what + ": " + mpg123_strerror(handle);
}

// The stream opened as libsndfile opens it: its format, its length in
// frames (scanned where its headers give none; negative when unknown) and
// its layer; or the reason it cannot be, for which libsndfile refuses it.
class OpenMpeg {
public:
    explicit OpenMpeg(ByteSource& source) : stream_{source, 0, 0} {
        source.LoadAll();
        stream_.size = *source.Size();
        int error = MPG123_OK;
        handle_.reset(mpg123_new(nullptr, &error));
        if (!handle_) {
            refusal_ = std::string("libmpg123: no decoder: ") + mpg123_plain_strerror(error);
            return;
        }
        mpg123_handle* handle = handle_.get();
        // libsndfile's settings, and quiet.
        mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 1.0);
        mpg123_param(handle, MPG123_ADD_FLAGS,
                     MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN | MPG123_QUIET, 1.0);
        if (mpg123_replace_reader_handle(handle, ReadStream, SeekStream, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle, &stream_) != MPG123_OK) {
            refusal_ = Reason(handle, "that cannot be opened");
            return;
        }
        int encoding = 0;
        if (mpg123_getformat(handle, &rate_, &channels_, &encoding) != MPG123_OK) {
            refusal_ = Reason(handle, "in which no frame gives a format");
            return;
        }
        frames_ = mpg123_length(handle);
        if (frames_ <= 0) {
            if (mpg123_scan(handle) != MPG123_OK) {
                refusal_ = Reason(handle, "that cannot be scanned");
                return;
            }
            frames_ = mpg123_length(handle);
        }
        mpg123_frameinfo info{};
        if (mpg123_info(handle, &info) != MPG123_OK || info.layer < 1 || info.layer > 3 || channels_ < 1) {
            refusal_ = Reason(handle, "with no frame information");
            return;
        }
        layer_ = info.layer;
    }

    mpg123_handle* handle() const { return refusal_.empty() ? handle_.get() : nullptr; }
    const std::string& refusal() const { return refusal_; }
    long rate() const { return rate_; }
    int channels() const { return channels_; }
    off_t frames() const { return frames_; }
    int layer() const { return layer_; }

private:
    Stream stream_;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle_;
    std::string refusal_;
    long rate_ = 0;
    int channels_ = 0;
    off_t frames_ = -1;
    int layer_ = 0;
};

// As ReadSoundFile reads through libsndfile: blocks of so many frames, each
// decoded in libsndfile's buffers of floats; a buffer that cannot be decoded
// ends its block, and a block that gives nothing ends the stream.
constexpr std::size_t kBlockFrames = 16384;
constexpr std::size_t kBufferFloats = 2048;

}  // namespace

bool LooksLikeMpegAudio(ByteSource& source) {
    std::uint8_t header[4];
    return source.Read(AudioStart(source), sizeof header, header) == sizeof header && IsFrameHeader(header);
}

std::optional<std::string> MpegAudioRefusal(ByteSource& source) {
    const OpenMpeg open(source);
    if (open.handle()) return std::nullopt;
    return open.refusal();
}

SoundFileResult ReadMpegAudio(ByteSource& source) {
    const OpenMpeg open(source);
    mpg123_handle* handle = open.handle();
    if (!handle) return {std::nullopt, open.refusal()};
    const std::size_t channels = static_cast<std::size_t>(open.channels());
    const std::size_t most = open.frames() >= 0 ? static_cast<std::size_t>(open.frames()) : SIZE_MAX;
    std::vector<Trace> traces(channels);
    std::vector<float> buffer(kBufferFloats);
    std::size_t read = 0;
    while (read < most) {
        std::vector<float> block;
        int failed = MPG123_OK;
        while (block.size() < kBlockFrames * channels) {
            const std::size_t ask = std::min(kBufferFloats, kBlockFrames * channels - block.size());
            std::size_t done = 0;
            const int status = mpg123_read(handle, reinterpret_cast<unsigned char*>(buffer.data()), ask * sizeof(float),
                                           &done);
            if (status != MPG123_OK && status != MPG123_DONE) {
                failed = status;
                break;
            }
            if (done == 0) break;
            block.insert(block.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(done / sizeof(float)));
        }
        const std::size_t frames = std::min(block.size() / channels, most - read);
        if (frames == 0) {
            if (failed == MPG123_NEW_FORMAT) {
                throw ReadError("MPEG audio that changes its format after " + std::to_string(read) + " frames");
            }
            if (failed != MPG123_OK) {
                throw ReadError("MPEG audio that cannot be decoded after " + std::to_string(read) +
                                " frames: " + mpg123_strerror(handle));
            }
            break;
        }
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) traces[c].samples.push_back(block[f * channels + c]);
        }
        read += frames;
    }
    const int layer = open.layer() == 1   ? SF_FORMAT_MPEG_LAYER_I
                      : open.layer() == 2 ? SF_FORMAT_MPEG_LAYER_II
                                          : SF_FORMAT_MPEG_LAYER_III;
    const std::string format = SoundFormatName(true, SF_FORMAT_MPEG);
    const std::string encoding = SoundFormatName(false, layer);
    for (std::size_t c = 0; c < channels; ++c) {
        Trace& trace = traces[c];
        if (open.rate() > 0) trace.sampleInterval = 1.0 / static_cast<double>(open.rate());
        if (most != SIZE_MAX && read < most) {
            trace.warnings.push_back({"truncated", "the header gives " + std::to_string(most) +
                                                       " frames, the file holds " + std::to_string(read)});
        }
        trace.headers = {{"format", format},
                         {"encoding", encoding},
                         {"channels", std::to_string(channels)},
                         {"channel", std::to_string(c)},
                         {"sample_rate", std::to_string(open.rate())}};
    }
    return {std::move(traces), {}};
}

}  // namespace calfirst_readers
