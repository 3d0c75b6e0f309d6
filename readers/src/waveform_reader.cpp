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

void HandOver(std::vector<Trace>&& traces, const TraceSink& take) {
    for (Trace& trace : traces) take(std::move(trace));
}

// What a format's test sees: the input's first bytes and the input itself.
// A test that runs a library to tell (libsndfile) leaves its refusal here:
// "libsndfile: ...".
struct Probe {
    const std::uint8_t* data;
    std::size_t size;
    ByteSource& source;
    std::string refusal;
};

// A format: its name and what help says of it, its test on the input's
// first bytes (none: read only when asked for), and its reader.
struct FormatEntry {
    WaveformFormat format;
    bool (*recognises)(Probe& probe);
    void (*read)(ByteSource& source, const ReadOptions& options, const TraceSink& take);
};

// libsndfile needs the size: a stream is read whole only once its first
// bytes are a sound file's.
bool RecognisesSoundFile(Probe& probe) {
    if (probe.source.Size()) {
        const std::optional<std::string> refusal = SoundFileRefusal(probe.source);
        probe.refusal = refusal.value_or("");
        return !refusal;
    }
    ByteSource first = ByteSource::OfMemory(probe.data, probe.size);
    const std::optional<std::string> refusal = SoundFileRefusal(first);
    probe.refusal = refusal.value_or("");
    if (refusal) return false;
    probe.source.LoadAll();
    return true;
}

void ReadSoundFileTraces(ByteSource& source, const ReadOptions&, const TraceSink& take) {
    SoundFileResult sound = ReadSoundFile(source);
    if (!sound.traces) throw ReadError(sound.refusal);
    for (Trace& trace : *sound.traces) take(std::move(trace));
}

// In the order they are told apart. Seismic Unix has no mark of its own: it
// is what libsndfile refuses and whose first trace headers fit the file.
const FormatEntry kFormats[] = {
    {{"SEG-2", "SEG-2", true},
     [](Probe& p) { return LooksLikeSeg2(p.data, p.size); },
     [](ByteSource& s, const ReadOptions& o, const TraceSink& take) { HandOver(ReadSeg2(s, o.int16), take); }},
    {{"miniSEED", "miniSEED (also the data records of a full SEED volume)", true},
     [](Probe& p) { return LooksLikeMiniSeed(p.data, p.size); },
     [](ByteSource& s, const ReadOptions& o, const TraceSink& take) { HandOver(ReadMiniSeed(s, o.int16), take); }},
    {{"SEG-Y", "SEG-Y", true},
     [](Probe& p) { return LooksLikeSegy(p.data, p.size); },
     [](ByteSource& s, const ReadOptions& o, const TraceSink& take) { ReadSegy(s, take, o.int16); }},
    {{"text", "text (one trace per column, header lines, a decimal comma with ';' or spaces, a time column)", true},
     [](Probe& p) { return LooksLikeText(p.data, p.size); },
     [](ByteSource& s, const ReadOptions& o, const TraceSink& take) { ReadText(s, {o.timeColumn, o.columns}, take); }},
    {{"sound file", "the sound files libsndfile reads (WAV and others; each channel a trace)", true},
     RecognisesSoundFile, ReadSoundFileTraces},
    {{"Seismic Unix", "Seismic Unix", true},
     [](Probe& p) { return LooksLikeSeismicUnix(p.data, p.size, p.source.Size().value_or(0)); },
     [](ByteSource& s, const ReadOptions&, const TraceSink& take) { ReadSeismicUnix(s, take); }},
    {{"raw int16", "raw little-endian int16", false}, nullptr,
     [](ByteSource& s, const ReadOptions& o, const TraceSink& take) {
         HandOver(ReadRawInt16(s, o.samplesPerTrace, o.int16), take);
     }},
};

// Errors, of the file and of its traces, start with the format; what take
// throws passes as it is.
void ReadAs(const FormatEntry& entry, ByteSource& source, const ReadOptions& options, const TraceSink& take) {
    const std::string format = entry.format.name;
    bool taking = false;
    const TraceSink named = [&](Trace&& trace) {
        if (!trace.error.empty()) trace.error = format + ", " + trace.error;
        taking = true;
        take(std::move(trace));
        taking = false;
    };
    try {
        entry.read(source, options, named);
    } catch (const ReadError& error) {
        if (taking) throw;
        throw ReadError(format + ", " + error.what());
    }
}

void ReadFrom(ByteSource& source, const ReadOptions& options, const TraceSink& take) {
    const std::vector<std::uint8_t> prefix = source.Read(0, kPrefixBytes);
    if (prefix.empty()) throw ReadError("file is empty");
    Probe probe{prefix.data(), prefix.size(), source, {}};
    for (const FormatEntry& entry : kFormats) {
        const bool chosen = options.raw ? !entry.recognises : entry.recognises && entry.recognises(probe);
        if (chosen) return ReadAs(entry, source, options, take);
    }
    throw ReadError("not a format calfirst recognises (" + WaveformFormatList() + "); " + probe.refusal);
}

std::vector<Trace> Collect(const std::function<void(const TraceSink&)>& read) {
    std::vector<Trace> traces;
    read([&traces](Trace&& trace) { traces.push_back(std::move(trace)); });
    return traces;
}

}  // namespace

std::vector<WaveformFormat> WaveformFormats() {
    std::vector<WaveformFormat> formats;
    for (const FormatEntry& entry : kFormats) formats.push_back(entry.format);
    return formats;
}

std::string WaveformFormatList() {
    std::string byContent, asked;
    for (const FormatEntry& entry : kFormats) {
        std::string& list = entry.format.byContent ? byContent : asked;
        list += (list.empty() ? "" : ", ") + std::string(entry.format.name);
    }
    return byContent + (asked.empty() ? "" : "; " + asked + " only when asked for");
}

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
