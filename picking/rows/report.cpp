/*
 * Turns one file's outcome into rows of the chosen format and writes the rows of all files to one
 * stream. FormatRows keeps no state; RowWriter holds what must wait for the end. CSV and JSON
 * Lines text goes out in Write, while table rows and travel times are only gathered there and go
 * out in Finish, because the column widths, the columns shown and the survey checks depend on the
 * whole run. Write is therefore called in the order the rows should have, and Finish once after
 * the last Write.
 */
#include "picking/rows/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "picking/rows/report_cells.h"

namespace calfirst_picking {

// Defined in report_table.cpp but declared in no header, so a signature changed there has to be
// changed here too.
std::vector<std::string> TableHeader();
std::vector<std::size_t> ShownColumns(const TableLayout& layout);
std::string TableLine(const std::vector<std::string>& row, const std::vector<std::size_t>& shown,
                      const std::vector<std::size_t>& widths);

FileRows FormatRows(ReportFormat format, const FileOutcome& file, const TravelTimeOptions& travel) {
    switch (format) {
        case ReportFormat::kCsv: return {CsvRows(file), {}, {}, {}};
        case ReportFormat::kJsonLines: return {JsonLinesRows(file), {}, {}, {}};
        case ReportFormat::kTravelTime:
        case ReportFormat::kSgt: return {{}, {}, {}, TravelTimes(file, travel)};
        case ReportFormat::kTable: break;
    }
    return TableRows(file);
}

// The table's rows until the widths of its columns are known: in a
// temporary file, so that a run of any length costs no memory for them, or
// in memory where no temporary file can be made.
class RowWriter::TableStore {
public:
    // The header is the first row, so its names count towards the widths and Each hands it out
    // first.
    TableStore() : file_(std::tmpfile()) { Add(TableHeader()); }
    ~TableStore() {
        if (file_) std::fclose(file_);
    }

    void Add(const std::vector<std::string>& row) {
        if (widths_.size() < row.size()) widths_.resize(row.size(), 0);
        // The last cell is the note and gets no width, since nothing is aligned after it. A failed
        // file's row of path and note widens column 0 only, however long the note.
        for (std::size_t c = 0; c + 1 < row.size(); ++c) widths_[c] = std::max(widths_[c], row[c].size());
        if (file_ && Store(row)) return;
        if (file_) MoveToMemory();  // the disk is full
        // MoveToMemory has put the earlier rows here first, so the row that failed to store
        // follows them and the order holds.
        memory_.push_back(row);
    }

    // Every row in order to line, the first failure's reason, or empty.
    template <typename Line>
    std::string Each(Line line) {
        // The rows are either all in the file or all in memory, so only one of the two loops finds
        // any.
        if (file_) {
            std::rewind(file_);
            std::vector<std::string> row;
            for (std::size_t r = 0; r < stored_; ++r) {
                if (!Load(row)) return "cannot read back the table's rows";
                if (!line(row)) return {};
            }
        }
        for (const std::vector<std::string>& row : memory_) {
            if (!line(row)) return {};
        }
        return {};
    }

    TableLayout layout;
    const std::vector<std::size_t>& widths() const { return widths_; }

private:
    // A record is the cell count, then each cell's length and bytes, so a cell may hold any byte,
    // newlines included. The row {"ab", ""} takes 4 + 4 + 2 + 4 = 14 bytes.
    bool Store(const std::vector<std::string>& row) {
        std::string record;
        const auto length = [&](std::size_t n) {
            const std::uint32_t v = static_cast<std::uint32_t>(n);
            record.append(reinterpret_cast<const char*>(&v), sizeof v);
        };
        length(row.size());
        for (const std::string& cell : row) {
            length(cell.size());
            record += cell;
        }
        if (std::fwrite(record.data(), 1, record.size(), file_) != record.size()) return false;
        // Counted only after a full write, so a record cut short is not among those read back.
        ++stored_;
        return true;
    }

    bool Load(std::vector<std::string>& row) {
        const auto length = [&](std::uint32_t& v) { return std::fread(&v, sizeof v, 1, file_) == 1; };
        std::uint32_t cells = 0;
        if (!length(cells)) return false;
        row.assign(cells, {});
        for (std::string& cell : row) {
            std::uint32_t size = 0;
            if (!length(size)) return false;
            cell.resize(size);
            if (size > 0 && std::fread(&cell[0], 1, size, file_) != size) return false;
        }
        return true;
    }

    // The rows stored so far into memory, to go on there.
    void MoveToMemory() {
        std::rewind(file_);
        memory_.resize(stored_);
        for (std::vector<std::string>& row : memory_) {
            // The empty second cell stands where TableLine expects the note.
            if (!Load(row)) row = {"(row lost: the temporary file could not be read back)", ""};
        }
        std::fclose(file_);
        file_ = nullptr;
        stored_ = 0;
    }

    std::FILE* file_;
    std::size_t stored_ = 0;
    std::vector<std::vector<std::string>> memory_;
    std::vector<std::size_t> widths_;
};

RowWriter::RowWriter(ReportFormat format, std::FILE* out, bool picks, const TravelTimeOptions& travel)
    : format_(format), out_(out), travel_(travel) {
    if (format_ == ReportFormat::kTable) table_ = std::make_unique<TableStore>();
    if (format_ == ReportFormat::kCsv) Put(CsvHeader(picks));
    if (format_ == ReportFormat::kTravelTime) Put(TravelTimeHeader());
}

// Defined here because unique_ptr needs the complete TableStore to delete it. The stream stays
// open for the caller.
RowWriter::~RowWriter() = default;

bool RowWriter::Put(const std::string& text) {
    if (!error_.empty()) return false;
    // Cleared so that an older error is not given as the reason; a short write that sets no errno
    // counts as EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
        error_ = std::generic_category().message(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

void RowWriter::Write(const FileRows& rows) {
    if (format_ == ReportFormat::kSgt || format_ == ReportFormat::kTravelTime) {
        travelTimes_.insert(travelTimes_.end(), rows.travelTimes.begin(), rows.travelTimes.end());
        return;
    }
    if (format_ != ReportFormat::kTable) {
        // Flushed at once, so that a reader of a pipe sees each file as it is done.
        if (Put(rows.text) && std::fflush(out_) != 0 && error_.empty()) {
            error_ = std::generic_category().message(errno != 0 ? errno : EIO);
        }
        return;
    }
    // The layout only grows: after files that need 1, 3 and 2 slot groups it stays at 3.
    table_->layout.slots = std::max(table_->layout.slots, rows.layout.slots);
    table_->layout.times = table_->layout.times || rows.layout.times;
    table_->layout.picks = table_->layout.picks || rows.layout.picks;
    for (const std::vector<std::string>& row : rows.table) table_->Add(row);
}

void RowWriter::Finish() {
    if (format_ == ReportFormat::kSgt || format_ == ReportFormat::kTravelTime) findings_ = CheckSurvey(travelTimes_, travel_);
    if (format_ == ReportFormat::kTravelTime) Put(TravelTimeRows(travelTimes_, travel_));
    if (format_ == ReportFormat::kSgt) {
        const SgtOutput sgt = SgtText(travelTimes_, travel_.sgtDimensions);
        Put(sgt.text);
        const std::optional<std::string> onePoint = SensorsAtOnePoint(travelTimes_);
        // Sensors at one point take precedence over the note from SgtText.
        note_ = onePoint ? *onePoint : sgt.note;
    }
    if (table_) {
        const std::vector<std::size_t> shown = ShownColumns(table_->layout);
        const std::string failure = table_->Each(
            [&](const std::vector<std::string>& row) { return Put(TableLine(row, shown, table_->widths())); });
        if (!failure.empty() && error_.empty()) error_ = failure;
    }
    errno = 0;
    // Text still in the stream's buffer may fail only at this flush.
    if (std::fflush(out_) != 0 && error_.empty()) error_ = std::generic_category().message(errno != 0 ? errno : EIO);
}

}  // namespace calfirst_picking
