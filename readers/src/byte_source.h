// The bytes of one input, read as far as a reader asks: a regular file by
// offset, a stream (standard input, a pipe, a device) as far as it has been
// read, or a buffer in memory. Little is read ahead of what is asked for,
// so a reader that stops early leaves the rest of a large input unread: a
// file's small reads come from a window of kFileWindow bytes, so that a
// reader that goes through it piece by piece makes few system calls.
#ifndef CALFIRST_READERS_BYTE_SOURCE_H
#define CALFIRST_READERS_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace calfirst_readers {

class ByteSource {
public:
    static constexpr std::size_t kFileWindow = 1 << 16;

    // "-" is standard input. Throws ReadError with the system's reason.
    static ByteSource OpenFile(const std::string& path);
    // Read from its current position; the caller keeps it open.
    static ByteSource OfStream(std::FILE* stream);
    // Not copied: the bytes must outlive the source.
    static ByteSource OfMemory(const std::uint8_t* data, std::size_t size);

    ByteSource(ByteSource&& other) noexcept;
    ByteSource& operator=(ByteSource&&) = delete;
    ByteSource(const ByteSource&) = delete;
    ~ByteSource();

    // Up to length bytes from offset into out; fewer only where the input
    // ends. Throws ReadError when the system cannot read.
    std::size_t Read(std::uint64_t offset, std::size_t length, std::uint8_t* out);
    // As above, into a vector of the bytes there are.
    std::vector<std::uint8_t> Read(std::uint64_t offset, std::size_t length);

    // Known for files and memory; a stream's once it has been read to its end.
    std::optional<std::uint64_t> Size() const { return size_; }
    // Files and memory; a stream can be read at any offset too, but only by
    // keeping what it has read so far.
    bool Seekable() const { return kind_ != Kind::kStream; }
    // The descriptor of a regular file, for libraries that open files
    // themselves; -1 for streams and memory.
    int Descriptor() const;
    // A stream reads to its end, so that its size is known.
    void LoadAll() {
        if (!size_) FillTo(UINT64_MAX);
    }
    // A stream keeps no byte before offset from now on; readers that go
    // through a stream once call it as they go.
    void Forget(std::uint64_t offset);

private:
    enum class Kind { kFile, kStream, kMemory };
    ByteSource(Kind kind, std::FILE* file, bool owned);
    // A stream: buffers its bytes up to end, or to its end.
    void FillTo(std::uint64_t end);
    // A file: the bytes there, straight from it.
    std::size_t ReadFile(std::uint64_t offset, std::size_t length, std::uint8_t* out);

    Kind kind_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::optional<std::uint64_t> size_;
    std::uint64_t position_ = 0;  // files: where the next read starts without a seek
    std::vector<std::uint8_t> window_;  // files: the bytes from windowFrom_ on
    std::uint64_t windowFrom_ = 0;
    const std::uint8_t* memory_ = nullptr;
    std::vector<std::uint8_t> buffered_;  // streams: bytes from buffered_from_ on
    std::uint64_t bufferedFrom_ = 0;
};

}  // namespace calfirst_readers

#endif
