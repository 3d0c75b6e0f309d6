#include "segyio_file.h"

#include <fcntl.h>
#include <segyio/segy.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "calfirst_readers.h"

namespace calfirst_readers {
namespace {

// A copy is filled at least this far ahead, so that one trace header costs
// no system calls of its own.
constexpr std::uint64_t kCopyAhead = 1 << 16;
constexpr std::uint64_t kPage = 4096;

[[noreturn]] void FailWithErrno(const std::string& what, int error) {
    throw ReadError(what + ": " + std::generic_category().message(error != 0 ? error : EIO));
}

void WriteAll(int descriptor, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t wrote = pwrite(descriptor, data, length, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) FailWithErrno("cannot copy the input for segyio", errno);
        data += wrote;
        offset += static_cast<std::uint64_t>(wrote);
        length -= static_cast<std::size_t>(wrote);
    }
}

}  // namespace

SegyioFile::SegyioFile(ByteSource& source) : source_(source), size_(source.Size()) {
    descriptor_ = source.Descriptor();
    if (descriptor_ < 0 || !size_) {
        descriptor_ = memfd_create("calfirst-segy", MFD_CLOEXEC);
        if (descriptor_ < 0) FailWithErrno("cannot make a memory file for segyio", errno);
        copy_ = true;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor_);
    errno = 0;
    file_ = segy_open(path.c_str(), "rb");
    if (!file_) {
        const int error = errno;
        if (copy_) close(descriptor_);
        FailWithErrno("segyio cannot open " + path, error);
    }
}

SegyioFile::~SegyioFile() {
    segy_close(file_);
    if (copy_) close(descriptor_);
}

std::uint64_t SegyioFile::Have(std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t end = offset + std::min(length, UINT64_MAX - offset);
    if (copy_) CopyTo(end);
    const std::uint64_t readable = copy_ ? copied_ : *size_;
    return offset >= readable ? 0 : std::min(end, readable) - offset;
}

void SegyioFile::CopyTo(std::uint64_t end) {
    if (copied_ >= end || ended_) return;
    const std::uint64_t target = std::max(end, copied_ + kCopyAhead);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(target - copied_, kCopyAhead)));
    while (!ended_ && copied_ < target) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), target - copied_));
        const std::size_t got = source_.Read(copied_, want, chunk.data());
        WriteAll(descriptor_, chunk.data(), got, copied_);
        copied_ += got;
        source_.Forget(copied_);
        if (got < want) {
            ended_ = true;
            size_ = copied_;
        }
    }
}

void SegyioFile::Forget(std::uint64_t offset) {
    if (!copy_) return;
    const std::uint64_t upto = std::min(offset, copied_) / kPage * kPage;
    if (upto <= forgotten_) return;
    // Only memory: where the system cannot punch holes the copy keeps them.
    fallocate(descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(forgotten_),
              static_cast<off_t>(upto - forgotten_));
    forgotten_ = upto;
}

std::size_t SegyioFile::ReadAt(std::uint64_t offset, std::size_t length, std::uint8_t* out) const {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(descriptor_, out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) FailWithErrno("cannot read byte " + std::to_string(offset + done), errno);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace calfirst_readers
