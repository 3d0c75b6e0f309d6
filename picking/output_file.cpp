/*
 * Replaces files by writing a temporary in the target's own folder and renaming it over the
 * target, since a rename cannot cross file systems. OutputFile does this for one file: construct,
 * Write or Release, then Commit; a failure or destruction before the rename unlinks the temporary.
 * OutputBatch keeps a list of targets under one random tag and renames them together at the end.
 * There a shared mutex lets calls of Write run side by side while Commit and Abandon wait for
 * them, and a second mutex guards the list.
 */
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
#include <optional>
#include <random>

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
    // Links are followed one at a time so that a target that does not exist yet still resolves:
    // its status is then no symlink, and the loop ends.
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, error)); ++links) {
        if (links == kMaxLinks) throw OutputFileError(path, "too many levels of symbolic links");
        const fs::path next = fs::read_symlink(target, error);
        if (error) throw OutputFileError(path, error.message());
        // A relative link counts from the folder that holds it: /a/b pointing to ../c/d becomes
        // /a/../c/d.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

bool WrittenInPlace(const std::string& path) {
    struct stat there {};
    // A missing path or a folder gives false, and so goes on to the checks in Unreplaceable.
    return stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode);
}

unsigned NewFileMode() {
    // From /proc rather than umask(), which would set it for every thread
    // while it is read.
    unsigned mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The field is octal: 0022 leaves a mode of 0644. Without the file or the line, the 022
        // above stands.
        if (line.compare(0, 6, "Umask:") == 0) mask = static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0666u & ~mask;
}

namespace {

// Why the file at `target` may not be replaced, or empty; `old` is what is
// there, if anything.
std::string Unreplaceable(const std::string& target, std::optional<struct stat>& old) {
    struct stat there {};
    // A missing file is the one stat failure that allows writing; old then stays empty and the new
    // file gets the umask's permissions.
    if (stat(target.c_str(), &there) != 0) return errno == ENOENT ? std::string() : Cause();
    old = there;
    if (S_ISDIR(there.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(there.st_mode)) return "not a regular file";
    // A rename needs write permission on the folder, not on the file, so a read-only file has to
    // be refused here. The mode bits are tested besides access because access lets root through.
    if ((there.st_mode & 0222) == 0) return "the file is read-only";
    if (access(target.c_str(), W_OK) != 0) return Cause();
    return {};
}

// The new file takes the old one's permissions, and its owner where this
// process may give it (root may; a group of ours is kept as well). False,
// with errno, when the permissions cannot be set.
bool KeepAttributes(int fd, const std::optional<struct stat>& old) {
    // The temporary is made with mode 0600, and fchmod ignores the umask, so the full mode is
    // worked out here. The mask 0777 drops the set-ID and sticky bits.
    if (fchmod(fd, old ? (old->st_mode & 0777) : static_cast<mode_t>(NewFileMode())) != 0) return false;
    if (old && (old->st_uid != geteuid() || old->st_gid != getegid())) {
        // Where neither may be given, the file is ours, as any new one would be.
        const bool kept = fchown(fd, old->st_uid, old->st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0;
        static_cast<void>(kept);
    }
    return true;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), target_(LinkTarget(path)) {
    std::optional<struct stat> old;
    const std::string why = Unreplaceable(target_, old);
    if (!why.empty()) Fail(why);
    const fs::path target(target_);
    std::string name = (target.parent_path() / (TemporaryPrefix(target) + "XXXXXX")).string();
    // Fills in the X's of name, which is why the name is copied to temporary_ only afterwards;
    // were it set before a failure, Fail would unlink a file this object did not make.
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) Fail(Cause());
    temporary_ = name;
    if (!KeepAttributes(fd_, old)) Fail(Cause());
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

// The destructor does not run when the constructor throws, so the clean-up is done here, and the
// members are cleared so that a later destructor does not repeat it. Callers build the cause
// first, before close or unlink can change errno.
void OutputFile::Fail(const std::string& cause) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    throw OutputFileError(path_, cause);
}

void OutputFile::Write(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        // One write may take fewer bytes than asked, so the loop goes on from done; an interrupted
        // call is tried again.
        const ssize_t wrote = write(fd_, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            Fail(Cause());
        }
        done += static_cast<std::size_t>(wrote);
    }
}

// After Release the caller must have flushed and closed the descriptor before this call, as only
// the rename is left to do here.
void OutputFile::Commit(bool durable) {
    if (fd_ >= 0) {
        if (durable && fsync(fd_) != 0) Fail(Cause());
        // Given up before the close, so that Fail does not close the same number again: Linux
        // frees it even when close reports an error.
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
        // For out.csv the prefix .out.csv. has 9 characters, so a name must have 15, the last six
        // letters or digits; .out.csv.lock is passed over.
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

namespace calfirst_picking {

// Six draws from 62 characters give about 57 billion tags, so runs that write the same target at
// once hardly share a temporary name.
OutputBatch::OutputBatch() {
    std::random_device source;
    constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int k = 0; k < 6; ++k) tag_ += kLetters[source() % 62];
}

OutputBatch::~OutputBatch() {
    // Commit and Abandon empty the list, so this has work only when neither ran.
    for (const std::string& target : pending_) unlink(TemporaryOf(target).c_str());
}

std::string OutputBatch::TemporaryOf(const std::string& target) const {
    const fs::path file(target);
    return (file.parent_path() / ("." + file.stem().string() + "." + tag_ + file.extension().string())).string();
}

std::string OutputBatch::Add(const std::string& path, int* fd) {
    const std::string target = LinkTarget(path);
    const auto error = [&](const std::string& why) { return OutputFileError(path, why); };
    std::optional<struct stat> old;
    const std::string why = Unreplaceable(target, old);
    if (!why.empty()) throw error(why);
    const std::string temporary = TemporaryOf(target);
    // Held from the test of abandoned_ until the target is listed, so that Abandon either finds
    // the temporary in pending_ or makes this call throw.
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    if (abandoned_) throw error("interrupted");
    // With O_EXCL, adding a target again while its temporary still exists throws instead of
    // sharing the file.
    const int made = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) throw error(Cause());
    if (!KeepAttributes(made, old)) {
        const std::string cause = Cause();
        close(made);
        unlink(temporary.c_str());
        throw error(cause);
    }
    pending_.push_back(target);
    if (fd) {
        *fd = made;
    } else {
        close(made);
    }
    return temporary;
}

void OutputBatch::Write(const std::string& path, const std::function<void(const std::string&)>& write) {
    // Readers of the lock go first: without this, a steady stream of
    // writes would keep Abandon waiting.
    if (abandoning_) throw OutputFileError(path, "interrupted");
    // Held while the callback runs, so the callback must not call Commit or Abandon on this batch:
    // they would wait for this very lock.
    const std::shared_lock<std::shared_mutex> writing(writing_);
    if (WrittenInPlace(path)) {
        write(path);
        return;
    }
    const std::string temporary = Add(path);
    try {
        write(temporary);
    } catch (...) {
        Drop(temporary);
        throw;
    }
}

void OutputBatch::Drop(const std::string& temporary) { unlink(temporary.c_str()); }

std::vector<std::string> OutputBatch::Commit() {
    // Taken before pendingMutex_, the order Write and Abandon keep too, so that they cannot
    // deadlock. Writers using a descriptor from Add do not hold it and must be finished by now.
    const std::unique_lock<std::shared_mutex> writing(writing_);
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    std::vector<std::string> failures;
    // A failure does not stop the loop: the other targets are still replaced, and those already
    // renamed stay so.
    for (const std::string& target : pending_) {
        // A dropped file has no temporary left, and replaces nothing.
        if (std::rename(TemporaryOf(target).c_str(), target.c_str()) != 0 && errno != ENOENT) {
            failures.push_back("cannot write " + target + ": " + Cause());
            unlink(TemporaryOf(target).c_str());
        }
    }
    pending_.clear();
    return failures;
}

bool OutputBatch::Abandon() {
    // Waits for the files being written to be whole, so that none is made
    // again after it is removed.
    abandoning_ = true;
    const std::unique_lock<std::shared_mutex> writing(writing_);
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    abandoned_ = true;
    for (const std::string& target : pending_) unlink(TemporaryOf(target).c_str());
    // False after a Commit, which has emptied the list; the files it put in place are left alone.
    const bool any = !pending_.empty();
    pending_.clear();
    return any;
}

}  // namespace calfirst_picking
