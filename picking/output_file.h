// Files that are written whole or not at all: under a temporary name in the
// folder of the file they replace, then renamed over it, so that a reader,
// a failed write or an interrupt leaves the old file as it was.
#ifndef CALFIRST_PICKING_OUTPUT_FILE_H
#define CALFIRST_PICKING_OUTPUT_FILE_H

#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace calfirst_picking {

// "cannot write PATH: CAUSE".
class OutputFileError : public std::runtime_error {
public:
    OutputFileError(const std::string& path, const std::string& cause)
        : std::runtime_error("cannot write " + path + ": " + cause), cause_(cause) {}
    const std::string& cause() const { return cause_; }

private:
    std::string cause_;
};

// A device, a pipe or a socket (-o /dev/null, --profile /dev/stdout), once
// links are followed: written as it is, for there is no file to replace.
bool WrittenInPlace(const std::string& path);

// The file that `path` names once symbolic links are followed, so that a
// link stays a link and its target is what gets replaced. Throws
// OutputFileError for a loop of links.
std::string LinkTarget(const std::string& path);

class OutputFile {
public:
    // Makes the temporary file ".NAME.XXXXXX" beside the link target of
    // `path`. A file that is already there keeps its permissions (and its
    // owner, where this process may give it); one that no one may write is
    // refused, as is anything that is not a regular file. A new file gets
    // the permissions that the umask leaves of rw-rw-rw-. Throws
    // OutputFileError "cannot write PATH: CAUSE".
    explicit OutputFile(const std::string& path);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }          // as given
    const std::string& target() const { return target_; }      // links followed
    const std::string& temporary() const { return temporary_; }
    // The temporary file, open for writing; -1 once handed on or closed.
    int fd() const { return fd_; }
    // Hands the descriptor to the caller, who then closes it (fdopen).
    int Release();

    // Writes the whole text to the descriptor.
    void Write(const std::string& text);
    // Renames the temporary file over the target. `durable`: the data and
    // then the rename reach the disk before it returns.
    void Commit(bool durable);

private:
    [[noreturn]] void Fail(const std::string& cause);

    std::string path_, target_, temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// The files one run writes, each under a temporary name beside its target
// until the run is done, so that a failure or an interrupt leaves the files
// that were there before. The checks and permissions are OutputFile's; the
// temporary name of "DIR/STEM.EXT" is "DIR/.STEM.TAG.EXT", TAG the same for
// the whole run, so that picture formats still go by the extension. Safe to
// use from several threads at once.
class OutputBatch {
public:
    OutputBatch();
    // Removes the temporary files not committed.
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Makes the temporary file for `path`, empty, and returns its name;
    // with `fd`, open for writing there (the caller closes it). Throws
    // OutputFileError, also once abandoned.
    std::string Add(const std::string& path, int* fd = nullptr);
    // Adds `path` and has `write` write its temporary file by name; an
    // exception from it removes that file and goes on to the caller. What
    // is written in place, `write` writes by `path` itself.
    void Write(const std::string& path, const std::function<void(const std::string& temporary)>& write);
    // Removes a temporary file: it is to replace nothing.
    void Drop(const std::string& temporary);

    // Renames every temporary file over its target; the failures' messages.
    std::vector<std::string> Commit();
    // For an interrupt, from any thread: once the files being written by
    // Write are done, removes every temporary file, and makes any later Add
    // fail. True when there were any.
    bool Abandon();

private:
    std::string TemporaryOf(const std::string& target) const;

    std::string tag_;
    std::shared_mutex writing_;  // shared by each Write, whole for Commit and Abandon
    std::atomic<bool> abandoning_{false};
    std::mutex pendingMutex_;
    std::vector<std::string> pending_;  // targets
    bool abandoned_ = false;
};

// Removes the temporary files ".NAME.XXXXXX" that an OutputFile for `path`
// left when its process was killed. Only safe while nothing else can be
// writing that file (its lock is held). Returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::string& path);

// The permissions a new file gets: rw-rw-rw- less the umask.
unsigned NewFileMode();

}  // namespace calfirst_picking

#endif
