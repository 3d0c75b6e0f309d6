/*
 * Turns the stored bytes of one trace's samples into numbers, by two separate routes.
 * DecodeSegySamples first brings raw to big-endian order, then sizes the output and hands the
 * format either to segyio or to the decoder here. DecodeSegyInt16 picks the bytes in the file's
 * order instead and leaves raw untouched, so after it returns false the same buffer can still go
 * to DecodeSegySamples; the reverse order does not work. SegySampleWidth is the stride of both
 * routes, so raw must hold count times that many bytes.
 */
#include "segy_samples.h"

#include <segyio/segy.h>

#include <algorithm>
#include <cstring>

#include "int16_samples.h"

namespace calfirst_readers {
namespace {

// An integer format let through here needs its own case in ConvertWithSegyio, or its bytes would
// be read as floats.
bool SegyioConverts(int format) {
    return format == SEGY_IBM_FLOAT_4_BYTE || format == SEGY_SIGNED_INTEGER_4_BYTE ||
           format == SEGY_SIGNED_SHORT_2_BYTE || format == SEGY_IEEE_FLOAT_4_BYTE || format == SEGY_SIGNED_CHAR_1_BYTE;
}

// Copies the bytes because raw promises no alignment for T at that address, so reading through a
// cast pointer would be undefined.
template <typename T>
T Native(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// segyio's conversion leaves each sample in the host's order, as the
// format's own type.
void ConvertWithSegyio(int format, std::vector<std::uint8_t>& raw, std::size_t count, std::vector<double>& samples) {
    // Works in place and keeps each sample's width: an IBM float becomes a native float in the
    // same four bytes, which is why the default case below serves both float formats.
    segy_to_native(format, static_cast<long long>(count), raw.data());
    const std::size_t width = SegySampleWidth(format);
    const std::uint8_t* at = raw.data();
    for (std::size_t i = 0; i < count; ++i, at += width) {
        switch (format) {
            case SEGY_SIGNED_INTEGER_4_BYTE: samples[i] = Native<std::int32_t>(at); break;
            case SEGY_SIGNED_SHORT_2_BYTE: samples[i] = Native<std::int16_t>(at); break;
            case SEGY_SIGNED_CHAR_1_BYTE: samples[i] = Native<std::int8_t>(at); break;
            default: samples[i] = Native<float>(at);
        }
    }
}

// The formats of revision 2 that segyio 1.8 does not know, from big-endian
// bytes.
void DecodeRevisionTwo(int format, const std::vector<std::uint8_t>& raw, std::size_t count,
                       std::vector<double>& samples) {
    const std::size_t width = SegySampleWidth(format);
    const std::uint8_t* at = raw.data();
    for (std::size_t i = 0; i < count; ++i, at += width) {
        std::uint64_t bits = 0;
        // Shifting builds the same value on any host: bytes 01 02 03 give 0x010203, which is
        // 66051.
        for (std::size_t b = 0; b < width; ++b) bits = (bits << 8) | at[b];
        switch (format) {
            case 6: {
                double value;
                std::memcpy(&value, &bits, sizeof value);
                samples[i] = value;
                break;
            }
            // Two's complement of 24 bits: the sign bit weighs -2^23.
            case 7: samples[i] = static_cast<double>(static_cast<std::int64_t>(bits ^ 0x800000u) - 0x800000); break;
            // The signed step comes first: eight FF bytes would otherwise become about 1.8e19
            // instead of -1.
            case 9: samples[i] = static_cast<double>(static_cast<std::int64_t>(bits)); break;
            default: samples[i] = static_cast<double>(bits);  // the unsigned ones
        }
    }
}

}  // namespace

std::size_t SegySampleWidth(int format) {
    switch (format) {
        case 8:
        case 16: return 1;
        case 3:
        case 11: return 2;
        case 7:
        case 15: return 3;
        case 1:
        case 2:
        case 5:
        case 10: return 4;
        case 6:
        case 9:
        case 12: return 8;
        default: return 0;
    }
}

const char* SegyFormatName(int format) {
    switch (format) {
        case 1: return "IBM float";
        case 2: return "int32";
        case 3: return "int16";
        case 4: return "fixed point with gain";
        case 5: return "IEEE float";
        case 6: return "IEEE double";
        case 7: return "int24";
        case 8: return "int8";
        case 9: return "int64";
        case 10: return "uint32";
        case 11: return "uint16";
        case 12: return "uint64";
        case 15: return "uint24";
        case 16: return "uint8";
        default: return "unassigned";
    }
}

void DecodeSegySamples(int format, bool littleEndian, std::vector<std::uint8_t>& raw, std::size_t count,
                       std::vector<double>& samples) {
    const std::size_t width = SegySampleWidth(format);
    // Big-endian, as segyio converts from: segyio 1.8 swaps little-endian
    // samples as if each took four bytes, so the reader does it.
    if (littleEndian && width > 1) {
        for (std::size_t i = 0; i < count; ++i) std::reverse(raw.begin() + i * width, raw.begin() + (i + 1) * width);
    }
    // The decoders assign by index and never grow the vector, so it gets its length before they
    // run.
    samples.resize(count);
    if (SegyioConverts(format)) {
        ConvertWithSegyio(format, raw, count, samples);
    } else {
        DecodeRevisionTwo(format, raw, count, samples);
    }
}

bool DecodeSegyInt16(int format, bool littleEndian, const std::vector<std::uint8_t>& raw, std::size_t count,
                     std::vector<std::int16_t>& out) {
    const std::size_t width = SegySampleWidth(format);
    // The stored bits of sample i, in the file's byte order.
    const auto bits = [&](std::size_t i) {
        const std::uint8_t* at = raw.data() + i * width;
        std::uint64_t value = 0;
        // Width 3 in little-endian order takes at[2], at[1], at[0], so the most significant byte
        // is shifted in first either way.
        for (std::size_t b = 0; b < width; ++b) value = (value << 8) | at[littleEndian ? width - 1 - b : b];
        return value;
    };
    switch (format) {
        case 2:  // int32, int16, int24, int8, int64: two's complement of their width
        case 3:
        case 7:
        case 8:
        case 9: {
            const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
            return FillInt16(count, [&](std::size_t i) {
                // Flipping the sign bit and subtracting its weight extends the sign: int24 bytes
                // worth 0xFFFFFE flip to 0x7FFFFE, and less 0x800000 that is -2.
                return static_cast<std::int64_t>((bits(i) ^ sign) - sign);
            }, out);
        }
        case 10:  // the unsigned ones
        case 11:
        case 12:
        case 15:
        case 16: return FillInt16(count, bits, out);
        // The float formats end here even when their samples are whole numbers.
        default: return false;
    }
}

}  // namespace calfirst_readers
