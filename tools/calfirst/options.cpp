#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "picking/plots/canvas.h"

#ifndef CALFIRST_VERSION
#error "CALFIRST_VERSION must be defined by the build"
#endif

namespace calfirst_tool {
namespace {

constexpr const char* kFooter = R"(Input formats are recognised by content: SEG-2, SEG-Y, miniSEED (also
the data records of a full SEED volume), text (one trace per column, header
lines, a decimal comma with ';' or spaces, a time column), the sound files
libsndfile reads (WAV and others; each channel a trace), and Seismic Unix.
Raw little-endian int16 only with --raw. FILE '-' is standard input.

Samples that are not whole numbers in the int16 range are scaled before the
call (largest magnitude to 32767, or --scale); the factor is reported as
"scale", int16 units per file unit, so peak level / scale is in the file's
units (for SEG-2: stored value x DESCALING_FACTOR).

Exit status: 0 when every file was read, 1 when a file or a trace failed, a
file held fewer samples than its header says, or an output could not be
written, 2 for a usage error.)";

constexpr std::int64_t kMaxTraceSamples = 2147483647;  // the picker's count is 32-bit

std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The whole text as a whole number from low to high.
std::optional<std::int64_t> WholeNumber(const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

// The whole text as a finite number from low to high.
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

// "2,4-6" as 2, 4, 5, 6; nothing for anything else.
std::optional<std::vector<std::size_t>> ColumnList(const std::string& text) {
    std::vector<std::size_t> columns;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(',', pos), text.size());
        const std::string item = text.substr(pos, end - pos);
        const std::size_t dash = item.find('-');
        const auto first = WholeNumber(item.substr(0, dash), 1, 100000);
        const auto last = dash == std::string::npos ? first : WholeNumber(item.substr(dash + 1), 1, 100000);
        if (!first || !last || *last < *first) return std::nullopt;
        for (std::int64_t c = *first; c <= *last; ++c) columns.push_back(static_cast<std::size_t>(c));
        pos = end + 1;
    }
    return columns;
}

}  // namespace

unsigned MaxJobs() { return 4 * std::max(1u, std::thread::hardware_concurrency()); }

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    Options options;
    CLI::App app("Finds the first arrival of a wave train in every trace of the given waveform files.",
                 "calfirst");
    app.set_version_flag("--version", std::string("calfirst ") + CALFIRST_VERSION);
    app.footer(kFooter);
    app.get_formatter()->column_width(30);

    app.add_option("FILE", options.inputs, "Waveform files; a directory stands for the files in it; - is standard input")
        ->required();
    std::string format = "table";
    app.add_option("--format", format,
                   "Output format: table (default), csv, jsonl, or the travel times: traveltime (CSV) or sgt "
                   "(pyGIMLi)")
        ->check(CLI::IsMember({"table", "csv", "jsonl", "traveltime", "sgt"}, CLI::ignore_case));
    app.add_option("-o,--output", options.outputPath, "Write the rows to FILE instead of standard output")
        ->type_name("FILE");
    app.add_option("--plot", options.plotDirectory, "Write a plot of every trace into DIR (made if missing)")
        ->type_name("DIR");
    app.add_option("--plot-format", options.plotFormat, "Format of the --plot pictures: png (default), svg or pdf")
        ->check(CLI::IsMember({"png", "svg", "pdf"}, CLI::ignore_case));
    app.add_option("--profile", options.profilePath,
                   "Draw all traces with their picks into FILE; .png, .svg or .pdf")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& path) {
                return PictureFormatOf(path) ? std::string() : "the file name must end in .png, .svg or .pdf";
            },
            "PICTURE"));
    std::string profileAxis = "order";
    app.add_option("--profile-axis", profileAxis,
                   "Place the --profile traces in run order (default), by receiver depth or by offset")
        ->check(CLI::IsMember({"order", "depth", "offset"}, CLI::ignore_case));
    app.add_option("--picks", options.picksPath,
                   "Use the checked picks of FILE (from calfirst review): manual onsets, bad traces left out")
        ->type_name("FILE");
    app.add_option("--geometry", options.geometryPath,
                   "Source and receiver positions of the traces from a CSV FILE (file, trace, source_x ...)")
        ->type_name("FILE");
    // Numbers are taken as text and checked after parsing, so that a bad
    // one is told plainly.
    std::string jobs, samples, dt, scale, timeColumn, columns;
    CLI::Option* jobsOption =
        app.add_option("-j,--jobs", jobs, "Threads to read, pick and plot on (default: all cores)")->type_name("N");
    CLI::Option* raw = app.add_flag("--raw", options.batch.read.raw, "Read every file as raw little-endian int16");
    CLI::Option* samplesOption =
        app.add_option("--samples", samples, "With --raw: cut each file into traces of N samples")
            ->type_name("N")
            ->needs(raw);
    CLI::Option* dtOption =
        app.add_option("--dt", dt, "Sample interval in seconds for files that give none")->type_name("SECONDS");
    CLI::Option* scaleOption =
        app.add_option("--scale", scale, "int16 units per file unit for samples that are not int16 (default: "
                                         "largest magnitude to 32767)")
            ->type_name("FACTOR");
    CLI::Option* timeOption =
        app.add_option("--time-column", timeColumn, "Text: column N holds the times in seconds, not a trace")
            ->type_name("N");
    CLI::Option* columnsOption =
        app.add_option("--columns", columns, "Text: read only these columns as traces, e.g. 2,4-6")->type_name("LIST");
    app.add_flag("--explain", options.explain,
                 "Give every --plot picture a panel that shows why each candidate was accepted or rejected")
        ->needs("--plot");
    std::string window, minSnr;
    CLI::Option* windowOption =
        app.add_option("--window", window,
                       "Analyse only START:END of each trace: sample indices (END not included) or times with a "
                       "unit, e.g. 2ms:12ms; output stays in the whole trace's numbering")
            ->type_name("START:END");
    CLI::Option* minSnrOption =
        app.add_option("--min-snr", minSnr, "Mark picks whose signal-to-noise ratio is below DB decibels as rejected")
            ->type_name("DB");
    app.add_flag("-q,--quiet", options.quiet, "No progress bar and no summary line");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return {std::nullopt, code == 0 ? 0 : 2};
    }
    const auto usage = [](const std::string& message) {
        std::fprintf(stderr, "calfirst: %s\nRun with --help for more information.\n", message.c_str());
        return ParsedCommandLine{std::nullopt, 2};
    };
    const unsigned maxJobs = MaxJobs();
    options.batch.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (*jobsOption) {
        const auto value = WholeNumber(jobs, 1, maxJobs);
        if (!value) return usage("--jobs must be a whole number from 1 to " + std::to_string(maxJobs));
        options.batch.jobs = static_cast<unsigned>(*value);
    }
    if (*samplesOption) {
        const auto value = WholeNumber(samples, 1, kMaxTraceSamples);
        if (!value) return usage("--samples must be a whole number from 1 to " + std::to_string(kMaxTraceSamples));
        options.batch.read.samplesPerTrace = static_cast<std::size_t>(*value);
    }
    if (*dtOption) {
        options.batch.sampleInterval = NumberIn(dt, 1e-12, 1e6);
        if (!options.batch.sampleInterval) return usage("--dt must be a number of seconds from 1e-12 to 1e6");
    }
    if (*scaleOption) {
        options.batch.scale = NumberIn(scale, 1e-300, 1e300);
        if (!options.batch.scale) return usage("--scale must be a number from 1e-300 to 1e300");
    }
    if (*timeOption) {
        const auto value = WholeNumber(timeColumn, 1, 100000);
        if (!value) return usage("--time-column must be a column number from 1 to 100000");
        options.batch.read.timeColumn = static_cast<std::size_t>(*value);
    }
    if (*columnsOption) {
        const auto list = ColumnList(columns);
        if (!list) return usage("--columns must be column numbers from 1 to 100000 and ranges, such as 2,4-6");
        options.batch.read.columns = *list;
    }
    if (*windowOption) {
        std::string why;
        options.batch.pick.window = ParseWindowSpec(window, &why);
        if (!options.batch.pick.window) return usage("--window " + window + ": " + why);
    }
    if (*minSnrOption) {
        options.batch.pick.minSnrDb = NumberIn(minSnr, -1000, 1000);
        if (!options.batch.pick.minSnrDb) return usage("--min-snr must be a number of decibels from -1000 to 1000");
    }
    if (std::count(options.inputs.begin(), options.inputs.end(), "-") > 1) {
        return usage("standard input (-) can be read only once");
    }
    const std::map<std::string, ReportFormat> formats = {
        {"table", ReportFormat::kTable}, {"csv", ReportFormat::kCsv}, {"jsonl", ReportFormat::kJsonLines},
        {"traveltime", ReportFormat::kTravelTime}, {"sgt", ReportFormat::kSgt}};
    options.format = formats.at(Lowercase(format));
    const std::map<std::string, ProfileAxis> axes = {
        {"order", ProfileAxis::kOrder}, {"depth", ProfileAxis::kDepth}, {"offset", ProfileAxis::kOffset}};
    options.profileAxis = axes.at(Lowercase(profileAxis));
    options.plotFormat = Lowercase(options.plotFormat);
    return {std::move(options), 0};
}

}  // namespace calfirst_tool
