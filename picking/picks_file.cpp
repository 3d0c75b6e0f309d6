#include "picking/picks_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "picking/csv_cells.h"
#include "picking/number_text.h"

namespace calfirst_picking {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "file,trace,onset_index,onset_time,source,status";

fs::path FolderOf(const std::string& path) {
    return fs::absolute(fs::path(path)).lexically_normal().parent_path();
}

std::string Cause() { return std::strerror(errno); }

// The whole text reaches the disk before the rename makes it visible.
void WriteDurably(const std::string& path, const std::string& text) {
    const fs::path folder = FolderOf(path);
    std::string temporary = (folder / ("." + fs::path(path).filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) throw PicksFileError("cannot write " + path + ": " + Cause());
    auto fail = [&](const std::string& what) {
        const std::string cause = Cause();
        close(fd);
        unlink(temporary.c_str());
        throw PicksFileError("cannot write " + path + ": " + what + cause);
    };
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            fail("");
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) fail("");
    if (close(fd) != 0) {
        const std::string cause = Cause();
        unlink(temporary.c_str());
        throw PicksFileError("cannot write " + path + ": " + cause);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string cause = Cause();
        unlink(temporary.c_str());
        throw PicksFileError("cannot write " + path + ": " + cause);
    }
    // The rename itself lasts only once the folder is on disk too.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
}

PickRow ParseRow(const std::vector<std::string>& cells, const fs::path& folder, const std::string& where) {
    if (cells.size() != 6) throw PicksFileError(where + ": 6 cells expected, " + std::to_string(cells.size()) + " found");
    PickRow row;
    if (cells[0].empty()) throw PicksFileError(where + ": no file");
    row.file = (folder / fs::path(cells[0])).lexically_normal().string();
    const std::optional<double> trace = CsvNumber(cells[1]);
    if (!trace || *trace < 0 || *trace != std::floor(*trace) || *trace > 1e15) {
        throw PicksFileError(where + ": trace must be a whole number, not '" + cells[1] + "'");
    }
    row.trace = static_cast<std::size_t>(*trace);
    if (!cells[2].empty()) {
        const std::optional<double> onset = CsvNumber(cells[2]);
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
        const fs::path relative = absolute.lexically_relative(folder);
        const bool inside = !relative.empty() && *relative.begin() != "..";
        text << CsvQuoted(inside ? relative.string() : absolute.string()) << ',' << row.trace << ','
             << (row.onsetIndex ? std::to_string(*row.onsetIndex) : std::string()) << ','
             << (row.onsetTime ? ShortestText(*row.onsetTime) : std::string()) << ',' << SourceName(row.source)
             << ',' << StatusName(row.status) << '\n';
    }
    WriteDurably(path, text.str());
}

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
        const std::string where = path + ": line " + std::to_string(number);
        if (number == 1) {
            if (line != kHeader) throw PicksFileError(where + ": not a picks file (header '" + std::string(kHeader) + "' expected)");
            continue;
        }
        if (line.empty()) continue;
        const std::optional<std::vector<std::string>> cells = SplitCsvLine(line);
        if (!cells) throw PicksFileError(where + ": a quote is not closed");
        rows.push_back(ParseRow(*cells, folder, where));
    }
    if (in.bad()) throw PicksFileError("cannot read " + path + ": " + Cause());
    if (number == 1) throw PicksFileError(path + ": empty, not a picks file");
    return rows;
}

}  // namespace calfirst_picking
