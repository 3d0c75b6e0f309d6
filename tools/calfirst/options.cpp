#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "calfirst_readers.h"

#include "picking/plots/canvas.h"

#ifndef CALFIRST_VERSION
#error "CALFIRST_VERSION must be defined by the build"
#endif

namespace calfirst_tool {
namespace {

// After the formats' paragraph.
constexpr const char* kFooterRest = R"(Samples that are not whole numbers in the int16 range are scaled before the
call (largest magnitude to 32767, or --scale); the factor is reported as
"scale", int16 units per file unit, so peak level / scale is in the file's
units (for SEG-2: stored value x DESCALING_FACTOR).

Exit status: 0 when every file was read, 1 when a file or a trace failed, a
file held fewer samples than its header says, or an output could not be
written, 2 for a usage error, 128 + the signal when stopped by one (130 for
Ctrl-C), the output files then left as they were.

calfirst review FILE... picks the files, then serves a page on 127.0.0.1 on
which to check and correct the picks (calfirst review --help).)";

// Words filled into lines of at most width characters.
std::string Wrapped(const std::string& text, std::size_t width) {
    std::string out, line, word;
    std::istringstream words(text);
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

// The formats' paragraph, from the readers' own list.
std::string FormatsParagraph() {
    std::string byContent, asked;
    std::vector<std::string> recognised;
    for (const calfirst_readers::WaveformFormat& format : calfirst_readers::WaveformFormats()) {
        if (format.byContent) {
            recognised.emplace_back(format.description);
        } else {
            asked += std::string(asked.empty() ? "" : ", ") + format.description;
        }
    }
    for (std::size_t i = 0; i < recognised.size(); ++i) {
        byContent += (i == 0 ? "" : i + 1 == recognised.size() ? ", and " : ", ") + recognised[i];
    }
    if (!asked.empty()) asked[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(asked[0])));
    return Wrapped("Input formats are recognised by content: " + byContent + ". " + asked +
                       " only with --raw. FILE '-' is standard input.",
                   75);
}

std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

CommandLine::CommandLine()
    : app_("Finds the first arrival of a wave train in every trace of the given waveform files.", "calfirst") {
    app_.set_version_flag("--version", std::string("calfirst ") + CALFIRST_VERSION);
    app_.footer(FormatsParagraph() + "\n\n" + kFooterRest);
    app_.get_formatter()->column_width(30);

    app_.add_option("FILE", options_.inputs, "Waveform files; a directory stands for the files in it; - is standard input")
        ->required();
    app_.add_option("--format", format_,
                    "Output format: table (default), csv, jsonl, or the travel times: traveltime (CSV) or sgt "
                    "(pyGIMLi)")
        ->check(CLI::IsMember({"table", "csv", "jsonl", "traveltime", "sgt"}, CLI::ignore_case));
    app_.add_option("-o,--output", options_.outputPath, "Write the rows to FILE instead of standard output")
        ->type_name("FILE");
    app_.add_option("--plot", options_.plotDirectory, "Write a plot of every trace into DIR (made if missing)")
        ->type_name("DIR");
    app_.add_option("--plot-format", options_.plotFormat, "Format of the --plot pictures: png (default), svg or pdf")
        ->check(CLI::IsMember({"png", "svg", "pdf"}, CLI::ignore_case));
    app_.add_flag("--explain", options_.explain,
                  "Give every --plot picture a panel that shows why each candidate was accepted or rejected")
        ->needs("--plot");
    app_.add_option("--profile", options_.profilePath, "Draw all traces with their picks into FILE; .png, .svg or .pdf")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& path) {
                return PictureFormatOf(path) ? std::string() : "the file name must end in .png, .svg or .pdf";
            },
            "PICTURE"));
    AddProfileAxisOption(app_, profileAxis_, "the --profile traces");
    app_.add_option("--min-grade", minGrade_,
                    "traveltime, sgt: leave out automatic picks graded below GRADE (good or fair)")
        ->check(CLI::IsMember({"good", "fair"}, CLI::ignore_case))
        ->type_name("GRADE");
    app_.add_option("--zero-time", zeroTime_,
                    "traveltime, sgt: subtract SECONDS (a trigger or sensor delay) from every travel time, and add "
                    "its UNCERTAINTY to theirs in quadrature")
        ->type_name("SECONDS[:UNCERTAINTY]");
    app_.add_option("--position-tolerance", positionTolerance_,
                    "traveltime, sgt: metres within which two positions are one, for reciprocal picks (default 0.01)")
        ->type_name("METRES");
    app_.add_flag("--drop-flagged", options_.travel.dropFlagged,
                  "traveltime, sgt: leave out picks warned of as reciprocity or velocity-outlier");
    app_.add_option("--sgt-dimensions", options_.travel.sgtDimensions,
                    "sgt: sensors as x y in their vertical plane (2, the default where they lie in one; y is the "
                    "elevation, negative for depth) or as x y z (3)")
        ->check(CLI::IsMember({2, 3}))
        ->type_name("N");
    app_.add_option("--picks", options_.picksPath,
                    "Use the checked picks of FILE (from calfirst review): manual onsets, bad traces left out")
        ->type_name("FILE");
    picking_.Add(app_, "read, pick and plot");
    app_.add_flag("-q,--quiet", options_.quiet, "No progress bar and no summary line");
}

ParsedCommandLine CommandLine::Parse(int argc, char** argv) {
    try {
        app_.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app_.exit(error);
        return {std::nullopt, code == 0 ? 0 : 2};
    }
    const auto usage = [](const std::string& message) {
        std::fprintf(stderr, "calfirst: %s\nRun with --help for more information.\n", message.c_str());
        return ParsedCommandLine{std::nullopt, 2};
    };
    Options options = options_;
    if (const auto refused = picking_.Apply(options.batch, options.geometryPath)) return usage(*refused);
    if (std::count(options.inputs.begin(), options.inputs.end(), "-") > 1) {
        return usage("standard input (-) can be read only once");
    }
    const std::map<std::string, ReportFormat> formats = {
        {"table", ReportFormat::kTable}, {"csv", ReportFormat::kCsv}, {"jsonl", ReportFormat::kJsonLines},
        {"traveltime", ReportFormat::kTravelTime}, {"sgt", ReportFormat::kSgt}};
    options.format = formats.at(Lowercase(format_));
    options.profileAxis = ProfileAxisNamed(profileAxis_);
    options.plotFormat = Lowercase(options.plotFormat);
    if (!minGrade_.empty()) options.travel.minGrade = Lowercase(minGrade_) == "good" ? Grade::kGood : Grade::kFair;
    if (!zeroTime_.empty()) {
        const std::size_t colon = zeroTime_.find(':');
        const auto seconds = NumberIn(zeroTime_.substr(0, colon), -1e6, 1e6);
        const auto uncertainty =
            colon == std::string::npos ? std::optional<double>(0.0) : NumberIn(zeroTime_.substr(colon + 1), 0, 1e6);
        if (!seconds || !uncertainty) {
            return usage("--zero-time must be SECONDS or SECONDS:UNCERTAINTY, seconds from -1e6 to 1e6 and an "
                         "uncertainty from 0 to 1e6");
        }
        options.travel.zeroTime = ZeroTime{*seconds, *uncertainty};
    }
    if (!positionTolerance_.empty()) {
        const auto tolerance = NumberIn(positionTolerance_, 1e-9, 1e6);
        if (!tolerance) return usage("--position-tolerance must be a number of metres from 1e-9 to 1e6");
        options.travel.positionTolerance = *tolerance;
    }
    const bool travelTimes = options.format == ReportFormat::kTravelTime || options.format == ReportFormat::kSgt;
    const bool travelOptions = options.travel.minGrade || options.travel.zeroTime || !positionTolerance_.empty() ||
                               options.travel.dropFlagged;
    if (travelOptions && !travelTimes) {
        return usage("--min-grade, --zero-time, --position-tolerance and --drop-flagged apply to the travel times: "
                     "--format traveltime or sgt");
    }
    return {std::move(options), 0};
}

}  // namespace calfirst_tool
