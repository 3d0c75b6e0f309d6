#include "byte_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "calfirst_readers.h"

namespace calfirst_readers {
namespace {

constexpr std::size_t kStreamChunk = 65536;
// A stream drops what it was told to forget once that is this much.
constexpr std::size_t kForgetAtLeast = 1 << 20;

[[noreturn]] void FailWithErrno(int error) {
    throw ReadError(std::generic_category().message(error != 0 ? error : EIO));
}

int Seek(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

// Nothing for what is not a regular file.
std::optional<std::uint64_t> RegularFileSize(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0) FailWithErrno(errno);
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0) FailWithErrno(errno);
#endif
    if (S_ISDIR(status.st_mode)) FailWithErrno(EISDIR);
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

ByteSource::ByteSource(Kind kind, std::FILE* file, bool owned) : kind_(kind), file_(file), owned_(owned) {}

ByteSource::ByteSource(ByteSource&& other) noexcept
    : kind_(other.kind_),
      file_(other.file_),
      owned_(other.owned_),
      size_(other.size_),
      position_(other.position_),
      window_(std::move(other.window_)),
      windowFrom_(other.windowFrom_),
      memory_(other.memory_),
      buffered_(std::move(other.buffered_)),
      bufferedFrom_(other.bufferedFrom_) {
    other.file_ = nullptr;
    other.owned_ = false;
}

ByteSource::~ByteSource() {
    if (owned_ && file_) std::fclose(file_);
}

ByteSource ByteSource::OpenFile(const std::string& path) {
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return OfStream(stdin);
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) FailWithErrno(errno);
    ByteSource source(Kind::kFile, file, true);
    // The window buffers a file; a stream is read in chunks of its own.
    std::setvbuf(file, nullptr, _IONBF, 0);
    source.size_ = RegularFileSize(file);
    if (!source.size_) source.kind_ = Kind::kStream;
    return source;
}

ByteSource ByteSource::OfStream(std::FILE* stream) { return ByteSource(Kind::kStream, stream, false); }

ByteSource ByteSource::OfMemory(const std::uint8_t* data, std::size_t size) {
    ByteSource source(Kind::kMemory, nullptr, false);
    source.memory_ = data;
    source.size_ = size;
    return source;
}

int ByteSource::Descriptor() const {
#ifdef _WIN32
    return kind_ == Kind::kFile ? _fileno(file_) : -1;
#else
    return kind_ == Kind::kFile ? fileno(file_) : -1;
#endif
}

void ByteSource::FillTo(std::uint64_t end) {
    while (!size_ && bufferedFrom_ + buffered_.size() < end) {
        const std::size_t have = buffered_.size();
        buffered_.resize(have + kStreamChunk);
        const std::size_t got = std::fread(buffered_.data() + have, 1, kStreamChunk, file_);
        buffered_.resize(have + got);
        if (got < kStreamChunk) {
            if (std::ferror(file_)) FailWithErrno(errno);
            size_ = bufferedFrom_ + buffered_.size();
        }
    }
}

std::size_t ByteSource::Read(std::uint64_t offset, std::size_t length, std::uint8_t* out) {
    if (size_ && offset >= *size_) return 0;
    if (size_) length = static_cast<std::size_t>(std::min<std::uint64_t>(length, *size_ - offset));
    switch (kind_) {
        case Kind::kMemory:
            std::memcpy(out, memory_ + offset, length);
            return length;
        case Kind::kFile: {
            if (offset >= windowFrom_ && length <= window_.size() && offset - windowFrom_ <= window_.size() - length) {
                std::memcpy(out, window_.data() + (offset - windowFrom_), length);
                return length;
            }
            if (length >= kFileWindow) return ReadFile(offset, length, out);
            window_.resize(kFileWindow);
            const std::size_t got = ReadFile(offset, kFileWindow, window_.data());
            window_.resize(got);
            windowFrom_ = offset;
            const std::size_t given = std::min(got, length);
            std::memcpy(out, window_.data(), given);
            return given;
        }
        case Kind::kStream: {
            if (offset < bufferedFrom_) throw std::logic_error("stream read before what it forgot");
            FillTo(offset + length);
            const std::uint64_t end = bufferedFrom_ + buffered_.size();
            if (offset >= end) return 0;
            const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(length, end - offset));
            std::memcpy(out, buffered_.data() + (offset - bufferedFrom_), got);
            return got;
        }
    }
    return 0;
}

std::size_t ByteSource::ReadFile(std::uint64_t offset, std::size_t length, std::uint8_t* out) {
    if (offset != position_ && Seek(file_, offset) != 0) FailWithErrno(errno);
    const std::size_t got = std::fread(out, 1, length, file_);
    position_ = offset + got;
    if (got < length && std::ferror(file_)) FailWithErrno(errno);
    return got;
}

std::vector<std::uint8_t> ByteSource::Read(std::uint64_t offset, std::size_t length) {
    std::vector<std::uint8_t> bytes;
    // Grown as the bytes come, so a length the input does not have costs nothing.
    for (std::size_t done = 0; done < length;) {
        const std::size_t step = std::min(length - done, kStreamChunk * 16);
        bytes.resize(done + step);
        const std::size_t got = Read(offset + done, step, bytes.data() + done);
        done += got;
        bytes.resize(done);
        if (got < step) break;
    }
    return bytes;
}

void ByteSource::Forget(std::uint64_t offset) {
    if (kind_ != Kind::kStream || offset <= bufferedFrom_) return;
    const std::uint64_t drop = std::min<std::uint64_t>(offset - bufferedFrom_, buffered_.size());
    if (drop < kForgetAtLeast && drop < buffered_.size()) return;
    buffered_.erase(buffered_.begin(), buffered_.begin() + static_cast<std::ptrdiff_t>(drop));
    bufferedFrom_ += drop;
}

}  // namespace calfirst_readers
