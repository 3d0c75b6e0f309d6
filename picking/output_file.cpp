#include "picking/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace calfirst_picking {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as the kernel's own limit for a path

std::string Cause() { return std::strerror(errno); }

std::string TemporaryPrefix(const fs::path& target) { return "." + target.filename().string() + "."; }

}  // namespace

std::string LinkTarget(const std::string& path) {
    fs::path target = fs::absolute(fs::path(path));
    std::error_code error;
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, error)); ++links) {
        if (links == kMaxLinks) throw OutputFileError("cannot write " + path + ": too many levels of symbolic links");
        const fs::path next = fs::read_symlink(target, error);
        if (error) throw OutputFileError("cannot write " + path + ": " + error.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

unsigned NewFileMode() {
    // From /proc rather than umask(), which would set it for every thread
    // while it is read.
    unsigned mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "Umask:") == 0) mask = static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0666u & ~mask;
}

OutputFile::OutputFile(const std::string& path) : path_(path), target_(LinkTarget(path)) {
    struct stat old {};
    const bool replacing = stat(target_.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) Fail(Cause());
    if (replacing) {
        if (!S_ISREG(old.st_mode)) Fail("not a regular file");
        if ((old.st_mode & 0222) == 0) Fail("the file is read-only");
        if (access(target_.c_str(), W_OK) != 0) Fail(Cause());
    }
    const fs::path target(target_);
    std::string name = (target.parent_path() / (TemporaryPrefix(target) + "XXXXXX")).string();
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) Fail(Cause());
    temporary_ = name;
    const mode_t mode = replacing ? (old.st_mode & 0777) : static_cast<mode_t>(NewFileMode());
    if (fchmod(fd_, mode) != 0) Fail(Cause());
    if (replacing && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Only root may give a file back to its owner; a group of ours is
        // kept as well. Where neither may be, the file is ours, as any new
        // file of ours would be.
        const bool kept = fchown(fd_, old.st_uid, old.st_gid) == 0 || fchown(fd_, static_cast<uid_t>(-1), old.st_gid) == 0;
        static_cast<void>(kept);
    }
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

int OutputFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void OutputFile::Fail(const std::string& cause) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    throw OutputFileError("cannot write " + path_ + ": " + cause);
}

void OutputFile::Write(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd_, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            Fail(Cause());
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void OutputFile::Commit(bool durable) {
    if (fd_ >= 0) {
        if (durable && fsync(fd_) != 0) Fail(Cause());
        const int fd = Release();
        if (close(fd) != 0) Fail(Cause());
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(Cause());
    committed_ = true;
    if (!durable) return;
    // The rename itself lasts only once the folder is on disk too.
    const int folder = open(fs::path(target_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

std::size_t RemoveStaleTemporaries(const std::string& path) {
    const fs::path target(LinkTarget(path));
    const std::string prefix = TemporaryPrefix(target);
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool random = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i) {
            random = random && std::isalnum(static_cast<unsigned char>(name[i]));
        }
        std::error_code ignored;
        if (random && fs::is_regular_file(entry->symlink_status(ignored)) && fs::remove(entry->path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace calfirst_picking
