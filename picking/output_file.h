// Files that are written whole or not at all: under a temporary name in the
// folder of the file they replace, then renamed over it, so that a reader,
// a failed write or an interrupt leaves the old file as it was.
#ifndef CALFIRST_PICKING_OUTPUT_FILE_H
#define CALFIRST_PICKING_OUTPUT_FILE_H

#include <stdexcept>
#include <string>

namespace calfirst_picking {

class OutputFileError : public std::runtime_error {
public:
    explicit OutputFileError(const std::string& message) : std::runtime_error(message) {}
};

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

// Removes the temporary files ".NAME.XXXXXX" that an OutputFile for `path`
// left when its process was killed. Only safe while nothing else can be
// writing that file (its lock is held). Returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::string& path);

// The permissions a new file gets: rw-rw-rw- less the umask.
unsigned NewFileMode();

}  // namespace calfirst_picking

#endif
