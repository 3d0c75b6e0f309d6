// An input opened with segyio, which reads files by name: a regular file
// through its own descriptor; any other input (a stream, bytes in memory)
// through an anonymous memory file that is filled as far as the reader
// asks and let go behind it, so that it holds about one trace at a time.
#ifndef CALFIRST_READERS_SEGYIO_FILE_H
#define CALFIRST_READERS_SEGYIO_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "byte_source.h"

struct segy_file_handle;

namespace calfirst_readers {

class SegyioFile {
public:
    // Throws ReadError with the system's reason.
    explicit SegyioFile(ByteSource& source);
    ~SegyioFile();
    SegyioFile(const SegyioFile&) = delete;
    SegyioFile& operator=(const SegyioFile&) = delete;

    segy_file_handle* handle() const { return file_; }
    // How many of the length bytes from offset the input holds, fewer only
    // where it ends; they can then be read, by segyio or ReadAt. Throws
    // ReadError when the system cannot read or copy.
    std::uint64_t Have(std::uint64_t offset, std::uint64_t length);
    // No byte before offset is read again.
    void Forget(std::uint64_t offset);
    // The input's size: a regular file's or a buffer's at once, a stream's
    // once Have has reached its end.
    std::optional<std::uint64_t> size() const { return size_; }
    // Up to length bytes from offset into out, of those Have made readable;
    // fewer only where the file ends. Throws ReadError when the system
    // cannot read.
    std::size_t ReadAt(std::uint64_t offset, std::size_t length, std::uint8_t* out) const;

private:
    // A copy: the input's bytes up to end, or to its end, into the memory file.
    void CopyTo(std::uint64_t end);

    ByteSource& source_;
    segy_file_handle* file_ = nullptr;
    int descriptor_ = -1;
    bool copy_ = false;
    std::optional<std::uint64_t> size_;
    // A copy: the input's bytes before copied_ are in the memory file, those
    // before forgotten_ let go; ended_ once the input's end is reached.
    std::uint64_t copied_ = 0;
    std::uint64_t forgotten_ = 0;
    bool ended_ = false;
};

}  // namespace calfirst_readers

#endif
