#include "segy_reader.h"

#include <segyio/segy.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "byte_view.h"
#include "segy_fields.h"
#include "segy_samples.h"
#include "segy_text.h"
#include "segyio_file.h"
#include "text_reader.h"
#include "utc_time.h"

namespace calfirst_readers {
namespace {

constexpr std::size_t kTextHeaderSize = SEGY_TEXT_HEADER_SIZE;
constexpr std::size_t kBinaryHeaderSize = SEGY_BINARY_HEADER_SIZE;
constexpr std::size_t kHeadersEnd = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
constexpr std::size_t kTraceHeaderSize = SEGY_TRACE_HEADER_SIZE;
// Byte offsets from 0, as in the other readers' messages.
constexpr std::size_t kFormatAt = 3224;
constexpr std::size_t kBinarySamplesAt = 3220;
constexpr std::size_t kRevisionAt = 3500;
constexpr std::size_t kExtendedHeadersAt = 3504;
constexpr std::size_t kExtraTraceHeadersAt = 3506;
constexpr std::size_t kTraceSamplesAt = 114;
constexpr std::size_t kTraceIntervalAt = 116;
constexpr std::size_t kPrefixBytes = 65536;
// As many extended textual headers as a count can give, also when the
// binary header leaves their number open.
constexpr std::uint64_t kMostExtendedHeaders = 32767;

[[noreturn]] void Fail(std::uint64_t offset, const std::string& what) {
    throw ReadError("byte " + std::to_string(offset) + ": " + what);
}

bool SegyFormatCode(int code) { return code >= 1 && code <= 16; }

std::int32_t BinaryField(const char* header, int field) {
    std::int32_t value = 0;
    segy_get_bfield(header, field, &value);
    return value;
}

std::int32_t TraceField(const char* header, int field) {
    std::int32_t value = 0;
    segy_get_field(header, field, &value);
    return value;
}

// Counts and intervals are unsigned 16-bit fields, which segyio 1.8 reads
// as signed ones.
bool UnsignedField(int field) {
    return field == SEGY_TR_SAMPLE_COUNT || field == SEGY_TR_SAMPLE_INTER || field == SEGY_BIN_SAMPLES ||
           field == SEGY_BIN_SAMPLES_ORIG || field == SEGY_BIN_INTERVAL || field == SEGY_BIN_INTERVAL_ORIG;
}

std::int64_t FieldValue(std::int32_t value, int field) {
    return UnsignedField(field) ? static_cast<std::int64_t>(static_cast<std::uint32_t>(value) & 0xffffu) : value;
}

std::uint32_t SampleCount(const char* header) {
    return static_cast<std::uint32_t>(FieldValue(TraceField(header, SEGY_TR_SAMPLE_COUNT), SEGY_TR_SAMPLE_COUNT));
}

// SEG-Y's scalars: a positive one multiplies, a negative one divides, 0 is 1.
double Scalar(std::int32_t scalar) {
    if (scalar > 0) return scalar;
    if (scalar < 0) return 1.0 / -static_cast<double>(scalar);
    return 1.0;
}

// What the file's headers say about all of its traces.
struct FileLayout {
    bool lsb = false;
    bool int16 = false;  // ReadOptions::int16
    int format = SEGY_IEEE_FLOAT_4_BYTE;
    std::uint64_t firstTrace = 0;
    bool seismicUnix = false;
    bool countsVary = false;           // revision 1 or later without the fixed-length flag
    std::uint32_t binarySamples = 0;
    std::optional<double> binaryInterval;
    std::uint32_t extraHeaders = 0;    // additional 240-byte trace headers after each standard one
    double metres = 1.0;               // per unit of length: feet when the binary header says so
    std::vector<std::pair<std::string, std::string>> headers;  // the binary header's fields
    std::string textHeader;
};

void SetByteOrder(segy_file* file, bool lsb) { segy_set_format(file, lsb ? SEGY_LSB : SEGY_MSB); }

// Variable extended textual headers: the records up to the one that starts
// with ((SEG: EndText)), which is the last. Returns where the traces start.
std::uint64_t EndOfExtendedText(SegyioFile& file) {
    std::uint8_t raw[kTextHeaderSize];
    char text[kTextHeaderSize + 1] = {};
    for (std::uint64_t record = 0; record < kMostExtendedHeaders; ++record) {
        const std::uint64_t at = kHeadersEnd + record * kTextHeaderSize;
        if (file.Have(at, kTextHeaderSize) < kTextHeaderSize) {
            Fail(kExtendedHeadersAt, "the extended textual headers, of a number left open (-1), end in no record "
                                     "that starts with ((SEG: EndText)): the file ends at byte " +
                                         std::to_string(at + file.Have(at, kTextHeaderSize)));
        }
        file.ReadAt(at, kTextHeaderSize, raw);
        if (SegyTextEncoding(raw, kTextHeaderSize, true) == SegyText::kEbcdic) {
            if (segy_read_ext_textheader(file.handle(), static_cast<int>(record), text) != SEGY_OK) {
                Fail(at, "segyio cannot read extended textual header " + std::to_string(record));
            }
        } else {
            std::memcpy(text, raw, kTextHeaderSize);
        }
        file.Forget(at + kTextHeaderSize);
        if (StartsWithEndText(text, kTextHeaderSize)) return at + kTextHeaderSize;
    }
    Fail(kExtendedHeadersAt, "the extended textual headers, of a number left open (-1), end in no record that "
                             "starts with ((SEG: EndText)) within " +
                                 std::to_string(kMostExtendedHeaders) + " records");
}

FileLayout ReadFileHeaders(SegyioFile& file) {
    const std::uint64_t have = file.Have(0, kHeadersEnd);
    if (have < kHeadersEnd) {
        Fail(have, std::string("the file ends inside its ") +
                       (have < kTextHeaderSize ? "textual header (bytes 0 to 3199)" : "binary header (bytes 3200 to 3599)") +
                       ": a SEG-Y file cut short");
    }
    segy_file* fp = file.handle();
    FileLayout layout;
    char binary[SEGY_BINARY_HEADER_SIZE];
    for (bool lsb : {false, true}) {
        SetByteOrder(fp, lsb);
        if (segy_binheader(fp, binary) != SEGY_OK) Fail(kTextHeaderSize, "segyio cannot read the binary header");
        layout.lsb = lsb;
        if (SegyFormatCode(BinaryField(binary, SEGY_BIN_FORMAT))) break;
    }
    const std::int32_t format = BinaryField(binary, SEGY_BIN_FORMAT);
    if (!SegyFormatCode(format)) {
        Fail(kFormatAt, "the sample format code, " + std::to_string(format & 0xffff) + " read little-endian and " +
                            std::to_string(((format & 0xff) << 8) | ((format >> 8) & 0xff)) +
                            " big-endian, is no SEG-Y one");
    }
    if (SegySampleWidth(format) == 0) {
        Fail(kFormatAt, "sample format code " + std::to_string(format) + " (" + SegyFormatName(format) +
                            ") is not one calfirst reads (1 to 3, 5 to 12, 15 and 16)");
    }
    layout.format = format;
    std::uint8_t rawText[kTextHeaderSize];
    file.ReadAt(0, kTextHeaderSize, rawText);
    char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
    if (SegyTextEncoding(rawText, kTextHeaderSize, true) == SegyText::kEbcdic) {
        if (segy_read_textheader(fp, text) != SEGY_OK) Fail(0, "segyio cannot read the textual header");
    } else {
        std::memcpy(text, rawText, kTextHeaderSize);
    }
    layout.textHeader = TidySegyTextHeader(text);
    // Revision 2's fields, which segyio 1.8 does not know, as the file stores them.
    std::uint8_t raw[kBinaryHeaderSize];
    file.ReadAt(kTextHeaderSize, kBinaryHeaderSize, raw);
    // The major revision is byte 3501, or byte 3502 where writers store the
    // revision as a 16-bit number in the file's byte order (0x0002, or 0x0200
    // little-endian).
    const int major = raw[kRevisionAt - kTextHeaderSize] != 0 ? raw[kRevisionAt - kTextHeaderSize]
                                                              : raw[kRevisionAt + 1 - kTextHeaderSize];
    if (major >= 2) {
        const std::int16_t extra = ByteView(raw, kBinaryHeaderSize, !layout.lsb).I16(kExtraTraceHeadersAt - kTextHeaderSize);
        if (extra < 0) {
            Fail(kExtraTraceHeadersAt, "the number of additional trace headers, " + std::to_string(extra) +
                                           ", is no count");
        }
        layout.extraHeaders = static_cast<std::uint32_t>(extra);
    }
    const std::int32_t extended = BinaryField(binary, SEGY_BIN_EXT_HEADERS);
    if (extended < -1) {
        Fail(kExtendedHeadersAt, "the number of extended textual headers, " + std::to_string(extended) +
                                     ", is no count (-1 leaves it open)");
    }
    layout.firstTrace = extended == -1 ? EndOfExtendedText(file) : static_cast<std::uint64_t>(segy_trace0(binary));
    if (file.Have(layout.firstTrace, 1) == 0) {
        const std::string end = std::to_string(file.size().value_or(layout.firstTrace));
        Fail(layout.firstTrace > kHeadersEnd ? kExtendedHeadersAt : kHeadersEnd,
             "the file holds no traces: " +
                 (layout.firstTrace > kHeadersEnd
                      ? (extended > 0 ? std::to_string(extended) : std::string("its")) +
                            " extended textual headers end at byte " + std::to_string(layout.firstTrace) + ", and "
                      : std::string()) +
                 "the file ends at byte " + end);
    }
    layout.countsVary = major >= 1 && BinaryField(binary, SEGY_BIN_TRACE_FLAG) == 0;
    layout.binarySamples = static_cast<std::uint32_t>(FieldValue(BinaryField(binary, SEGY_BIN_SAMPLES), SEGY_BIN_SAMPLES));
    const std::int64_t interval = FieldValue(BinaryField(binary, SEGY_BIN_INTERVAL), SEGY_BIN_INTERVAL);
    if (interval > 0) layout.binaryInterval = static_cast<double>(interval) / 1e6;
    if (BinaryField(binary, SEGY_BIN_MEASUREMENT_SYSTEM) == 2) layout.metres = 0.3048;
    for (std::size_t f = 0; f < kSegyBinaryFieldCount; ++f) {
        const SegyField& field = kSegyBinaryFields[f];
        const std::int64_t value = FieldValue(BinaryField(binary, field.field), field.field);
        if (value != 0) layout.headers.emplace_back(field.name, std::to_string(value));
    }

    file.Forget(layout.firstTrace);
    return layout;
}

// A number extension 1 gives: a finite one that is not 0.
bool Given(double value) { return std::isfinite(value) && value != 0.0; }

// What trace header extension 1 (revision 2) says about samples, interval
// and positions; its lengths are IEEE doubles, not scaled.
struct Extension1 {
    std::uint32_t samples = 0;
    double interval = 0.0;  // microseconds
    double sx = 0.0, sy = 0.0, gx = 0.0, gy = 0.0, offset = 0.0, gelev = 0.0, selev = 0.0, sdepth = 0.0;
};

// The first additional trace header is extension 1 when its name (bytes
// 233-240) is SEG00001, in ASCII or EBCDIC, or blank.
std::optional<Extension1> ReadExtension1(const std::uint8_t* header, bool lsb) {
    static const std::uint8_t kAscii[8] = {'S', 'E', 'G', '0', '0', '0', '0', '1'};
    static const std::uint8_t kEbcdic[8] = {0xe2, 0xc5, 0xc7, 0xf0, 0xf0, 0xf0, 0xf0, 0xf1};
    static const std::uint8_t kBlank[8] = {};
    const std::uint8_t* name = header + 232;
    if (std::memcmp(name, kAscii, 8) != 0 && std::memcmp(name, kEbcdic, 8) != 0 && std::memcmp(name, kBlank, 8) != 0) {
        return std::nullopt;
    }
    const ByteView view(header, kTraceHeaderSize, !lsb);
    Extension1 e;
    e.gelev = view.F64(32);
    e.selev = view.F64(48);
    e.sdepth = view.F64(56);
    e.sx = view.F64(96);
    e.sy = view.F64(104);
    e.gx = view.F64(112);
    e.gy = view.F64(120);
    e.offset = view.F64(128);
    e.samples = view.U32(136);
    e.interval = view.F64(144);
    return e;
}

Geometry SegyGeometry(const char* header, const std::optional<Extension1>& ext1, double metres) {
    const auto field = [header](int f) { return static_cast<double>(TraceField(header, f)); };
    const double sx = field(SEGY_TR_SOURCE_X), sy = field(SEGY_TR_SOURCE_Y);
    const double gx = field(SEGY_TR_GROUP_X), gy = field(SEGY_TR_GROUP_Y);
    const double gelev = field(SEGY_TR_RECV_GROUP_ELEV), selev = field(SEGY_TR_SOURCE_SURF_ELEV);
    const double sdepth = field(SEGY_TR_SOURCE_DEPTH), offset = field(SEGY_TR_OFFSET);
    const Extension1 e = ext1.value_or(Extension1());
    const auto given = [](std::initializer_list<double> values) {
        return std::any_of(values.begin(), values.end(), Given);
    };
    Geometry geometry;
    // A file that fills none of them gives no geometry, not every trace at 0.
    if (sx == 0 && sy == 0 && gx == 0 && gy == 0 && gelev == 0 && selev == 0 && sdepth == 0 && offset == 0 &&
        !given({e.sx, e.sy, e.gx, e.gy, e.gelev, e.selev, e.sdepth, e.offset})) {
        return geometry;
    }
    // Extension 1's numbers, where it gives them, stand for the scaled ones.
    const auto length = [metres](double extended, double stored, double scale) {
        return Given(extended) ? extended * metres : stored * scale;
    };
    const double elevation = Scalar(TraceField(header, SEGY_TR_ELEV_SCALAR)) * metres;
    if (given({e.selev, e.sdepth})) {
        geometry.source.z = length(e.sdepth, sdepth, elevation) - length(e.selev, selev, elevation);
    } else {
        geometry.source.z = (sdepth - selev) * elevation;
    }
    geometry.receiver.z = Given(e.gelev) ? -e.gelev * metres : (0.0 - gelev) * elevation;
    geometry.offset = length(e.offset, offset, metres);
    // Coordinates in seconds of arc or degrees are no lengths.
    const std::int32_t units = TraceField(header, SEGY_TR_COORD_UNITS);
    if (units == 0 || units == 1) {
        const double coordinate = Scalar(TraceField(header, SEGY_TR_SOURCE_GROUP_SCALAR)) * metres;
        geometry.source.x = length(e.sx, sx, coordinate);
        geometry.source.y = length(e.sy, sy, coordinate);
        geometry.receiver.x = length(e.gx, gx, coordinate);
        geometry.receiver.y = length(e.gy, gy, coordinate);
    }
    return geometry;
}

// The trace header's time (bytes 157-168): year, day of the year, hour,
// minute and second, in the time basis its code gives.
std::optional<std::int64_t> SegyStartTime(const char* header, std::vector<Warning>& warnings) {
    const std::int32_t year = TraceField(header, SEGY_TR_YEAR_DATA_REC), day = TraceField(header, SEGY_TR_DAY_OF_YEAR);
    const std::int32_t hour = TraceField(header, SEGY_TR_HOUR_OF_DAY), minute = TraceField(header, SEGY_TR_MIN_OF_HOUR);
    const std::int32_t second = TraceField(header, SEGY_TR_SEC_OF_MIN), basis = TraceField(header, SEGY_TR_TIME_BASE_CODE);
    if (year == 0 && day == 0 && hour == 0 && minute == 0 && second == 0) return std::nullopt;
    const std::string given = "the trace header's time, year " + std::to_string(year) + " day " + std::to_string(day) +
                              " " + std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);
    // Two-digit years are older writers' and say no century.
    const std::optional<std::int64_t> start =
        year >= 1000 ? UtcMicrosecondsOfDayOfYear(year, day, hour, minute, second) : std::nullopt;
    if (!start) {
        warnings.push_back({"unreadable-time", given + " (byte 156), is no time of the calendar with a four-digit "
                                                       "year; the start time is unknown"});
        return std::nullopt;
    }
    if (basis == 2 || basis == 4) return start;
    std::string what;
    switch (basis) {
        case 0: what = "names no time basis (byte 166 is 0), so it is not known to be UTC"; break;
        case 1: what = "is local time (time basis code 1, byte 166), not UTC"; break;
        case 3: what = "is in another time basis (code 3, byte 166), not UTC"; break;
        case 5: what = "is GPS time (time basis code 5, byte 166), not UTC"; break;
        default: what = "has the time basis code " + std::to_string(basis) + " (byte 166), which is none"; break;
    }
    warnings.push_back({"time-basis", given + ", " + what + ": no start time is given"});
    return std::nullopt;
}

void DescribeTrace(const char* header, const std::optional<Extension1>& ext1, const FileLayout& layout,
                   Trace& trace) {
    trace.startTime = SegyStartTime(header, trace.warnings);
    const std::int64_t interval = FieldValue(TraceField(header, SEGY_TR_SAMPLE_INTER), SEGY_TR_SAMPLE_INTER);
    if (ext1 && Given(ext1->interval) && ext1->interval > 0) {
        trace.sampleInterval = ext1->interval / 1e6;
    } else {
        trace.sampleInterval = interval > 0 ? std::optional<double>(static_cast<double>(interval) / 1e6)
                                            : layout.binaryInterval;
    }
    trace.delay = TraceField(header, SEGY_TR_DELAY_REC_TIME) * Scalar(TraceField(header, SEGY_TR_SCALAR_TRACE_HEADER)) /
                  1000.0;
    trace.headers = layout.headers;
    for (std::size_t f = 0; f < kSegyTraceFieldCount; ++f) {
        const SegyField& field = kSegyTraceFields[f];
        const std::int64_t value = FieldValue(TraceField(header, field.field), field.field);
        if (value != 0) trace.headers.emplace_back(field.name, std::to_string(value));
    }
    trace.geometry = SegyGeometry(header, ext1, layout.metres);
}

// How the traces' sample counts are taken.
enum class CountRule { kBinary, kOwn };

// Trace 0 at byte `at` gives `own` samples, the binary header another
// count: the count whose traces fit the file is the file's, and the
// warning says which and why. Fitting is ending where the file ends and
// being followed by a trace header that gives trace 0's count (ns) again.
CountRule ChooseCount(SegyioFile& file, const FileLayout& layout, std::uint64_t at, std::uint32_t own,
                      std::uint32_t ns, std::uint64_t headerBytes, std::vector<Warning>& warnings) {
    struct Fit {
        bool fills = false, followed = false;
        int Score() const { return (fills ? 1 : 0) + (followed ? 1 : 0); }
    };
    const auto fit = [&](std::uint32_t count) {
        Fit f;
        const std::uint64_t stride = headerBytes + std::uint64_t{count} * SegySampleWidth(layout.format);
        char next[SEGY_TRACE_HEADER_SIZE];
        if (file.Have(at + stride, kTraceHeaderSize) == kTraceHeaderSize &&
            segy_traceheader(file.handle(), 0, next, static_cast<long>(at + stride), 0) == SEGY_OK) {
            f.followed = SampleCount(next) == ns;
        }
        if (const std::optional<std::uint64_t> size = file.size()) f.fills = (*size - at) % stride == 0;
        return f;
    };
    const std::uint32_t binary = layout.binarySamples;
    const Fit byBinary = fit(binary), byOwn = fit(own);
    // Traces that vary in length are expected to differ from the binary
    // header's count: they keep their own unless the binary header's fits
    // in both ways.
    if (layout.countsVary && (byBinary.Score() < 2 || byOwn.Score() == 2)) return CountRule::kOwn;
    const bool tie = byBinary.Score() == byOwn.Score();
    const CountRule rule = tie || byBinary.Score() > byOwn.Score() ? CountRule::kBinary : CountRule::kOwn;
    const std::uint32_t taken = rule == CountRule::kBinary ? binary : own, other = taken == binary ? own : binary;
    const Fit& won = rule == CountRule::kBinary ? byBinary : byOwn;
    std::string why;
    if (tie) {
        why = "neither fits the file better, and the file says its traces are all of one length";
    } else {
        why = "traces of " + std::to_string(taken) + " samples " +
              (won.fills && won.followed ? "fill the file, each followed by the next trace header,"
                                         : won.fills ? "fill the file" : "are each followed by the next trace header") +
              " and those of " + std::to_string(other) + " do not";
    }
    warnings.push_back({"sample-count", "the binary header gives " + std::to_string(binary) +
                                            " samples a trace (byte " + std::to_string(kBinarySamplesAt) +
                                            ") and trace 0's header " + std::to_string(own) + " (byte " +
                                            std::to_string(at + kTraceSamplesAt) + "); " + std::to_string(taken) +
                                            " are read: " + why});
    return rule;
}

void ReadTraces(SegyioFile& file, const FileLayout& layout, const TraceSink& take) {
    segy_file* fp = file.handle();
    SetByteOrder(fp, layout.lsb);
    const std::uint64_t width = SegySampleWidth(layout.format);
    const std::uint64_t headerBytes = kTraceHeaderSize * (std::uint64_t{1} + layout.extraHeaders);
    const std::string headerNames =
        layout.extraHeaders ? std::to_string(1 + layout.extraHeaders) + " headers of 240 bytes" : "240-byte header";
    CountRule rule = layout.countsVary || layout.binarySamples == 0 ? CountRule::kOwn : CountRule::kBinary;
    std::vector<Warning> warnings;
    std::vector<std::uint8_t> raw, extension(kTraceHeaderSize);
    for (std::uint64_t at = layout.firstTrace, index = 0; file.Have(at, 1) > 0; ++index) {
        const std::string name = "trace " + std::to_string(index);
        const std::string place = "byte " + std::to_string(at) + ": " + name;
        Trace trace;
        // The last trace: one that cannot be read ends the file.
        const auto fail = [&](const std::string& error) {
            trace.error = error;
            take(std::move(trace));
        };
        const std::uint64_t headersHave = file.Have(at, headerBytes);
        if (headersHave < headerBytes) {
            return fail(place + (layout.extraHeaders ? " headers are" : " header is") +
                        " cut off: the file ends at byte " + std::to_string(at + headersHave));
        }
        char header[SEGY_TRACE_HEADER_SIZE];
        if (segy_traceheader(fp, 0, header, static_cast<long>(at), 0) != SEGY_OK) {
            Fail(at, "segyio cannot read the header of " + name);
        }
        std::optional<Extension1> ext1;
        if (layout.extraHeaders > 0) {
            file.ReadAt(at + kTraceHeaderSize, kTraceHeaderSize, extension.data());
            ext1 = ReadExtension1(extension.data(), layout.lsb);
        }
        const std::uint32_t ns = SampleCount(header);
        const std::uint32_t own = ext1 && ext1->samples > 0 ? ext1->samples : ns;
        if (index == 0 && !layout.seismicUnix && layout.binarySamples > 0 && own > 0 && own != layout.binarySamples) {
            rule = ChooseCount(file, layout, at, own, ns, headerBytes, warnings);
        }
        const std::uint32_t count = rule == CountRule::kOwn && own > 0 ? own : layout.binarySamples;
        if (count == 0) {
            return fail("byte " + std::to_string(at + kTraceSamplesAt) + ": " + name + " gives no sample count" +
                        (layout.seismicUnix ? std::string()
                                            : ", nor does the binary header (byte " + std::to_string(kBinarySamplesAt) +
                                                  ")"));
        }
        const std::uint64_t bytes = count * width;
        const std::string need = ": " + std::to_string(count) + " samples need " + std::to_string(bytes) +
                                 " bytes after its " + headerNames;
        const std::uint64_t have = file.Have(at + headerBytes, bytes);
        if (have < bytes) {
            return fail(place + need + ", past the end of the file (" + std::to_string(at + headerBytes + have) +
                        " bytes)");
        }
        raw.resize(static_cast<std::size_t>(bytes));
        const std::size_t got = file.ReadAt(at + headerBytes, raw.size(), raw.data());
        if (got < bytes) {
            return fail(place + need + ", past the end of the file (" + std::to_string(at + headerBytes + got) +
                        " bytes)");
        }
        DescribeTrace(header, ext1, layout, trace);
        if (!layout.int16 || !DecodeSegyInt16(layout.format, layout.lsb, raw, count, trace.int16Samples)) {
            DecodeSegySamples(layout.format, layout.lsb, raw, count, trace.samples);
        }
        trace.warnings.insert(trace.warnings.begin(), warnings.begin(), warnings.end());
        if (index == 0 && !layout.textHeader.empty()) trace.headers.emplace_back("textual_header", layout.textHeader);
        at += headerBytes + bytes;
        file.Forget(at);
        take(std::move(trace));
    }
}

// The byte order a Seismic Unix file's first header is in, if it is one.
// With an interval: the file is a whole number of traces like the first,
// or the second header gives the first's count or, as when traces vary in
// length, a count and the first's interval. Without one: the second header
// gives the first's count and no interval either. Or else the traces go on
// header by header to the end of the file.
std::optional<bool> SeismicUnixBigEndian(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize) {
    for (bool bigEndian : {false, true}) {
        const ByteView view(data, size, bigEndian);
        if (!view.Holds(0, kTraceHeaderSize)) return std::nullopt;
        const std::uint16_t count = view.U16(kTraceSamplesAt), interval = view.U16(kTraceIntervalAt);
        if (count == 0) continue;
        const std::uint64_t trace = kTraceHeaderSize + 4u * count;
        if (interval != 0 && fileSize >= trace && fileSize % trace == 0) return bigEndian;
        if (view.Holds(trace, kTraceHeaderSize)) {
            const std::uint16_t nextCount = view.U16(trace + kTraceSamplesAt);
            const std::uint16_t nextInterval = view.U16(trace + kTraceIntervalAt);
            if (nextCount == count && (interval != 0 || nextInterval == 0)) return bigEndian;
            if (nextCount != 0 && interval != 0 && nextInterval == interval) return bigEndian;
        }
        for (std::uint64_t at = 0; view.Holds(at, kTraceHeaderSize);) {
            const std::uint16_t n = view.U16(at + kTraceSamplesAt);
            if (n == 0) break;
            at += kTraceHeaderSize + 4u * n;
            if (at == fileSize) return bigEndian;
        }
    }
    return std::nullopt;
}

std::vector<Trace> Collect(ByteSource& source, void (*read)(ByteSource&, const TraceSink&)) {
    std::vector<Trace> traces;
    read(source, [&traces](Trace&& trace) { traces.push_back(std::move(trace)); });
    return traces;
}

}  // namespace

bool LooksLikeSegy(const std::uint8_t* data, std::size_t size) {
    if (size < kHeadersEnd) return SegyCardImages(data, size);
    if (SegyTextEncoding(data, kTextHeaderSize, true) == SegyText::kNone) return false;
    const ByteView big(data, size, true), little(data, size, false);
    if (SegyFormatCode(big.I16(kFormatAt)) || SegyFormatCode(little.I16(kFormatAt))) return true;
    // A code that is none, so that the reader says so: a textual header of
    // real text, and a binary header that is no text.
    return SegyTextEncoding(data, kTextHeaderSize, false) != SegyText::kNone &&
           !LooksLikeText(data + kTextHeaderSize, kBinaryHeaderSize);
}

bool LooksLikeSeismicUnix(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize) {
    return SeismicUnixBigEndian(data, size, fileSize).has_value();
}

void ReadSegy(ByteSource& source, const TraceSink& take, bool int16) {
    SegyioFile file(source);
    FileLayout layout = ReadFileHeaders(file);
    layout.int16 = int16;
    ReadTraces(file, layout, take);
}

std::vector<Trace> ReadSegy(ByteSource& source) {
    return Collect(source, [](ByteSource& s, const TraceSink& take) { ReadSegy(s, take); });
}

void ReadSeismicUnix(ByteSource& source, const TraceSink& take) {
    SegyioFile file(source);
    std::vector<std::uint8_t> first(static_cast<std::size_t>(file.Have(0, kPrefixBytes)));
    first.resize(file.ReadAt(0, first.size(), first.data()));
    const std::optional<bool> bigEndian =
        SeismicUnixBigEndian(first.data(), first.size(), file.size().value_or(0));
    if (!bigEndian) Fail(kTraceSamplesAt, "no Seismic Unix trace header: no sample count that fits the file");
    FileLayout layout;
    layout.seismicUnix = true;
    layout.lsb = !*bigEndian;
    ReadTraces(file, layout, take);
}

std::vector<Trace> ReadSeismicUnix(ByteSource& source) { return Collect(source, ReadSeismicUnix); }

}  // namespace calfirst_readers
