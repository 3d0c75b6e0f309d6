#include "mseed_reader.h"

#include <libmseed.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "int16_samples.h"

namespace calfirst_readers {
namespace {

// libmseed 2 keeps its log settings and some decoder settings in globals, so
// every use goes through this lock.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

std::string& LastDiagnostic() {
    static std::string text;
    return text;
}

void KeepDiagnostic(char* message) {
    LastDiagnostic() = message;
    while (!LastDiagnostic().empty() &&
           (LastDiagnostic().back() == '\n' || LastDiagnostic().back() == ' ')) {
        LastDiagnostic().pop_back();
    }
}

void IgnoreMessage(char*) {}

// Under the lock: the library prints nothing itself; its error text goes
// into the message of the ReadError instead.
void QuietLibrary() {
    static bool done = false;
    if (!done) ms_loginit(IgnoreMessage, nullptr, KeepDiagnostic, nullptr);
    done = true;
}

// libmseed 2 trusts the header's sample count, data offset and blockette
// lengths and reads as far as they say, so every record is checked against
// its bytes here before libmseed sees it.
constexpr std::size_t kFixedHeaderBytes = 48;
constexpr int kShortestRecord = 7;  // 2^7 bytes, libmseed's MINRECLEN
constexpr int kLongestRecord = 20;  // MAXRECLEN
constexpr std::size_t kSteimFrameBytes = 64;
constexpr std::size_t kBlockette2000Fields = 15;  // up to its opaque data

// What libmseed's decoders read: so many bytes a sample, or for Steim
// frames at most so many differences a 32-bit word.
struct StoredSamples {
    int encoding;
    std::size_t sampleBytes;
    std::size_t perSteimWord;
};
constexpr StoredSamples kEncodings[] = {
    {DE_ASCII, 1, 0},       {DE_INT16, 2, 0},       {DE_INT32, 4, 0},  {DE_FLOAT32, 4, 0},
    {DE_FLOAT64, 8, 0},     {DE_STEIM1, 0, 4},      {DE_STEIM2, 0, 7}, {DE_GEOSCOPE24, 3, 0},
    {DE_GEOSCOPE163, 2, 0}, {DE_GEOSCOPE164, 2, 0}, {DE_CDSN, 2, 0},   {DE_SRO, 2, 0},
    {DE_DWWSSN, 2, 0}};

const StoredSamples* FindEncoding(int encoding) {
    for (const StoredSamples& e : kEncodings) {
        if (e.encoding == encoding) return &e;
    }
    return nullptr;
}

// Bytes msr_unpack copies from a blockette it knows: its whole structure,
// which for several types is longer than the length ms_blktlen gives.
std::size_t BytesCopied(std::uint16_t type, std::size_t length) {
    std::size_t structure = 0;
    switch (type) {
        case 100: structure = sizeof(blkt_100_s); break;
        case 200: structure = sizeof(blkt_200_s); break;
        case 201: structure = sizeof(blkt_201_s); break;
        case 300: structure = sizeof(blkt_300_s); break;
        case 310: structure = sizeof(blkt_310_s); break;
        case 320: structure = sizeof(blkt_320_s); break;
        case 390: structure = sizeof(blkt_390_s); break;
        case 395: structure = sizeof(blkt_395_s); break;
        case 400: structure = sizeof(blkt_400_s); break;
        case 405: structure = sizeof(blkt_405_s); break;
        case 500: structure = sizeof(blkt_500_s); break;
        case 1000: structure = sizeof(blkt_1000_s); break;
        case 1001: structure = sizeof(blkt_1001_s); break;
        default: break;
    }
    return std::max(length, 4 + structure);
}

// libmseed's header signature, on unsigned bytes.
bool IsRecordHeader(const std::uint8_t* r) {
    for (int i = 0; i < 6; ++i) {
        if (!std::isdigit(r[i]) && r[i] != ' ' && r[i] != 0) return false;
    }
    return (r[6] == 'D' || r[6] == 'R' || r[6] == 'Q' || r[6] == 'M') && (r[7] == ' ' || r[7] == 0) &&
           r[24] <= 23 && r[25] <= 59 && r[26] <= 60;
}

// 16-bit header fields in the order libmseed picks: the host's, unless the
// start year and day make sense only swapped.
class HeaderFields {
public:
    explicit HeaderFields(const std::uint8_t* record) : record_(record) {
        swapped_ = !MS_ISVALIDYEARDAY(Host(20), Host(22));
    }
    std::uint16_t operator()(std::size_t at) const {
        const std::uint16_t value = Host(at);
        return swapped_ ? static_cast<std::uint16_t>(value >> 8 | value << 8) : value;
    }
    bool swapped() const { return swapped_; }

private:
    std::uint16_t Host(std::size_t at) const {
        std::uint16_t value;
        std::memcpy(&value, record_ + at, sizeof value);
        return value;
    }
    const std::uint8_t* record_;
    bool swapped_;
};

// The header fields that bound libmseed's reads, each checked.
struct RecordLayout {
    std::size_t length = 0;
    int encoding = -1;
    std::size_t samples = 0;
    std::size_t dataOffset = 0;
};

// The record at byte `at`, with `left` bytes from there to the end of the
// input. The blockettes are walked as libmseed's msr_unpack walks them, so
// that each one it reads lies within the record.
RecordLayout CheckRecord(const std::uint8_t* record, std::size_t left, std::size_t at) {
    const auto refuse = [at](const std::string& what) {
        return ReadError("byte " + std::to_string(at) + ": " + what);
    };
    if (left < kFixedHeaderBytes) {
        throw refuse("record truncated, " + std::to_string(kFixedHeaderBytes - left) +
                     " more bytes needed for its fixed header");
    }
    if (!IsRecordHeader(record)) throw refuse("not a miniSEED record header");
    const HeaderFields field(record);
    if (!MS_ISVALIDYEARDAY(field(20), field(22))) {
        throw refuse("start year " + std::to_string(field(20)) + ", day " + std::to_string(field(22)) +
                     " make sense in neither byte order");
    }
    RecordLayout layout;
    layout.samples = field(30);
    layout.dataOffset = field(44);

    std::size_t limit = left;  // the record's length, once blockette 1000 gives it
    std::size_t reach = 0;     // the furthest byte libmseed copies from a blockette
    bool found = false;
    for (std::size_t blockette = field(46); blockette != 0 && blockette < limit;) {
        const auto where = [&] { return "blockette at byte " + std::to_string(at + blockette); };
        if (blockette < kFixedHeaderBytes) throw refuse(where() + " lies in the fixed header");
        if (blockette + 4 > limit) throw refuse(where() + " runs past the record");
        const std::uint16_t type = field(blockette);
        const std::uint16_t next = field(blockette + 2);
        const auto named = [&] {
            return "blockette " + std::to_string(type) + " at byte " + std::to_string(at + blockette);
        };
        // Blockette 2000 gives its own length, after the type and next fields.
        if (type == 2000 && blockette + 6 > limit) throw refuse(named() + " runs past the record");
        const std::size_t length =
            ms_blktlen(type, reinterpret_cast<const char*>(record + blockette), field.swapped());
        if (length == 0) {
            // A type libmseed does not know: it reads no further, nor do we.
            if (!found) throw refuse("no blockette 1000 before " + named() + ", whose length is unknown");
            break;
        }
        if (type == 2000 && length < kBlockette2000Fields) {
            throw refuse(named() + " is " + std::to_string(length) + " bytes, shorter than its own fields");
        }
        const std::size_t end = blockette + BytesCopied(type, length);
        if (end > limit) throw refuse(named() + " runs past the record");
        reach = std::max(reach, end);
        if (type == 1000) {
            if (found) throw refuse("second blockette 1000, at byte " + std::to_string(at + blockette));
            found = true;
            layout.encoding = record[blockette + 4];
            const int exponent = record[blockette + 6];
            if (exponent < kShortestRecord || exponent > kLongestRecord) {
                throw refuse("record length 2^" + std::to_string(exponent) + " in " + named() +
                             " is outside 2^7 to 2^20 bytes");
            }
            layout.length = std::size_t{1} << exponent;
            if (layout.length > left) {
                throw refuse("record truncated, " + std::to_string(layout.length - left) +
                             " more bytes needed");
            }
            limit = layout.length;
            if (reach > limit) {
                throw refuse("the blockettes up to " + named() + " run past the record's " +
                             std::to_string(limit) + " bytes");
            }
        }
        if (next != 0 && next < blockette + length) throw refuse(named() + " is followed by one inside it");
        blockette = next;
    }
    if (!found) throw refuse("no blockette 1000, so the record's length and encoding are unknown");

    if (layout.samples == 0) return layout;  // nothing is decoded
    if (layout.dataOffset < kFixedHeaderBytes || layout.dataOffset >= layout.length) {
        throw refuse("data offset " + std::to_string(layout.dataOffset) + " lies outside the record's " +
                     std::to_string(kFixedHeaderBytes) + " to " + std::to_string(layout.length) + " bytes");
    }
    const StoredSamples* stored = FindEncoding(layout.encoding);
    if (!stored) throw refuse("encoding " + std::to_string(layout.encoding) + " is not one libmseed decodes");
    const std::size_t room = layout.length - layout.dataOffset;
    const std::string samples = std::to_string(layout.samples) + " samples";
    if (stored->sampleBytes > 0) {
        const std::size_t needed = layout.samples * stored->sampleBytes;
        if (needed > room) {
            throw refuse(samples + " of " + std::to_string(stored->sampleBytes) + " bytes need " +
                         std::to_string(needed) + ", but the record holds " + std::to_string(room) +
                         " after its data offset " + std::to_string(layout.dataOffset));
        }
    } else {
        // The first frame spends two of its fifteen words on the first and last sample.
        const std::size_t frames = room / kSteimFrameBytes;
        const std::size_t most = frames == 0 ? 0 : (15 * frames - 2) * stored->perSteimWord;
        if (layout.samples > most) {
            throw refuse(samples + " cannot fit in the record's " + std::to_string(frames) +
                         " Steim frames, which hold at most " + std::to_string(most));
        }
    }
    return layout;
}

std::string LibraryError(int status) {
    std::string what = ms_errorstr(status);
    if (!LastDiagnostic().empty()) what += " (" + LastDiagnostic() + ")";
    return what;
}

struct GroupDeleter {
    void operator()(MSTraceGroup* group) const { mst_freegroup(&group); }
};
// msr_unpack fills the same record again and again.
struct ParsedRecord {
    MSRecord* record = nullptr;
    ~ParsedRecord() { msr_free(&record); }
};

// What the records of one trace said beyond their samples: their quality
// codes, each once, and the checks libmseed's decoder found failed.
struct TraceNotes {
    std::string qualities;
    std::size_t failedChecks = 0;
    std::string firstFailure;  // "byte N"
    std::string libraryWords;  // what libmseed said of it
};

static_assert(HPTMODULUS == 1000000, "start times are kept in microseconds, as libmseed's are");

Trace ToTrace(const MSTrace& source, const TraceNotes& notes, bool int16) {
    Trace trace;
    if (source.samprate > 0.0) trace.sampleInterval = 1.0 / source.samprate;
    trace.startTime = source.starttime;
    char start[32] = "";
    ms_hptime2isotimestr(source.starttime, start, 1);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.17g", source.samprate);
    std::string quality;
    for (char code : notes.qualities) quality += (quality.empty() ? "" : ", ") + std::string(1, code);
    trace.headers = {{"network", source.network},   {"station", source.station},
                     {"location", source.location}, {"channel", source.channel},
                     {"quality", quality},           {"start_time", start},
                     {"sample_rate", rate}};
    if (notes.failedChecks == 1) {
        trace.warnings.push_back({"steim-integrity", notes.firstFailure + ": the record's last sample is not the one "
                                                     "its Steim frames end on, so its samples may be wrong (libmseed: " +
                                                     notes.libraryWords + ")"});
    } else if (notes.failedChecks > 1) {
        trace.warnings.push_back({"steim-integrity", std::to_string(notes.failedChecks) +
                                                     " records' last samples are not the ones their Steim frames end "
                                                     "on, so their samples may be wrong; the first, " +
                                                     notes.firstFailure + " (libmseed: " + notes.libraryWords + ")"});
    }
    const std::size_t count = static_cast<std::size_t>(source.numsamples);
    if (int16 && source.sampletype == 'i') {
        const auto* values = static_cast<const std::int32_t*>(source.datasamples);
        if (FillInt16(count, [values](std::size_t i) { return values[i]; }, trace.int16Samples)) return trace;
    }
    trace.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (source.sampletype) {
            case 'i': trace.samples[i] = static_cast<const std::int32_t*>(source.datasamples)[i]; break;
            case 'f': trace.samples[i] = static_cast<const float*>(source.datasamples)[i]; break;
            default: trace.samples[i] = static_cast<const double*>(source.datasamples)[i]; break;
        }
    }
    return trace;
}

// Every record starts at a multiple of libmseed's shortest record from the
// start of the file, so that is the step over bytes that are no record.
constexpr std::size_t kRecordStep = std::size_t{1} << kShortestRecord;
constexpr std::size_t kLongestRecordBytes = std::size_t{1} << kLongestRecord;

bool IsDataRecordHeader(const std::uint8_t* r, std::size_t left) {
    if (left < kFixedHeaderBytes || !IsRecordHeader(r)) return false;
    const HeaderFields field(r);
    return MS_ISVALIDYEARDAY(field(20), field(22));
}

bool SequenceNumber(const std::uint8_t* r) {
    return std::all_of(r, r + 6, [](std::uint8_t c) { return std::isdigit(c) != 0; });
}

// A control header of a full SEED volume (volume, abbreviation, station or
// time span), whose first blockette type follows.
bool IsControlHeader(const std::uint8_t* r, std::size_t left) {
    return left >= 11 && SequenceNumber(r) && std::strchr("VAST", r[6]) && r[6] != 0 &&
           (r[7] == ' ' || r[7] == '*') && std::isdigit(r[8]) && std::isdigit(r[9]) && std::isdigit(r[10]);
}

// The start of a data record header whose rest the end of the file cut off.
bool IsCutHeader(const std::uint8_t* r, std::size_t left) {
    return left >= 8 && left < kFixedHeaderBytes && SequenceNumber(r) && std::strchr("DRQM", r[6]) &&
           r[6] != 0 && r[7] == ' ';
}

// A sliding view of the source: each byte is read once, and about a record
// is kept.
class RecordWindow {
public:
    explicit RecordWindow(ByteSource& source) : source_(source) {}

    // Up to length bytes from offset, fewer only at the end of the input.
    // Offsets only grow.
    std::pair<const std::uint8_t*, std::size_t> View(std::uint64_t offset, std::size_t length) {
        std::uint64_t skip = offset - start_;
        if (skip >= bytes_.size() || skip >= kLongestRecordBytes) {
            const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skip, bytes_.size()));
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
            start_ = offset - (skip - drop);
            if (start_ != offset) {  // skipped past what was read
                bytes_.clear();
                start_ = offset;
            }
            skip = 0;
            source_.Forget(start_);
        }
        const std::size_t at = static_cast<std::size_t>(skip);
        if (bytes_.size() < at + length && !ended_) {
            const std::size_t want = std::max(at + length - bytes_.size(), kReadAhead);
            const std::vector<std::uint8_t> more = source_.Read(start_ + bytes_.size(), want);
            ended_ = more.size() < want;
            bytes_.insert(bytes_.end(), more.begin(), more.end());
        }
        return {bytes_.data() + at, std::min(length, bytes_.size() - at)};
    }

private:
    static constexpr std::size_t kReadAhead = 65536;
    ByteSource& source_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t start_ = 0;
    bool ended_ = false;
};

const char* SampleTypeName(char type) {
    switch (type) {
        case 'i': return "integers";
        case 'f': return "32-bit floats";
        case 'd': return "64-bit floats";
        default: return "text";
    }
}

// Why a decoded record joins no trace of the group: the trace of its stream
// that it continues holds samples of another type.
std::string WhyNotJoined(const MSRecord& record, MSTraceGroup* group) {
    for (const MSTrace* trace = group->traces; trace; trace = trace->next) {
        if (trace->sampletype != record.sampletype && std::strcmp(trace->network, record.network) == 0 &&
            std::strcmp(trace->station, record.station) == 0 && std::strcmp(trace->location, record.location) == 0 &&
            std::strcmp(trace->channel, record.channel) == 0) {
            char name[64];
            msr_srcname(const_cast<MSRecord*>(&record), name, 0);
            return "record of stream " + std::string(name) + " holds " + SampleTypeName(record.sampletype) +
                   " (encoding " + std::to_string(record.encoding) + ", " + ms_encodingstr(record.encoding) +
                   "), but the records before it hold " + SampleTypeName(trace->sampletype) +
                   ", and one trace holds samples of one type";
        }
    }
    return "record could not join a trace" + (LastDiagnostic().empty() ? std::string() : " (" + LastDiagnostic() + ")");
}

// A record of text (a log), which has no samples.
struct TextRecord {
    std::string stream;
};

// One data record decoded by libmseed and added to the group, and the
// trace it joined; a ReadError when libmseed reads it otherwise than it was
// checked, or cannot decode it. A record of text is not decoded.
std::variant<MSTrace*, TextRecord> AddRecord(const std::uint8_t* bytes, const RecordLayout& layout,
                                             std::uint64_t offset, MSRecord*& parsed, MSTraceGroup* group,
                                             std::string& failedCheck) {
    const auto refuse = [offset](const std::string& what) {
        return ReadError("byte " + std::to_string(offset) + ": " + what);
    };
    // Exactly the record, so that a sanitizer sees any read past it.
    std::vector<char> record(bytes, bytes + layout.length);
    const int length = static_cast<int>(layout.length);
    // The header alone first: the samples are decoded only if libmseed
    // reads the same bounds (its UNPACK_* environment settings can differ).
    LastDiagnostic().clear();
    int status = msr_unpack(record.data(), length, &parsed, 0, 0);
    if (status != MS_NOERROR) throw refuse(LibraryError(status));
    const MSRecord& header = *parsed;
    if (header.reclen != length || static_cast<std::uint8_t>(header.encoding) != layout.encoding ||
        header.samplecnt != static_cast<std::int64_t>(layout.samples) || !header.fsdh ||
        header.fsdh->data_offset != layout.dataOffset) {
        throw refuse("libmseed reads the record's length, encoding or sample count differently");
    }
    if (layout.encoding == DE_ASCII) {
        char name[64];
        return TextRecord{msr_srcname(parsed, name, 0)};
    }
    LastDiagnostic().clear();
    status = msr_unpack(record.data(), length, &parsed, 1, 0);
    if (status != MS_NOERROR) throw refuse(LibraryError(status));
    // The decoder says so, and decodes the samples all the same.
    const std::size_t check = LastDiagnostic().find("Data integrity check");
    failedCheck = check == std::string::npos ? std::string() : LastDiagnostic().substr(check);
    LastDiagnostic().clear();
    MSTrace* joined = mst_addmsrtogroup(group, parsed, 0, -1.0, -1.0);
    if (!joined) throw refuse(WhyNotJoined(*parsed, group));
    return joined;
}

std::string Bytes(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

bool LooksLikeMiniSeed(const std::uint8_t* data, std::size_t size) {
    // A file cut inside its first record's fixed header, so that the reader says so.
    if (size < kFixedHeaderBytes) return IsCutHeader(data, size);
    // A full SEED volume starts with control headers; a miniSEED file may
    // start with noise records, a data record following at a record step.
    if (IsControlHeader(data, size)) return true;
    if (SequenceNumber(data) && data[6] == ' ') {
        for (std::size_t at = kRecordStep; at < size; at += kRecordStep) {
            if (IsDataRecordHeader(data + at, size - at)) return true;
        }
    }
    // ms_detect reads a blockette's type and next fields at any offset up to
    // the buffer's length, so a short buffer gets zeros behind it. Offsets are
    // 16-bit: past that it never reads beyond a longer one.
    constexpr std::size_t reach = 0xffff + 4;
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<char> padded;
    if (size < reach) {
        padded.assign(bytes, bytes + size);
        padded.resize(size + 4, 0);
        bytes = padded.data();
    }
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    std::lock_guard<std::mutex> hold(LibraryLock());
    QuietLibrary();
    return ms_detect(bytes, length) >= 0;
}

std::vector<Trace> ReadMiniSeed(ByteSource& source, bool int16) {
    std::lock_guard<std::mutex> hold(LibraryLock());
    QuietLibrary();
    std::unique_ptr<MSTraceGroup, GroupDeleter> group(mst_initgroup(nullptr));
    ParsedRecord parsed;
    RecordWindow window(source);
    std::vector<Trace> damaged;
    std::vector<Warning> warnings;
    std::map<const MSTrace*, TraceNotes> notes;
    std::size_t textRecords = 0;
    std::uint64_t firstTextRecord = 0;
    std::vector<std::string> textStreams;

    // Bytes skipped since the last record: noise, control headers, or the
    // rest of a damaged record.
    enum class Skipping { kNothing, kNoise, kControl, kDamaged } skipping = Skipping::kNothing;
    std::uint64_t skippedFrom = 0;
    const auto endSkip = [&](std::uint64_t end, bool atEnd = false) {
        const std::uint64_t length = end - skippedFrom;
        if (skipping == Skipping::kNoise && atEnd && length < kFixedHeaderBytes) {
            warnings.push_back({"trailing-bytes", Bytes(length) + " after the last record, too few for one, "
                                                  "left unread"});
        } else if (skipping == Skipping::kNoise && atEnd && length % kRecordStep != 0) {
            // No whole records: the file ends inside one whose header is lost.
            Trace entry;
            entry.error = "byte " + std::to_string(skippedFrom) + ": the last " + Bytes(length) +
                          " are no whole record: the file ends inside a record";
            damaged.push_back(std::move(entry));
        } else if (skipping == Skipping::kNoise) {
            warnings.push_back({"noise-records", "bytes " + std::to_string(skippedFrom) + " to " +
                                                     std::to_string(end - 1) +
                                                     " hold no data record (noise or padding); skipped"});
        }
        skipping = Skipping::kNothing;
    };
    const auto skip = [&](Skipping what, std::uint64_t at) {
        if (skipping == Skipping::kNothing || (what != Skipping::kNoise && skipping != what)) {
            endSkip(at);
            skipping = what;
            skippedFrom = at;
        }
    };

    std::uint64_t offset = 0;
    while (true) {
        const auto [bytes, left] = window.View(offset, kLongestRecordBytes);
        if (left == 0) break;
        if (IsDataRecordHeader(bytes, left) || IsCutHeader(bytes, left)) {
            try {
                const RecordLayout layout = CheckRecord(bytes, left, static_cast<std::size_t>(offset));
                std::string failedCheck;
                const std::variant<MSTrace*, TextRecord> added =
                    AddRecord(bytes, layout, offset, parsed.record, group.get(), failedCheck);
                if (const TextRecord* text = std::get_if<TextRecord>(&added)) {
                    if (textRecords++ == 0) firstTextRecord = offset;
                    if (std::find(textStreams.begin(), textStreams.end(), text->stream) == textStreams.end()) {
                        textStreams.push_back(text->stream);
                    }
                } else {
                    TraceNotes& kept = notes[std::get<MSTrace*>(added)];
                    if (kept.qualities.find(parsed.record->dataquality) == std::string::npos) {
                        kept.qualities += parsed.record->dataquality;
                    }
                    if (!failedCheck.empty() && kept.failedChecks++ == 0) {
                        kept.firstFailure = "byte " + std::to_string(offset);
                        kept.libraryWords = failedCheck;
                    }
                }
                endSkip(offset);
                offset += layout.length;
                continue;
            } catch (const ReadError& error) {
                endSkip(offset);
                Trace entry;
                entry.error = error.what();
                damaged.push_back(std::move(entry));
                skip(Skipping::kDamaged, offset);
            }
        } else if (IsControlHeader(bytes, left)) {
            skip(Skipping::kControl, offset);
        } else if (skipping == Skipping::kNothing || skipping == Skipping::kNoise) {
            skip(Skipping::kNoise, offset);
        }
        offset += std::min<std::uint64_t>(kRecordStep, left);
    }
    endSkip(offset, true);
    if (textRecords > 0) {
        std::string streams;
        for (const std::string& stream : textStreams) streams += (streams.empty() ? "" : ", ") + stream;
        const std::string first = std::to_string(firstTextRecord);
        warnings.push_back({"text-records", (textRecords == 1 ? "the record at byte " + first + " holds"
                                                              : std::to_string(textRecords) +
                                                                    " records, the first at byte " + first + ", hold") +
                                                " text (" + streams + "), not samples; skipped"});
    }

    std::vector<Trace> traces;
    for (const MSTrace* trace = group->traces; trace; trace = trace->next) {
        traces.push_back(ToTrace(*trace, notes[trace], int16));
    }
    if (traces.empty() && damaged.empty()) {
        throw ReadError((textRecords > 0 ? "no samples in " : "no data record in ") + Bytes(offset) +
                        (warnings.empty() ? std::string() : ": " + warnings.back().message));
    }
    for (Trace& entry : damaged) traces.push_back(std::move(entry));
    for (Trace& trace : traces) trace.warnings.insert(trace.warnings.begin(), warnings.begin(), warnings.end());
    return traces;
}

}  // namespace calfirst_readers
