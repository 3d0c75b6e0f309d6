#include "run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "profile_plot.h"
#include "report.h"

namespace calfirst_tool {
namespace {

void Complain(const std::string& message) { std::fprintf(stderr, "calfirst: %s\n", message.c_str()); }

// Failures go to standard error in input order, whatever the threads did.
bool ReportProblems(const std::vector<FileOutcome>& files) {
    bool failed = false;
    for (const FileOutcome& file : files) {
        if (!file.error.empty()) {
            Complain(file.path + ": " + file.error);
            failed = true;
        }
        for (std::size_t t = 0; t < file.traces.size(); ++t) {
            const TraceOutcome& trace = file.traces[t];
            if (trace.input.clipped > 0) {
                Complain(file.path + ": trace " + std::to_string(t) + ": " + std::to_string(trace.input.clipped) +
                         " samples clipped to the int16 range by --scale");
            }
            if (!trace.plotError.empty()) {
                Complain("cannot write plot " + trace.plotError);
                failed = true;
            }
        }
    }
    return failed;
}

bool WriteRows(const Options& options, const std::vector<FileOutcome>& files) {
    std::ofstream file;
    if (!options.outputPath.empty()) {
        file.open(options.outputPath, std::ios::binary);
        if (!file) {
            Complain("cannot write " + options.outputPath);
            return false;
        }
    }
    std::ostream& out = options.outputPath.empty() ? std::cout : file;
    switch (options.format) {
        case ReportFormat::kTable: WriteTable(files, out); break;
        case ReportFormat::kCsv: WriteCsv(files, out); break;
        case ReportFormat::kJsonLines: WriteJsonLines(files, out); break;
    }
    out.flush();
    if (!out) Complain("cannot write " + (options.outputPath.empty() ? "standard output" : options.outputPath));
    return static_cast<bool>(out);
}

bool WriteProfile(const std::string& path, const std::vector<FileOutcome>& files) {
    std::vector<ProfileEntry> entries;
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (const TraceOutcome& trace : files[f].traces) entries.push_back({&trace.input, &trace.pick, f});
    }
    try {
        WriteProfilePlot(path, entries);
        return true;
    } catch (const std::exception& error) {
        Complain("cannot write profile " + path + ": " + error.what());
        return false;
    }
}

void PrintSummary(const std::vector<FileOutcome>& files, double seconds) {
    std::size_t traces = 0, accepted = 0, failedFiles = 0;
    for (const FileOutcome& file : files) {
        failedFiles += file.error.empty() ? 0 : 1;
        traces += file.traces.size();
        for (const TraceOutcome& trace : file.traces) accepted += trace.pick.accepted ? 1 : 0;
    }
    std::fprintf(stderr, "calfirst: %zu trace%s, %zu accepted, %zu rejected, %zu failed file%s, %.2f s\n", traces,
                 traces == 1 ? "" : "s", accepted, traces - accepted, failedFiles, failedFiles == 1 ? "" : "s",
                 seconds);
}

}  // namespace

int Run(const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    if (!options.batch.plotDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.batch.plotDirectory, error);
        if (error) {
            Complain("cannot make plot directory " + options.batch.plotDirectory + ": " + error.message());
            return 1;
        }
    }
    ProgressMeter progress(!options.quiet && StandardErrorIsTerminal());
    const std::vector<FileOutcome> files = RunBatch(ExpandInputs(options.inputs), options.batch, progress);

    bool ok = !ReportProblems(files);
    ok = WriteRows(options, files) && ok;
    if (!options.profilePath.empty()) ok = WriteProfile(options.profilePath, files) && ok;
    if (!options.quiet) {
        PrintSummary(files, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return ok ? 0 : 1;
}

}  // namespace calfirst_tool
