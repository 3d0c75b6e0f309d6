// The run's rows in the five output formats: formatted per file on any
// thread, written in input order as the files are done.
#ifndef CALFIRST_ROWS_REPORT_H
#define CALFIRST_ROWS_REPORT_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "picking/outcome.h"
#include "picking/rows/survey_checks.h"
#include "picking/rows/travel_times.h"

namespace calfirst_picking {

enum class ReportFormat { kTable, kCsv, kJsonLines, kTravelTime, kSgt };

// Which table columns some row needs: slot groups, and the time columns.
struct TableLayout {
    int slots = 1;
    bool times = false;
    bool picks = false;  // --picks: the reviewed pick and its source
};

struct FileRows {
    std::string text;                                   // CSV, JSON Lines: the lines as written
    std::vector<std::vector<std::string>> table;        // table: the cells of each row, its note last
    TableLayout layout;                                 // table: what its rows need
    std::vector<TravelTime> travelTimes;                // traveltime, sgt: checked and written at the end
};

// csv: fixed columns for all three slots (empty where not reported), then
// the error and the warnings ("code: message; ..."). jsonl: one object a
// trace, {"file", "error"} for a file that failed. table: aligned columns
// for people, slot columns only as far as some trace reports them, time
// columns only where some trace has a sample interval, and errors and
// warnings as a note after the row. traveltime: a CSV row per pick with a
// travel time; sgt: those picks, collected for the end.
// The travel-time formats take their picks by the options.
FileRows FormatRows(ReportFormat format, const FileOutcome& file, const TravelTimeOptions& travel = {});

// The CSV header line, written before the first file's rows.
std::string CsvHeader(bool picks = false);

// Writes each file's rows as they come; the table, whose columns must fit
// every row, is kept aside (in a temporary file) and written by Finish, as
// is the sgt file, whose sensors come first.
// After the first failed write nothing more is written.
class RowWriter {
public:
    RowWriter(ReportFormat format, std::FILE* out, bool picks = false, const TravelTimeOptions& travel = {});
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    void Write(const FileRows& rows);
    void Finish();
    // The system's reason for the first failed write; empty while none failed.
    const std::string& error() const { return error_; }
    // Why the sgt file is not as asked, after Finish; empty when it is.
    const std::string& note() const { return note_; }
    // What the survey checks found of the travel times, after Finish.
    const SurveyFindings& findings() const { return findings_; }

private:
    class TableStore;
    bool Put(const std::string& text);

    ReportFormat format_;
    std::FILE* out_;
    std::unique_ptr<TableStore> table_;
    std::vector<TravelTime> travelTimes_;
    TravelTimeOptions travel_;
    SurveyFindings findings_;
    std::string error_, note_;
};

}  // namespace calfirst_picking

#endif
