#include "segy_reader.h"

#include <segyio/segy.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "byte_view.h"
#include "segy_fields.h"
#include "segyio_file.h"

namespace calfirst_readers {
namespace {

constexpr std::size_t kTextHeaderSize = SEGY_TEXT_HEADER_SIZE;
constexpr std::size_t kHeadersEnd = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
constexpr std::size_t kTraceHeaderSize = SEGY_TRACE_HEADER_SIZE;
// Byte offsets from 0, as in the other readers' messages.
constexpr std::size_t kFormatAt = 3224;
constexpr std::size_t kBinarySamplesAt = 3220;
constexpr std::size_t kExtendedHeadersAt = 3504;
constexpr std::size_t kTraceSamplesAt = 114;
constexpr std::size_t kTraceIntervalAt = 116;
constexpr std::size_t kPrefixBytes = 65536;

[[noreturn]] void Fail(std::uint64_t offset, const std::string& what) {
    throw ReadError("byte " + std::to_string(offset) + ": " + what);
}

bool AsciiText(std::uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7f); }

// Code page 037's blank, letters, digits and punctuation; NUL and line ends.
bool EbcdicText(std::uint8_t c) {
    const auto in = [c](int low, int high) { return c >= low && c <= high; };
    return c == 0 || c == 0x0d || c == 0x15 || c == 0x25 || c == 0x40 || in(0x4a, 0x50) || in(0x5a, 0x61) ||
           in(0x6a, 0x6f) || in(0x79, 0x7f) || in(0x81, 0x89) || in(0x91, 0x99) || in(0xa1, 0xa9) ||
           in(0xc0, 0xc9) || in(0xd0, 0xd9) || c == 0xe0 || in(0xe2, 0xe9) || in(0xf0, 0xf9);
}

enum class TextEncoding { kNone, kAscii, kEbcdic };

// The encoding nine tenths of the textual header is text in. EBCDIC's
// blank is ASCII's '@', so an EBCDIC header is much ASCII too: the larger
// count wins, and a header of NULs is blank ASCII.
TextEncoding TextHeaderEncoding(const std::uint8_t* text) {
    std::size_t ascii = 0, ebcdic = 0;
    for (std::size_t i = 0; i < kTextHeaderSize; ++i) {
        ascii += AsciiText(text[i]) ? 1 : 0;
        ebcdic += EbcdicText(text[i]) ? 1 : 0;
    }
    const std::size_t needed = kTextHeaderSize * 9 / 10;
    if (ascii >= needed && ascii >= ebcdic) return TextEncoding::kAscii;
    if (ebcdic >= needed) return TextEncoding::kEbcdic;
    return TextEncoding::kNone;
}

bool SegyFormatCode(int code) { return code >= 1 && code <= 16; }

const char* FormatName(int code) {
    switch (code) {
        case SEGY_IBM_FLOAT_4_BYTE: return "IBM float";
        case SEGY_SIGNED_INTEGER_4_BYTE: return "int32";
        case SEGY_SIGNED_SHORT_2_BYTE: return "int16";
        case SEGY_FIXED_POINT_WITH_GAIN_4_BYTE: return "fixed point with gain";
        case SEGY_IEEE_FLOAT_4_BYTE: return "IEEE float";
        case 6: return "IEEE double";
        case 7: return "int24";
        case SEGY_SIGNED_CHAR_1_BYTE: return "int8";
        case 9: return "int64";
        case 10: return "uint32";
        case 11: return "uint16";
        case 12: return "uint64";
        case 15: return "uint24";
        case 16: return "uint8";
        default: return "unassigned";
    }
}

bool Decoded(int code) {
    return code == SEGY_IBM_FLOAT_4_BYTE || code == SEGY_SIGNED_INTEGER_4_BYTE || code == SEGY_SIGNED_SHORT_2_BYTE ||
           code == SEGY_IEEE_FLOAT_4_BYTE || code == SEGY_SIGNED_CHAR_1_BYTE;
}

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

// SEG-Y's scalars: a positive one multiplies, a negative one divides, 0 is 1.
double Scalar(std::int32_t scalar) {
    if (scalar > 0) return scalar;
    if (scalar < 0) return 1.0 / -static_cast<double>(scalar);
    return 1.0;
}

// What the file's headers say about all of its traces.
struct FileLayout {
    bool lsb = false;
    int format = SEGY_IEEE_FLOAT_4_BYTE;
    std::uint64_t firstTrace = 0;
    bool seismicUnix = false;
    bool countsVary = false;           // revision 1 or later without the fixed-length flag
    std::uint32_t binarySamples = 0;
    std::optional<double> binaryInterval;
    double metres = 1.0;               // per unit of length: feet when the binary header says so
    std::vector<std::pair<std::string, std::string>> headers;  // the binary header's fields
    std::string textHeader;
};

void SetByteOrder(segy_file* file, bool lsb) { segy_set_format(file, lsb ? SEGY_LSB : SEGY_MSB); }

// Forty lines of eighty columns, each without trailing blanks, and without
// the blank lines at the end.
std::string TidyTextHeader(const char* text) {
    std::string tidy;
    std::size_t kept = 0;
    for (std::size_t line = 0; line < kTextHeaderSize / 80; ++line) {
        std::string row(text + 80 * line, 80);
        for (char& c : row) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = ' ';
        }
        row.erase(row.find_last_not_of(' ') + 1);
        tidy += (line ? "\n" : "") + row;
        if (!row.empty()) kept = tidy.size();
    }
    tidy.resize(kept);
    return tidy;
}

FileLayout ReadFileHeaders(SegyioFile& file) {
    const std::uint64_t size = file.Have(0, kHeadersEnd);
    if (size < kHeadersEnd) {
        Fail(0, "file of " + std::to_string(size) + " bytes is shorter than the " + std::to_string(kHeadersEnd) +
                    " bytes of its textual and binary headers");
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
    if (!Decoded(format)) {
        Fail(kFormatAt, "sample format code " + std::to_string(format) + " (" + FormatName(format) +
                            ") is not one segyio reads (1 IBM float, 2 int32, 3 int16, 5 IEEE float, 8 int8)");
    }
    layout.format = format;
    const std::int32_t extended = BinaryField(binary, SEGY_BIN_EXT_HEADERS);
    if (extended < 0) {
        Fail(kExtendedHeadersAt, "a variable number of extended textual headers (" + std::to_string(extended) +
                                     ") is not read");
    }
    layout.firstTrace = static_cast<std::uint64_t>(segy_trace0(binary));
    if (file.Have(layout.firstTrace, 1) == 0) {
        Fail(layout.firstTrace > kHeadersEnd ? kExtendedHeadersAt : kHeadersEnd,
             "the file holds no traces: " +
                 (extended > 0 ? std::to_string(extended) + " extended textual headers end at byte " +
                                     std::to_string(layout.firstTrace) + ", and "
                               : std::string()) +
                 "the file ends at byte " + std::to_string(file.size().value_or(layout.firstTrace)));
    }
    const std::int32_t revision = BinaryField(binary, SEGY_BIN_SEGY_REVISION);
    const std::int32_t major = (revision & 0xff00) ? (revision >> 8) & 0xff : revision & 0xff;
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

    std::uint8_t raw[kTextHeaderSize];
    file.ReadAt(0, kTextHeaderSize, raw);
    char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
    if (TextHeaderEncoding(raw) == TextEncoding::kEbcdic) {
        if (segy_read_textheader(fp, text) != SEGY_OK) Fail(0, "segyio cannot read the textual header");
    } else {
        std::memcpy(text, raw, kTextHeaderSize);
    }
    layout.textHeader = TidyTextHeader(text);
    file.Forget(layout.firstTrace);
    return layout;
}

Geometry SegyGeometry(const char* header, double metres) {
    const auto field = [header](int f) { return static_cast<double>(TraceField(header, f)); };
    const double sx = field(SEGY_TR_SOURCE_X), sy = field(SEGY_TR_SOURCE_Y);
    const double gx = field(SEGY_TR_GROUP_X), gy = field(SEGY_TR_GROUP_Y);
    const double gelev = field(SEGY_TR_RECV_GROUP_ELEV), selev = field(SEGY_TR_SOURCE_SURF_ELEV);
    const double sdepth = field(SEGY_TR_SOURCE_DEPTH), offset = field(SEGY_TR_OFFSET);
    Geometry geometry;
    // A file that fills none of them gives no geometry, not every trace at 0.
    if (sx == 0 && sy == 0 && gx == 0 && gy == 0 && gelev == 0 && selev == 0 && sdepth == 0 && offset == 0) {
        return geometry;
    }
    const double elevation = Scalar(TraceField(header, SEGY_TR_ELEV_SCALAR)) * metres;
    geometry.source.z = (sdepth - selev) * elevation;
    geometry.receiver.z = (0.0 - gelev) * elevation;
    geometry.offset = offset * metres;
    // Coordinates in seconds of arc or degrees are no lengths.
    const std::int32_t units = TraceField(header, SEGY_TR_COORD_UNITS);
    if (units == 0 || units == 1) {
        const double coordinate = Scalar(TraceField(header, SEGY_TR_SOURCE_GROUP_SCALAR)) * metres;
        geometry.source.x = sx * coordinate;
        geometry.source.y = sy * coordinate;
        geometry.receiver.x = gx * coordinate;
        geometry.receiver.y = gy * coordinate;
    }
    return geometry;
}

void DescribeTrace(const char* header, const FileLayout& layout, Trace& trace) {
    const std::int64_t interval = FieldValue(TraceField(header, SEGY_TR_SAMPLE_INTER), SEGY_TR_SAMPLE_INTER);
    trace.sampleInterval = interval > 0 ? std::optional<double>(static_cast<double>(interval) / 1e6)
                                        : layout.binaryInterval;
    trace.delay = TraceField(header, SEGY_TR_DELAY_REC_TIME) * Scalar(TraceField(header, SEGY_TR_SCALAR_TRACE_HEADER)) /
                  1000.0;
    trace.headers = layout.headers;
    for (std::size_t f = 0; f < kSegyTraceFieldCount; ++f) {
        const SegyField& field = kSegyTraceFields[f];
        const std::int64_t value = FieldValue(TraceField(header, field.field), field.field);
        if (value != 0) trace.headers.emplace_back(field.name, std::to_string(value));
    }
    trace.geometry = SegyGeometry(header, layout.metres);
}

// segyio 1.8 reads and byte-swaps trace data as if every sample took four
// bytes, which cuts 1- and 2-byte traces short and misorders them in
// little-endian files; so the samples are fetched here, put into the
// big-endian order segyio converts from, and converted by segyio.
void DecodeSamples(std::vector<std::uint8_t>& raw, std::size_t count, const FileLayout& layout, Trace& trace) {
    const std::size_t width = raw.size() / count;
    if (layout.lsb) {
        for (std::size_t i = 0; i < count; ++i) std::reverse(raw.begin() + i * width, raw.begin() + (i + 1) * width);
    }
    segy_to_native(layout.format, static_cast<long long>(count), raw.data());
    trace.samples.resize(count);
    const std::uint8_t* at = raw.data();
    for (std::size_t i = 0; i < count; ++i, at += width) {
        switch (layout.format) {
            case SEGY_SIGNED_INTEGER_4_BYTE: {
                std::int32_t v;
                std::memcpy(&v, at, sizeof v);
                trace.samples[i] = v;
                break;
            }
            case SEGY_SIGNED_SHORT_2_BYTE: {
                std::int16_t v;
                std::memcpy(&v, at, sizeof v);
                trace.samples[i] = v;
                break;
            }
            case SEGY_SIGNED_CHAR_1_BYTE: trace.samples[i] = static_cast<std::int8_t>(*at); break;
            default: {
                float v;
                std::memcpy(&v, at, sizeof v);
                trace.samples[i] = v;
            }
        }
    }
}

void ReadTraces(SegyioFile& file, const FileLayout& layout, const TraceSink& take) {
    segy_file* fp = file.handle();
    SetByteOrder(fp, layout.lsb);
    const std::uint64_t width = static_cast<std::uint64_t>(segy_trsize(layout.format, 1));
    std::vector<std::uint8_t> raw;
    for (std::uint64_t at = layout.firstTrace, index = 0; file.Have(at, 1) > 0; ++index) {
        const std::string name = "trace " + std::to_string(index);
        const std::string place = "byte " + std::to_string(at) + ": " + name;
        Trace trace;
        // The last trace: one that cannot be read ends the file.
        const auto fail = [&](const std::string& error) {
            trace.error = error;
            take(std::move(trace));
        };
        const std::uint64_t headerHave = file.Have(at, kTraceHeaderSize);
        if (headerHave < kTraceHeaderSize) {
            return fail(place + " header is cut off: the file ends at byte " + std::to_string(at + headerHave));
        }
        char header[SEGY_TRACE_HEADER_SIZE];
        if (segy_traceheader(fp, 0, header, static_cast<long>(at), 0) != SEGY_OK) {
            Fail(at, "segyio cannot read the header of " + name);
        }
        const auto own = static_cast<std::uint32_t>(FieldValue(TraceField(header, SEGY_TR_SAMPLE_COUNT), SEGY_TR_SAMPLE_COUNT));
        std::uint32_t count = layout.binarySamples;
        if (layout.seismicUnix || count == 0 || (layout.countsVary && own > 0)) count = own;
        if (count == 0) {
            return fail("byte " + std::to_string(at + kTraceSamplesAt) + ": " + name + " gives no sample count" +
                        (layout.seismicUnix ? std::string()
                                            : ", nor does the binary header (byte " + std::to_string(kBinarySamplesAt) +
                                                  ")"));
        }
        const std::uint64_t bytes = count * width;
        const std::string need = ": " + std::to_string(count) + " samples need " + std::to_string(bytes) +
                                 " bytes after its " + std::to_string(kTraceHeaderSize) + "-byte header";
        const std::uint64_t have = file.Have(at + kTraceHeaderSize, bytes);
        if (have < bytes) {
            return fail(place + need + ", past the end of the file (" +
                        std::to_string(at + kTraceHeaderSize + have) + " bytes)");
        }
        raw.resize(static_cast<std::size_t>(bytes));
        const std::size_t got = file.ReadAt(at + kTraceHeaderSize, raw.size(), raw.data());
        if (got < bytes) {
            return fail(place + need + ", past the end of the file (" + std::to_string(at + kTraceHeaderSize + got) +
                        " bytes)");
        }
        DescribeTrace(header, layout, trace);
        DecodeSamples(raw, count, layout, trace);
        if (index == 0 && !layout.textHeader.empty()) trace.headers.emplace_back("textual_header", layout.textHeader);
        at += kTraceHeaderSize + bytes;
        file.Forget(at);
        take(std::move(trace));
    }
}

// The byte order a Seismic Unix file's first header is in, if it is one.
std::optional<bool> SeismicUnixBigEndian(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize) {
    if (size < kTraceHeaderSize) return std::nullopt;
    for (bool bigEndian : {false, true}) {
        const ByteView view(data, size, bigEndian);
        const std::uint16_t count = view.U16(kTraceSamplesAt), interval = view.U16(kTraceIntervalAt);
        if (count == 0 || interval == 0) continue;
        const std::uint64_t trace = kTraceHeaderSize + 4u * count;
        if (fileSize >= trace && fileSize % trace == 0) return bigEndian;
        if (view.Holds(trace + kTraceSamplesAt, 2) && view.U16(trace + kTraceSamplesAt) == count) return bigEndian;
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
    if (size < kHeadersEnd) return false;
    const ByteView big(data, size, true), little(data, size, false);
    if (!SegyFormatCode(big.I16(kFormatAt)) && !SegyFormatCode(little.I16(kFormatAt))) return false;
    return TextHeaderEncoding(data) != TextEncoding::kNone;
}

bool LooksLikeSeismicUnix(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize) {
    return SeismicUnixBigEndian(data, size, fileSize).has_value();
}

void ReadSegy(ByteSource& source, const TraceSink& take) {
    SegyioFile file(source);
    const FileLayout layout = ReadFileHeaders(file);
    ReadTraces(file, layout, take);
}

std::vector<Trace> ReadSegy(ByteSource& source) { return Collect(source, ReadSegy); }

void ReadSeismicUnix(ByteSource& source, const TraceSink& take) {
    SegyioFile file(source);
    std::vector<std::uint8_t> first(static_cast<std::size_t>(file.Have(0, kPrefixBytes)));
    first.resize(file.ReadAt(0, first.size(), first.data()));
    const std::optional<bool> bigEndian = SeismicUnixBigEndian(first.data(), first.size(), file.size().value_or(0));
    if (!bigEndian) Fail(kTraceSamplesAt, "no Seismic Unix trace header: no sample count and interval that fit the file");
    FileLayout layout;
    layout.seismicUnix = true;
    layout.lsb = !*bigEndian;
    ReadTraces(file, layout, take);
}

std::vector<Trace> ReadSeismicUnix(ByteSource& source) { return Collect(source, ReadSeismicUnix); }

}  // namespace calfirst_readers
