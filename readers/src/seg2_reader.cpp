#include "seg2_reader.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "byte_view.h"
#include "int16_samples.h"
#include "parse_number.h"
#include "seg2_float20.h"
#include "seg2_geometry.h"
#include "seg2_time.h"

namespace calfirst_readers {
namespace {

constexpr std::size_t kBlockHeaderSize = 32;
constexpr std::uint16_t kFileDescriptorId = 0x3a55;
constexpr std::uint16_t kTraceDescriptorId = 0x4422;

[[noreturn]] void Fail(std::uint64_t offset, const std::string& what) {
    throw ReadError("byte " + std::to_string(offset) + ": " + what);
}

std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// The data formats read: bytes that `count` samples take, and their values;
// for whole numbers, also as int16 values where every one is one.
struct SampleFormat {
    std::uint8_t code;
    std::uint64_t (*bytes)(std::uint64_t count);
    void (*decode)(const ByteView& bytes, std::size_t offset, double* out, std::size_t count);
    bool (*decodeInt16)(const ByteView& bytes, std::size_t count, std::vector<std::int16_t>& out);
};

template <std::uint64_t Width>
std::uint64_t FixedBytes(std::uint64_t count) {
    return count * Width;
}

template <std::size_t Width, typename Value, Value (ByteView::*Get)(std::size_t) const>
void DecodeFixed(const ByteView& bytes, std::size_t offset, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>((bytes.*Get)(offset + i * Width));
}

template <std::size_t Width, typename Value, Value (ByteView::*Get)(std::size_t) const>
bool DecodeFixedInt16(const ByteView& bytes, std::size_t count, std::vector<std::int16_t>& out) {
    return FillInt16(count, [&bytes](std::size_t i) { return (bytes.*Get)(i * Width); }, out);
}

constexpr SampleFormat kSampleFormats[] = {
    {1, FixedBytes<2>, DecodeFixed<2, std::int16_t, &ByteView::I16>, DecodeFixedInt16<2, std::int16_t, &ByteView::I16>},
    {2, FixedBytes<4>, DecodeFixed<4, std::int32_t, &ByteView::I32>, DecodeFixedInt16<4, std::int32_t, &ByteView::I32>},
    {3, Float20Bytes, DecodeFloat20, nullptr},
    {4, FixedBytes<4>, DecodeFixed<4, float, &ByteView::F32>, nullptr},
    {5, FixedBytes<8>, DecodeFixed<8, double, &ByteView::F64>, nullptr},
};

const SampleFormat& FormatOf(std::uint8_t code, std::uint64_t offset, std::size_t trace) {
    std::string known;
    for (const SampleFormat& format : kSampleFormats) {
        if (format.code == code) return format;
        known += (known.empty() ? "" : ", ") + std::to_string(format.code);
    }
    Fail(offset, "trace " + std::to_string(trace) + ": data format code " + std::to_string(code) +
                     " is not one this reader decodes (" + known + ")");
}

using Keyword = PlacedString;

struct Keywords {
    std::optional<Keyword> sampleInterval;
    std::optional<Keyword> delay;
    std::optional<Keyword> descalingFactor;
    std::optional<Keyword> sourceLocation, receiverLocation, units;
    std::optional<Keyword> acquisitionDate, acquisitionTime;
    std::vector<std::pair<std::string, std::string>> strings;  // every one, a later one of a name in its place
};

void KeepString(std::string_view name, std::string_view value, Keywords& keywords) {
    for (auto& [kept, text] : keywords.strings) {
        if (kept == name) {
            text = value;
            return;
        }
    }
    keywords.strings.emplace_back(name, value);
}

void ApplyFreeString(std::string_view text, std::uint64_t offset, Keywords& keywords) {
    text = TrimSpaces(text);
    const std::size_t split = text.find_first_of(" \t");
    const std::string_view name = text.substr(0, split);
    const std::string_view value =
        split == std::string_view::npos ? std::string_view() : TrimSpaces(text.substr(split));
    if (!name.empty()) KeepString(name, value, keywords);
    std::optional<Keyword>* slot = nullptr;
    if (name == "SAMPLE_INTERVAL") slot = &keywords.sampleInterval;
    if (name == "DELAY") slot = &keywords.delay;
    if (name == "DESCALING_FACTOR") slot = &keywords.descalingFactor;
    if (name == "SOURCE_LOCATION") slot = &keywords.sourceLocation;
    if (name == "RECEIVER_LOCATION") slot = &keywords.receiverLocation;
    if (name == "UNITS") slot = &keywords.units;
    if (name == "ACQUISITION_DATE") slot = &keywords.acquisitionDate;
    if (name == "ACQUISITION_TIME") slot = &keywords.acquisitionTime;
    if (slot) *slot = Keyword{std::string(value), offset};
}

// Free-form strings fill [begin, end) of the source: each starts with a
// 16-bit offset to the next one, counted from its own start; an offset of 0
// ends the list. Read one string at a time, so a block that claims to reach
// far costs only the strings it holds; the end of the input ends the list.
// The source's byte 0 is the file's byte `base`.
void ReadFreeStrings(ByteSource& source, std::uint64_t base, bool bigEndian, std::uint64_t begin,
                     std::uint64_t end, std::string_view terminator, Keywords& keywords) {
    std::uint64_t pos = begin;
    while (end > pos && end - pos >= 2) {
        std::uint8_t field[2];
        if (source.Read(pos, 2, field) < 2) return;
        const std::uint16_t length = ByteView(field, 2, bigEndian).U16(0);
        if (length == 0) break;
        if (length < 2 || length > end - pos) {
            Fail(base + pos, "free-form string of " + std::to_string(length) +
                                 " bytes does not fit its block, which ends at byte " + std::to_string(base + end));
        }
        const std::vector<std::uint8_t> bytes = source.Read(pos + 2, length - 2u);
        if (bytes.size() < length - 2u) return;
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        text = text.substr(0, text.find('\0'));
        if (!terminator.empty()) text = text.substr(0, text.find(terminator));
        ApplyFreeString(text, base + pos, keywords);
        pos += length;
    }
}

double KeywordNumber(const Keyword& keyword, const char* name) {
    const std::optional<double> value = ParseNumber(keyword.value);
    if (!value) Fail(keyword.offset, std::string(name) + " '" + keyword.value + "' is not a number");
    return *value;
}

void ApplyKeywords(const Keywords& keywords, Trace& trace) {
    trace.headers = keywords.strings;
    if (keywords.sampleInterval) {
        const double interval = KeywordNumber(*keywords.sampleInterval, "SAMPLE_INTERVAL");
        if (interval <= 0.0) {
            Fail(keywords.sampleInterval->offset,
                 "SAMPLE_INTERVAL " + keywords.sampleInterval->value + " is not positive");
        }
        trace.sampleInterval = interval;
    }
    if (keywords.delay) trace.delay = KeywordNumber(*keywords.delay, "DELAY");
    if (keywords.descalingFactor) {
        trace.unitsPerSample = KeywordNumber(*keywords.descalingFactor, "DESCALING_FACTOR");
        if (trace.unitsPerSample == 0.0) Fail(keywords.descalingFactor->offset, "DESCALING_FACTOR is 0");
    }
    trace.geometry = Seg2Geometry(keywords.sourceLocation, keywords.receiverLocation, keywords.units, trace.warnings);
    trace.startTime = Seg2StartTime(keywords.acquisitionDate, keywords.acquisitionTime, trace.warnings);
}

// Where the input ends, for messages: its size when known, else the first
// byte that was not there.
std::string EndOfFile(const ByteSource& source, std::uint64_t reached) {
    return "the file ends at byte " + std::to_string(source.Size().value_or(reached));
}

// One trace's descriptor block, as far as the file holds it.
struct TraceBlock {
    std::uint64_t pointerAt = 0;  // where its pointer is
    std::uint64_t at = 0;         // the descriptor
    std::vector<std::uint8_t> descriptor;
    std::uint64_t sampleCount = 0;
    const SampleFormat* format = nullptr;
    std::uint64_t dataStart = 0, dataLength = 0;
    std::string cutOff;  // set when the end of the file cuts it off
};

TraceBlock ReadTraceBlock(ByteSource& source, bool bigEndian, std::uint64_t pointerAt, std::uint64_t at,
                          std::size_t t) {
    TraceBlock block;
    block.pointerAt = pointerAt;
    block.at = at;
    const std::string name = "trace " + std::to_string(t);
    block.descriptor = source.Read(at, kBlockHeaderSize);
    if (block.descriptor.empty()) {
        block.cutOff = "byte " + std::to_string(pointerAt) + ": " + name + " pointer " + std::to_string(at) +
                       " is past the end of the file (" + std::to_string(source.Size().value_or(at)) + " bytes)";
        return block;
    }
    if (block.descriptor.size() < kBlockHeaderSize) {
        block.cutOff = "byte " + std::to_string(at) + ": " + name + " descriptor is cut off: " +
                       EndOfFile(source, at + block.descriptor.size());
        return block;
    }
    const ByteView head(block.descriptor.data(), block.descriptor.size(), bigEndian);
    const std::uint16_t id = head.U16(0);
    if (id != kTraceDescriptorId) {
        Fail(at, name + " descriptor block id " + Hex16(id) + " is not " + Hex16(kTraceDescriptorId));
    }
    const std::size_t blockSize = head.U16(2);
    if (blockSize < kBlockHeaderSize) {
        Fail(at + 2, name + " descriptor size " + std::to_string(blockSize) + " is below 32");
    }
    block.sampleCount = head.U32(8);
    block.format = &FormatOf(head.U8(12), at + 12, t);
    block.dataStart = at + blockSize;
    block.dataLength = block.format->bytes(block.sampleCount);
    block.descriptor = source.Read(at, blockSize);
    if (block.descriptor.size() < blockSize) {
        block.cutOff = "byte " + std::to_string(at + 2) + ": " + name + " descriptor of " +
                       std::to_string(blockSize) + " bytes is cut off: " +
                       EndOfFile(source, at + block.descriptor.size());
    }
    return block;
}

// Traces may not share bytes: this keeps a hostile file from multiplying
// its size by pointing every trace at one block.
void RefuseOverlaps(std::vector<const TraceBlock*> blocks, const std::vector<TraceBlock>& all) {
    std::sort(blocks.begin(), blocks.end(), [](const TraceBlock* a, const TraceBlock* b) { return a->at < b->at; });
    const auto index = [&](const TraceBlock* b) { return std::to_string(b - all.data()); };
    const auto span = [](const TraceBlock* b) {
        return "bytes " + std::to_string(b->at) + " to " + std::to_string(b->dataStart + b->dataLength);
    };
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const TraceBlock* before = blocks[i - 1];
        const TraceBlock* later = blocks[i];
        if (later->at < before->dataStart + before->dataLength) {
            const TraceBlock* named = later->pointerAt > before->pointerAt ? later : before;
            const TraceBlock* other = named == later ? before : later;
            Fail(named->pointerAt, "trace " + index(named) + " (" + span(named) + ") overlaps trace " +
                                       index(other) + " (" + span(other) + ")");
        }
    }
}

}  // namespace

bool LooksLikeSeg2(const std::uint8_t* data, std::size_t size) {
    return size >= 2 && ((data[0] == 0x55 && data[1] == 0x3a) || (data[0] == 0x3a && data[1] == 0x55));
}

std::vector<Trace> ReadSeg2(ByteSource& source, bool int16) {
    const std::vector<std::uint8_t> descriptor = source.Read(0, kBlockHeaderSize);
    if (descriptor.size() < kBlockHeaderSize) {
        Fail(0, "file of " + std::to_string(descriptor.size()) +
                    " bytes is shorter than the 32-byte file descriptor");
    }
    const std::uint8_t* data = descriptor.data();
    if (!LooksLikeSeg2(data, descriptor.size())) {
        Fail(0, "file descriptor block id " + Hex16(ByteView(data, descriptor.size(), false).U16(0)) +
                    " is not " + Hex16(kFileDescriptorId));
    }
    const bool bigEndian = data[0] == 0x3a;
    const ByteView head(data, descriptor.size(), bigEndian);

    const std::size_t pointerBlockSize = head.U16(4);
    const std::size_t traceCount = head.U16(6);
    if (traceCount == 0) Fail(6, "the file holds no traces");
    if (pointerBlockSize < 4 * traceCount) {
        Fail(4, "trace pointer sub-block of " + std::to_string(pointerBlockSize) +
                    " bytes cannot hold " + std::to_string(traceCount) + " trace pointers");
    }
    const std::vector<std::uint8_t> pointerBlock = source.Read(kBlockHeaderSize, pointerBlockSize);
    if (pointerBlock.size() < pointerBlockSize) {
        Fail(4, "trace pointer sub-block of " + std::to_string(pointerBlockSize) +
                    " bytes runs past the end of the file (" +
                    std::to_string(kBlockHeaderSize + pointerBlock.size()) + " bytes)");
    }
    std::string terminator;
    const std::uint8_t terminatorSize = head.U8(8);
    if (terminatorSize == 1 || terminatorSize == 2) {
        terminator.assign(reinterpret_cast<const char*>(data + 9), terminatorSize);
    }

    const std::uint64_t descriptorEnd = kBlockHeaderSize + pointerBlockSize;
    const ByteView pointerView(pointerBlock.data(), pointerBlock.size(), bigEndian);
    std::vector<std::uint64_t> pointers(traceCount);
    for (std::size_t t = 0; t < traceCount; ++t) {
        pointers[t] = pointerView.U32(4 * t);
        if (pointers[t] < descriptorEnd) {
            Fail(kBlockHeaderSize + 4 * t, "trace " + std::to_string(t) + " pointer " + std::to_string(pointers[t]) +
                                               " points into the file descriptor, which ends at byte " +
                                               std::to_string(descriptorEnd));
        }
    }

    Keywords fileKeywords;
    const std::uint64_t firstTrace = *std::min_element(pointers.begin(), pointers.end());
    ReadFreeStrings(source, 0, bigEndian, descriptorEnd, firstTrace, terminator, fileKeywords);

    std::vector<TraceBlock> blocks;
    std::vector<const TraceBlock*> described;
    for (std::size_t t = 0; t < traceCount; ++t) {
        blocks.push_back(ReadTraceBlock(source, bigEndian, kBlockHeaderSize + 4 * t, pointers[t], t));
    }
    for (const TraceBlock& block : blocks) {
        if (block.format) described.push_back(&block);
    }
    RefuseOverlaps(described, blocks);

    std::vector<Trace> traces(traceCount);
    for (std::size_t t = 0; t < traceCount; ++t) {
        const TraceBlock& block = blocks[t];
        Trace& trace = traces[t];
        if (!block.cutOff.empty()) {
            trace.error = block.cutOff;
            continue;
        }
        ByteSource strings = ByteSource::OfMemory(block.descriptor.data(), block.descriptor.size());
        Keywords keywords = fileKeywords;
        ReadFreeStrings(strings, block.at, bigEndian, kBlockHeaderSize, block.descriptor.size(), terminator,
                        keywords);
        ApplyKeywords(keywords, trace);

        const std::string need = "trace " + std::to_string(t) + ": " + std::to_string(block.sampleCount) +
                                 " samples need " + std::to_string(block.dataLength) + " bytes";
        const std::optional<std::uint64_t> size = source.Size();
        if (size && (block.dataStart > *size || block.dataLength > *size - block.dataStart)) {
            trace.error = "byte " + std::to_string(block.dataStart) + ": " + need + ", past the end of the file (" +
                          std::to_string(*size) + " bytes)";
            continue;
        }
        const std::vector<std::uint8_t> bytes =
            source.Read(block.dataStart, static_cast<std::size_t>(block.dataLength));
        if (bytes.size() < block.dataLength) {
            trace.error = "byte " + std::to_string(block.dataStart) + ": " + need + ", past the end of the file (" +
                          std::to_string(block.dataStart + bytes.size()) + " bytes)";
            continue;
        }
        const ByteView view(bytes.data(), bytes.size(), bigEndian);
        const auto count = static_cast<std::size_t>(block.sampleCount);
        if (int16 && block.format->decodeInt16 && block.format->decodeInt16(view, count, trace.int16Samples)) continue;
        trace.samples.resize(count);
        block.format->decode(view, 0, trace.samples.data(), count);
    }
    return traces;
}

}  // namespace calfirst_readers
