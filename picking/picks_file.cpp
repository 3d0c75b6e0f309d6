/*
 * Turns picks between rows in memory and CSV text under a fixed header, and gives runs a lock to
 * hold while they do so. Reading gathers lines into a record while a quote stays open, splits it
 * into cells and checks each one, so that a malformed record throws instead of being skipped.
 * Writing builds the whole text before the output file is opened. Names that lie within the picks
 * file's folder go out relative to it and are joined to it again on reading. Neither reading nor
 * writing takes the lock: a caller that does both must hold a PicksFileLock across the two.
 */
#include "picking/picks_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "picking/csv_cells.h"
#include "picking/number_text.h"
#include "picking/output_file.h"

namespace calfirst_picking {
namespace {

namespace fs = std::filesystem;

// The reader compares this line whole and ParseRow takes its cells by position, so a renamed or
// moved column makes the files already saved unreadable.
constexpr const char* kHeader = "file,trace,onset_index,onset_time,source,status";

// Made absolute before the parent is taken: a bare "picks.csv" then gives the current folder, not
// an empty path.
fs::path FolderOf(const std::string& path) {
    return fs::absolute(fs::path(path)).lexically_normal().parent_path();
}

// Reads errno, so it must come before any call that could change it.
std::string Cause() { return std::strerror(errno); }

// A quote inside a quoted cell is doubled and leaves the parity alone: "a""b" holds four quotes
// and is closed, "a holds one and is still open.
bool OddQuotes(const std::string& line) { return std::count(line.begin(), line.end(), '"') % 2 == 1; }

PickRow ParseRow(const std::vector<std::string>& cells, const fs::path& folder, const std::string& where) {
    if (cells.size() != 6) throw PicksFileError(where + ": 6 cells expected, " + std::to_string(cells.size()) + " found");
    PickRow row;
    if (cells[0].empty()) throw PicksFileError(where + ": no file");
    // An absolute cell replaces the folder when joined, so both stored forms come through here: in
    // /data, a.dat gives /data/a.dat, while /x/a.dat stays as it is.
    row.file = (folder / fs::path(cells[0])).lexically_normal().string();
    const std::optional<double> trace = CsvNumber(cells[1]);
    // Up to 1e15 a double still holds whole numbers exactly, so the cast below loses nothing.
    if (!trace || *trace < 0 || *trace != std::floor(*trace) || *trace > 1e15) {
        throw PicksFileError(where + ": trace must be a whole number, not '" + cells[1] + "'");
    }
    row.trace = static_cast<std::size_t>(*trace);
    if (!cells[2].empty()) {
        const std::optional<double> onset = CsvNumber(cells[2]);
        // The upper limit keeps the cast to int32 in range.
        if (!onset || *onset < 0 || *onset != std::floor(*onset) || *onset > INT32_MAX) {
            throw PicksFileError(where + ": onset_index must be a whole number, not '" + cells[2] + "'");
        }
        row.onsetIndex = static_cast<std::int32_t>(*onset);
    }
    if (!cells[3].empty()) {
        row.onsetTime = CsvNumber(cells[3]);
        if (!row.onsetTime) throw PicksFileError(where + ": onset_time must be a number, not '" + cells[3] + "'");
    }
    if (cells[4] == "manual") {
        row.source = PickSource::kManual;
    } else if (cells[4] != "automatic") {
        throw PicksFileError(where + ": source must be automatic or manual, not '" + cells[4] + "'");
    }
    if (cells[5] == "bad") {
        row.status = PickStatus::kBad;
    } else if (cells[5] != "ok") {
        throw PicksFileError(where + ": status must be ok or bad, not '" + cells[5] + "'");
    }
    // An automatic row may lack both index and time, as for a trace without a pick; a manual one
    // must say where the onset is.
    if (row.source == PickSource::kManual && !row.onsetIndex) throw PicksFileError(where + ": a manual pick needs onset_index");
    return row;
}

}  // namespace

const char* SourceName(PickSource source) { return source == PickSource::kManual ? "manual" : "automatic"; }
const char* StatusName(PickStatus status) { return status == PickStatus::kBad ? "bad" : "ok"; }

std::string ComparablePath(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal().string(); }

void WritePicksFile(const std::string& path, const std::vector<PickRow>& rows) {
    const fs::path folder = FolderOf(path);
    std::ostringstream text;
    text << kHeader << '\n';
    for (const PickRow& row : rows) {
        // Relative where the inputs lie in or below the picks file's folder,
        // so that the folder can move as a whole; absolute elsewhere.
        const fs::path absolute = ComparablePath(row.file);
        // From /data/run, /data/run/a.dat gives "a.dat" and is inside; /data/b.dat gives
        // "../b.dat" and is stored absolute. The result is empty where no relative path exists.
        const fs::path relative = absolute.lexically_relative(folder);
        const bool inside = !relative.empty() && *relative.begin() != "..";
        // A time too large for a double (an interval of 1e306 s) is left
        // out, as one that is not known: the reader takes finite times only.
        const bool timed = row.onsetTime && std::isfinite(*row.onsetTime);
        text << CsvQuoted(inside ? relative.string() : absolute.string()) << ',' << row.trace << ','
             << (row.onsetIndex ? std::to_string(*row.onsetIndex) : std::string()) << ','
             << (timed ? ShortestText(*row.onsetTime) : std::string()) << ',' << SourceName(row.source) << ','
             << StatusName(row.status) << '\n';
    }
    try {
        OutputFile file(path);
        file.Write(text.str());
        file.Commit(true);
    } catch (const OutputFileError& error) {
        throw PicksFileError(error.what());
    }
}

PicksFileLock::PicksFileLock(const std::string& path, double wait) {
    std::string name;
    try {
        // Named after the link's target, so that runs reaching one file through different links
        // meet at the same lock: /data/picks.csv is guarded by /data/.picks.csv.lock.
        const fs::path target(LinkTarget(path));
        name = (target.parent_path() / ("." + target.filename().string() + ".lock")).string();
    } catch (const OutputFileError& error) {
        throw PicksFileError(error.what());
    }
    // Read only: a lock file that another user made serves as well.
    fd_ = open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, static_cast<mode_t>(NewFileMode()));
    if (fd_ < 0) throw PicksFileError("cannot lock " + path + " (" + name + "): " + Cause());
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    // Polled, since a blocking flock has no time limit. The first try comes before the clock is
    // looked at, so a wait of 0 still takes a free lock.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if ((code != EWOULDBLOCK && code != EINTR) || std::chrono::steady_clock::now() >= until) {
            // The destructor does not run for a constructor that throws, so the descriptor is
            // closed here.
            close(fd_);
            throw PicksFileError("cannot lock " + path + ": " +
                                 (code == EWOULDBLOCK ? "another program is saving it (it holds " + name + ")"
                                                      : std::string(std::strerror(code))));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PicksFileLock::~PicksFileLock() { close(fd_); }  // which lets the lock go

std::vector<PickRow> ReadPicksFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PicksFileError("cannot read " + path + ": " + Cause());
    const fs::path folder = FolderOf(path);
    std::vector<PickRow> rows;
    std::string line;
    std::size_t number = 0;
    while (true) {
        const CsvLine read = NextCsvLine(in, line, ++number);
        if (read == CsvLine::kEnd) break;
        if (read == CsvLine::kTooLong) throw PicksFileError(path + ": " + TooLongLine(number) + ": not a picks file");
        // Fixed before further lines are joined on, so that an error in a cell names the line
        // where its record starts.
        const std::string where = path + ": line " + std::to_string(number);
        // A quoted cell may hold line breaks (a file name can): the record
        // goes on while a quote is open, which an odd count of quotes tells,
        // all of it within the longest line.
        for (bool open = number > 1 && OddQuotes(line); open;) {
            std::string more;
            const CsvLine next = NextCsvLine(in, more, ++number);
            if (next == CsvLine::kEnd) break;  // the quote is left open, as told below
            // The 1 counts the line break that is put back between the two pieces.
            if (next == CsvLine::kTooLong || line.size() + 1 + more.size() > kLongestCsvLine) {
                throw PicksFileError(path + ": " + TooLongLine(number) + ": not a picks file");
            }
            // A line with an odd count of quotes flips the state, an even one keeps it.
            open = open != OddQuotes(more);
            line += '\n' + more;
        }
        if (number == 1) {
            if (line != kHeader) throw PicksFileError(where + ": not a picks file (header '" + std::string(kHeader) + "' expected)");
            continue;
        }
        if (line.empty()) continue;
        const std::optional<std::vector<std::string>> cells = SplitCsvLine(line);
        if (!cells) throw PicksFileError(where + ": a quote is not closed");
        rows.push_back(ParseRow(*cells, folder, where));
    }
    // Tells a failed read from the true end, so that the rows before a disk error are not returned
    // as the whole file.
    if (in.bad()) throw PicksFileError("cannot read " + path + ": " + Cause());
    // Still 1 only when the very first read found the end. A file with just the header ends at 2
    // and gives no rows.
    if (number == 1) throw PicksFileError(path + ": empty, not a picks file");
    return rows;
}

}  // namespace calfirst_picking
