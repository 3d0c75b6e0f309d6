#include <algorithm>

#include "number_text.h"
#include "report.h"

namespace calfirst_tool {
namespace {

using Row = std::vector<std::string>;

struct Layout {
    int slots = 1;          // slot groups shown
    bool times = false;     // onset time and frequency columns shown
};

Layout LayoutOf(const std::vector<FileOutcome>& files) {
    Layout layout;
    for (const FileOutcome& file : files) {
        for (const TraceOutcome& trace : file.traces) {
            layout.times = layout.times || trace.input.sampleInterval.has_value();
            for (const SlotPick& slot : trace.pick.slots) layout.slots = std::max(layout.slots, slot.slot + 1);
        }
    }
    return layout;
}

Row Header(const Layout& layout) {
    Row row = {"file", "trace", "samples", "result", "period", "scale"};
    for (int s = 0; s < layout.slots; ++s) {
        const std::string suffix = s == 0 ? "" : "[" + std::to_string(s) + "]";
        for (const char* name : {"onset", "peak", "level", "width"}) row.push_back(name + suffix);
        if (layout.times) {
            row.push_back("onset_s" + suffix);
            row.push_back("freq_Hz" + suffix);
        }
    }
    return row;
}

template <typename T>
std::string OrDash(const std::optional<T>& value, int digits) {
    return value ? SignificantText(*value, digits) : "-";
}

Row TraceRow(const std::string& path, std::size_t t, const TraceOutcome& trace, const Layout& layout) {
    Row row = {path,
               std::to_string(t),
               std::to_string(trace.input.samples.size()),
               trace.pick.accepted ? "accepted" : "rejected",
               trace.pick.period ? std::to_string(*trace.pick.period) : "-",
               SignificantText(trace.input.scale, 6)};
    for (int s = 0; s < layout.slots; ++s) {
        const auto slot = std::find_if(trace.pick.slots.begin(), trace.pick.slots.end(),
                                       [s](const SlotPick& p) { return p.slot == s; });
        const bool found = slot != trace.pick.slots.end();
        row.push_back(found ? std::to_string(slot->onsetIndex) : "-");
        row.push_back(found ? std::to_string(slot->peakIndex) : "-");
        row.push_back(found ? SignificantText(slot->peakLevel, 6) : "-");
        row.push_back(found ? SignificantText(slot->featureWidth, 5) : "-");
        if (layout.times) {
            row.push_back(found ? OrDash(slot->onsetTime, 6) : "-");
            row.push_back(found ? OrDash(slot->frequency, 5) : "-");
        }
    }
    return row;
}

}  // namespace

void WriteTable(const std::vector<FileOutcome>& files, std::ostream& out) {
    const Layout layout = LayoutOf(files);
    std::vector<Row> rows = {Header(layout)};
    std::vector<std::string> failures(1);  // per row: the error of a failed file
    for (const FileOutcome& file : files) {
        if (!file.error.empty()) {
            rows.push_back({file.path});
            failures.push_back("error: " + file.error);
            continue;
        }
        for (std::size_t t = 0; t < file.traces.size(); ++t) {
            rows.push_back(TraceRow(file.path, t, file.traces[t], layout));
            failures.emplace_back();
        }
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(widths[c] - row[c].size(), ' ');
            if (c > 0) line += "  ";
            // The file name reads best flush left, numbers flush right.
            line += c == 0 || c == 3 ? row[c] + pad : pad + row[c];
        }
        if (!failures[r].empty()) line += "  " + failures[r];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

}  // namespace calfirst_tool
