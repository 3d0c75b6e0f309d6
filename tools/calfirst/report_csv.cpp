#include "number_text.h"
#include "report.h"

namespace calfirst_tool {
namespace {

constexpr int kSlots = 3;

// RFC 4180: quoted when it holds a separator, a quote or a line break.
std::string Quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

template <typename T>
std::string OrEmpty(const std::optional<T>& value) {
    return value ? ShortestText(*value) : std::string();
}

}  // namespace

void WriteCsv(const std::vector<FileOutcome>& files, std::ostream& out) {
    out << "file,trace,samples,accepted,period,scale,dt";
    for (int s = 0; s < kSlots; ++s) {
        const std::string n = std::to_string(s);
        out << ",onset_index_" << n << ",peak_index_" << n << ",peak_level_" << n << ",feature_width_" << n
            << ",onset_time_" << n << ",frequency_" << n;
    }
    out << ",error\n";
    for (const FileOutcome& file : files) {
        if (!file.error.empty()) {
            out << Quoted(file.path) << std::string(6 + 6 * kSlots, ',') << ',' << Quoted(file.error) << '\n';
            continue;
        }
        for (std::size_t t = 0; t < file.traces.size(); ++t) {
            const TraceOutcome& trace = file.traces[t];
            out << Quoted(file.path) << ',' << t << ',' << trace.input.samples.size() << ','
                << (trace.pick.accepted ? "true" : "false") << ','
                << (trace.pick.period ? std::to_string(*trace.pick.period) : std::string()) << ','
                << ShortestText(trace.input.scale) << ',' << OrEmpty(trace.input.sampleInterval);
            for (int s = 0; s < kSlots; ++s) {
                const SlotPick* slot = nullptr;
                for (const SlotPick& candidate : trace.pick.slots) {
                    if (candidate.slot == s) slot = &candidate;
                }
                if (!slot) {
                    out << ",,,,,,";
                    continue;
                }
                out << ',' << slot->onsetIndex << ',' << slot->peakIndex << ',' << ShortestText(slot->peakLevel)
                    << ',' << ShortestText(slot->featureWidth) << ',' << OrEmpty(slot->onsetTime) << ','
                    << OrEmpty(slot->frequency);
            }
            out << ",\n";
        }
    }
}

}  // namespace calfirst_tool
