// The picks file: one row per trace with the pick an analyst checked.
#ifndef CALFIRST_PICKING_PICKS_FILE_H
#define CALFIRST_PICKING_PICKS_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace calfirst_picking {

enum class PickSource { kAutomatic, kManual };
enum class PickStatus { kOk, kBad };

struct PickRow {
    std::string file;  // as the run named it; on disk relative to the picks file's folder when inside it
    std::size_t trace = 0;
    std::optional<std::int32_t> onsetIndex;
    std::optional<double> onsetTime;  // seconds, delay included
    PickSource source = PickSource::kAutomatic;
    PickStatus status = PickStatus::kOk;
};

class PicksFileError : public std::runtime_error {
public:
    explicit PicksFileError(const std::string& message) : std::runtime_error(message) {}
};

const char* SourceName(PickSource source);
const char* StatusName(PickStatus status);

// Written to a temporary file in the folder of the file (of its target,
// through a symbolic link), flushed to disk, then renamed over it: a reader
// sees the old file or the new one, whole, with the old one's permissions.
// A read-only file is refused. File names in or below the picks file's
// folder are stored relative to it, others absolute; a time that is not
// finite is left empty. Throws PicksFileError with the cause.
void WritePicksFile(const std::string& path, const std::vector<PickRow>& rows);

// Held by a run while it reads a picks file again and writes it, so that
// two runs saving one file take turns: a lock on ".NAME.lock" beside the
// file's target, which stays there. Waits up to `wait` seconds for another
// run's save; throws PicksFileError when the lock cannot be had.
class PicksFileLock {
public:
    explicit PicksFileLock(const std::string& path, double wait = 10);
    ~PicksFileLock();
    PicksFileLock(const PicksFileLock&) = delete;
    PicksFileLock& operator=(const PicksFileLock&) = delete;

private:
    int fd_ = -1;
};

// Rows with `file` turned back into a path usable from here. Throws
// PicksFileError naming the line for a malformed file.
std::vector<PickRow> ReadPicksFile(const std::string& path);

// The same file named two ways compares equal: absolute and normalised.
std::string ComparablePath(const std::string& path);

}  // namespace calfirst_picking

#endif
