#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <thread>

#include "canvas.h"

#ifndef CALFIRST_VERSION
#error "CALFIRST_VERSION must be defined by the build"
#endif

namespace calfirst_tool {
namespace {

constexpr const char* kFooter = R"(Input formats are recognised by content: CSV or whitespace text (one trace per
column, an optional header line), SEG-2, miniSEED, and the sound files
libsndfile reads (WAV and others; each channel a trace). Raw little-endian
int16 only with --raw.

Samples that are not whole numbers in the int16 range are scaled before the
call (largest magnitude to 32767, or --scale); the factor is reported as
"scale", int16 units per file unit, so peak level / scale is in the file's
units (for SEG-2: stored value x DESCALING_FACTOR).

Exit status: 0 when every file was read, 1 when a file failed or an output
could not be written, 2 for a usage error.)";

std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    Options options;
    CLI::App app("Finds the first arrival of a wave train in every trace of the given waveform files.",
                 "calfirst");
    app.set_version_flag("--version", std::string("calfirst ") + CALFIRST_VERSION);
    app.footer(kFooter);
    app.get_formatter()->column_width(28);

    app.add_option("FILE", options.inputs, "Waveform files; a directory stands for the files in it")
        ->required();
    std::string format = "table";
    app.add_option("--format", format, "Output format: table (default), csv or jsonl")
        ->check(CLI::IsMember({"table", "csv", "jsonl"}, CLI::ignore_case));
    app.add_option("-o,--output", options.outputPath, "Write the rows to FILE instead of standard output")
        ->type_name("FILE");
    app.add_option("--plot", options.batch.plotDirectory, "Write a plot of every trace into DIR (made if missing)")
        ->type_name("DIR");
    app.add_option("--plot-format", options.batch.plotFormat, "Format of the --plot pictures: png (default), svg or pdf")
        ->check(CLI::IsMember({"png", "svg", "pdf"}, CLI::ignore_case));
    app.add_option("--profile", options.profilePath,
                   "Draw all traces with their picks into FILE; .png, .svg or .pdf")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& path) {
                return PictureFormatOf(path) ? std::string() : "the file name must end in .png, .svg or .pdf";
            },
            "PICTURE"));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    options.batch.jobs = cores;
    app.add_option("-j,--jobs", options.batch.jobs, "Threads to read and pick on (default: all cores)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    CLI::Option* raw = app.add_flag("--raw", options.batch.read.raw, "Read every file as raw little-endian int16");
    app.add_option("--samples", options.batch.read.samplesPerTrace,
                   "With --raw: cut each file into traces of N samples")
        ->check(CLI::PositiveNumber)
        ->type_name("N")
        ->needs(raw);
    double dt = 0, scale = 0;
    CLI::Option* dtOption = app.add_option("--dt", dt, "Sample interval in seconds for files that give none")
                                ->check(CLI::PositiveNumber)
                                ->type_name("SECONDS");
    CLI::Option* scaleOption =
        app.add_option("--scale", scale, "int16 units per file unit for samples that are not int16 (default: "
                                         "largest magnitude to 32767)")
            ->check(CLI::PositiveNumber)
            ->type_name("FACTOR");
    app.add_flag("-q,--quiet", options.quiet, "No progress bar and no summary line");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return {std::nullopt, code == 0 ? 0 : 2};
    }
    const std::map<std::string, ReportFormat> formats = {
        {"table", ReportFormat::kTable}, {"csv", ReportFormat::kCsv}, {"jsonl", ReportFormat::kJsonLines}};
    options.format = formats.at(Lowercase(format));
    options.batch.plotFormat = Lowercase(options.batch.plotFormat);
    if (*dtOption) options.batch.sampleInterval = dt;
    if (*scaleOption) options.batch.scale = scale;
    return {std::move(options), 0};
}

}  // namespace calfirst_tool
