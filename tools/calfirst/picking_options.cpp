#include "picking_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "calfirst_readers.h"
#include "picking/kernel_choice.h"
#include "picking/sample_window.h"

namespace calfirst_tool {
namespace {

constexpr std::int64_t kMaxTraceSamples = 2147483647;  // the picker's count is 32-bit
constexpr std::int64_t kMaxColumn = static_cast<std::int64_t>(calfirst_readers::kMostTextColumns);

// The whole text as a whole number from low to high.
std::optional<std::int64_t> WholeNumber(const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

// "2,4-6" as 2, 4, 5, 6; nothing for anything else. A list of more columns
// than a text has is refused before it is spelt out.
std::optional<std::vector<std::size_t>> ColumnList(const std::string& text, bool& tooMany) {
    std::vector<std::size_t> columns;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(',', pos), text.size());
        const std::string item = text.substr(pos, end - pos);
        const std::size_t dash = item.find('-');
        const auto first = WholeNumber(item.substr(0, dash), 1, kMaxColumn);
        const auto last = dash == std::string::npos ? first : WholeNumber(item.substr(dash + 1), 1, kMaxColumn);
        if (!first || !last || *last < *first) return std::nullopt;
        tooMany = static_cast<std::int64_t>(columns.size()) + (*last - *first + 1) > kMaxColumn;
        if (tooMany) return std::nullopt;
        for (std::int64_t c = *first; c <= *last; ++c) columns.push_back(static_cast<std::size_t>(c));
        pos = end + 1;
    }
    return columns;
}

}  // namespace

std::optional<double> NumberIn(const std::string& text, double low, double high) {
    double value = 0;
    const char* begin = text.data() + (!text.empty() && text.front() == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

CLI::Option* AddProfileAxisOption(CLI::App& app, std::string& text, const std::string& what) {
    return app.add_option("--profile-axis", text, "Place " + what + " in run order (default), by receiver depth or by offset")
        ->check(CLI::IsMember({"order", "depth", "offset"}, CLI::ignore_case));
}

calfirst_picking::ProfileAxis ProfileAxisNamed(const std::string& text) {
    std::string name = text;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "depth") return calfirst_picking::ProfileAxis::kDepth;
    if (name == "offset") return calfirst_picking::ProfileAxis::kOffset;
    return calfirst_picking::ProfileAxis::kOrder;
}

const char* ProfileAxisName(calfirst_picking::ProfileAxis axis) {
    switch (axis) {
        case calfirst_picking::ProfileAxis::kDepth: return "depth";
        case calfirst_picking::ProfileAxis::kOffset: return "offset";
        case calfirst_picking::ProfileAxis::kOrder: break;
    }
    return "order";
}

unsigned MaxJobs() { return 4 * std::max(1u, std::thread::hardware_concurrency()); }

void PickingOptions::Add(CLI::App& app, const std::string& verb) {
    app.add_option("--geometry", geometry_,
                   "Source and receiver positions of the traces from a CSV FILE (file, trace, source_x ...)")
        ->type_name("FILE");
    jobsOption_ = app.add_option("-j,--jobs", jobs_, "Threads to " + verb + " on (default: all cores)")->type_name("N");
    CLI::Option* raw = app.add_flag("--raw", raw_, "Read every file as raw little-endian int16");
    samplesOption_ = app.add_option("--samples", samples_, "With --raw: cut each file into traces of N samples")
                         ->type_name("N")
                         ->needs(raw);
    dtOption_ = app.add_option("--dt", dt_, "Sample interval in seconds for files that give none")->type_name("SECONDS");
    scaleOption_ = app.add_option("--scale", scale_,
                                  "int16 units per file unit for samples that are not int16 (default: largest "
                                  "magnitude to 32767)")
                       ->type_name("FACTOR");
    timeOption_ = app.add_option("--time-column", timeColumn_, "Text: column N holds the times in seconds, not a trace")
                      ->type_name("N");
    columnsOption_ =
        app.add_option("--columns", columns_, "Text: read only these columns as traces, e.g. 2,4-6")->type_name("LIST");
    windowOption_ = app.add_option("--window", window_,
                                   "Analyse only START:END of each trace: sample indices (END not included) or times "
                                   "with a unit, e.g. 2ms:12ms; or auto: a window around each trace's arrival, "
                                   "found on its samples (the way to pick long field records); output stays in the "
                                   "whole trace's numbering")
                        ->type_name("START:END|auto");
    minSnrOption_ =
        app.add_option("--min-snr", minSnr_, "Mark picks whose signal-to-noise ratio is below DB decibels as rejected")
            ->type_name("DB");
}

std::optional<std::string> PickingOptions::Apply(calfirst_picking::BatchOptions& batch,
                                                 std::string& geometryPath) const {
    geometryPath = geometry_;
    batch.read.raw = raw_;
    const unsigned maxJobs = MaxJobs();
    batch.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (*jobsOption_) {
        const auto value = WholeNumber(jobs_, 1, maxJobs);
        if (!value) return "--jobs must be a whole number from 1 to " + std::to_string(maxJobs);
        batch.jobs = static_cast<unsigned>(*value);
    }
    if (*samplesOption_) {
        const auto value = WholeNumber(samples_, 1, kMaxTraceSamples);
        if (!value) return "--samples must be a whole number from 1 to " + std::to_string(kMaxTraceSamples);
        batch.read.samplesPerTrace = static_cast<std::size_t>(*value);
    }
    if (*dtOption_) {
        batch.sampleInterval = NumberIn(dt_, 1e-12, 1e6);
        if (!batch.sampleInterval) return std::string("--dt must be a number of seconds from 1e-12 to 1e6");
    }
    if (*scaleOption_) {
        batch.scale = NumberIn(scale_, 1e-300, 1e300);
        if (!batch.scale) return std::string("--scale must be a number from 1e-300 to 1e300");
    }
    if (*timeOption_) {
        const auto value = WholeNumber(timeColumn_, 1, kMaxColumn);
        if (!value) return "--time-column must be a column number from 1 to " + std::to_string(kMaxColumn);
        batch.read.timeColumn = static_cast<std::size_t>(*value);
    }
    if (*columnsOption_) {
        bool tooMany = false;
        const auto list = ColumnList(columns_, tooMany);
        if (tooMany) {
            return "--columns names more than " + std::to_string(kMaxColumn) + " columns, the most a text may have";
        }
        if (!list) {
            return "--columns must be column numbers from 1 to " + std::to_string(kMaxColumn) +
                   " and ranges, such as 2,4-6";
        }
        batch.read.columns = *list;
    }
    if (*windowOption_) {
        std::string why;
        batch.pick.window = calfirst_picking::ParseWindowSpec(window_, &why);
        if (!batch.pick.window) return "--window " + window_ + ": " + why;
    }
    if (*minSnrOption_) {
        batch.pick.minSnrDb = NumberIn(minSnr_, -1000, 1000);
        if (!batch.pick.minSnrDb) return std::string("--min-snr must be a number of decibels from -1000 to 1000");
    }
    std::string refusal;
    batch.kernels = calfirst_picking::ChooseKernelSet(&refusal);
    if (!batch.kernels) return refusal;
    return std::nullopt;
}

}  // namespace calfirst_tool
