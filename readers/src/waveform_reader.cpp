#include "calfirst_readers.h"

#include <functional>
#include <memory>

#include "byte_source.h"
#include "mseed_reader.h"
#include "raw_reader.h"
#include "seg2_reader.h"
#include "segy_reader.h"
#include "sound_file_reader.h"
#include "text_reader.h"

namespace calfirst_readers {
namespace {

// Enough for every format's test: miniSEED's reaches a blockette at any
// 16-bit offset.
constexpr std::size_t kPrefixBytes = 0xffff + 8;

// Errors, of the file and of its traces, start with the format; what take
// throws passes as it is.
template <typename Reader>
void ReadAs(const char* format, const TraceSink& take, Reader reader) {
    bool taking = false;
    const TraceSink named = [&](Trace&& trace) {
        if (!trace.error.empty()) trace.error = std::string(format) + ", " + trace.error;
        taking = true;
        take(std::move(trace));
        taking = false;
    };
    try {
        reader(named);
    } catch (const ReadError& error) {
        if (taking) throw;
        throw ReadError(std::string(format) + ", " + error.what());
    }
}

// A reader that gives all of its traces at once, as one that hands them
// over.
template <typename Reader>
auto AllAtOnce(Reader reader) {
    return [reader](const TraceSink& take) {
        for (Trace& trace : reader()) take(std::move(trace));
    };
}

[[noreturn]] void Unrecognised(const std::string& refusal) {
    throw ReadError("not a format calfirst recognises (SEG-2, SEG-Y, Seismic Unix, miniSEED, sound file, text; "
                    "raw int16 only when asked for); libsndfile: " + refusal);
}

void ReadFrom(ByteSource& source, const ReadOptions& options, const TraceSink& take) {
    const std::vector<std::uint8_t> prefix = source.Read(0, kPrefixBytes);
    const std::uint8_t* data = prefix.data();
    const std::size_t size = prefix.size();
    if (size == 0) throw ReadError("file is empty");
    if (options.raw) {
        return ReadAs("raw int16", take, AllAtOnce([&] { return ReadRawInt16(source, options.samplesPerTrace); }));
    }
    if (LooksLikeSeg2(data, size)) return ReadAs("SEG-2", take, AllAtOnce([&] { return ReadSeg2(source); }));
    if (LooksLikeMiniSeed(data, size)) return ReadAs("miniSEED", take, AllAtOnce([&] { return ReadMiniSeed(source); }));
    if (LooksLikeSegy(data, size)) return ReadAs("SEG-Y", take, [&](const TraceSink& each) { ReadSegy(source, each); });
    if (LooksLikeText(data, size)) {
        return ReadAs("text", take, AllAtOnce([&] { return ReadText(source, {options.timeColumn, options.columns}); }));
    }
    // Seismic Unix has no mark of its own: it is what libsndfile refuses and
    // whose first trace headers fit the file.
    const auto unrecognised = [&](const std::string& refusal) {
        if (!LooksLikeSeismicUnix(data, size, source.Size().value_or(0))) Unrecognised(refusal);
        ReadAs("Seismic Unix", take, [&](const TraceSink& each) { ReadSeismicUnix(source, each); });
    };
    // libsndfile needs the size: a stream is read whole only once its first
    // bytes are a sound file's.
    if (!source.Size()) {
        ByteSource first = ByteSource::OfMemory(data, size);
        if (const std::optional<std::string> refusal = SoundFileRefusal(first)) return unrecognised(*refusal);
        source.LoadAll();
    }
    std::optional<std::string> refusal;
    ReadAs("sound file", take, [&](const TraceSink& each) {
        SoundFileResult sound = ReadSoundFile(source);
        if (!sound.traces) {
            refusal = sound.refusal;
            return;
        }
        for (Trace& trace : *sound.traces) each(std::move(trace));
    });
    if (refusal) unrecognised(*refusal);
}

std::vector<Trace> Collect(const std::function<void(const TraceSink&)>& read) {
    std::vector<Trace> traces;
    read([&traces](Trace&& trace) { traces.push_back(std::move(trace)); });
    return traces;
}

}  // namespace

void ReadWaveform(const std::uint8_t* data, std::size_t size, const ReadOptions& options, const TraceSink& take) {
    ByteSource source = ByteSource::OfMemory(data, size);
    ReadFrom(source, options, take);
}

void ReadWaveformFile(const std::string& path, const ReadOptions& options, const TraceSink& take) {
    ByteSource source = ByteSource::OpenFile(path);
    ReadFrom(source, options, take);
}

void ReadWaveformStream(std::FILE* stream, const ReadOptions& options, const TraceSink& take) {
    ByteSource source = ByteSource::OfStream(stream);
    ReadFrom(source, options, take);
}

std::vector<Trace> ReadWaveform(const std::uint8_t* data, std::size_t size, const ReadOptions& options) {
    return Collect([&](const TraceSink& take) { ReadWaveform(data, size, options, take); });
}

std::vector<Trace> ReadWaveform(const std::vector<std::uint8_t>& bytes, const ReadOptions& options) {
    return ReadWaveform(bytes.data(), bytes.size(), options);
}

std::vector<Trace> ReadWaveformFile(const std::string& path, const ReadOptions& options) {
    return Collect([&](const TraceSink& take) { ReadWaveformFile(path, options, take); });
}

std::vector<Trace> ReadWaveformStream(std::FILE* stream, const ReadOptions& options) {
    return Collect([&](const TraceSink& take) { ReadWaveformStream(stream, options, take); });
}

}  // namespace calfirst_readers
