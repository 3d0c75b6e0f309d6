#include "run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "picking/output_file.h"
#include "picking/plots/plot_names.h"
#include "picking/plots/profile_plot.h"
#include "progress_meter.h"
#include "stop_signals.h"
#include "picking/rows/report.h"
#include "picking/plots/trace_plot.h"
#include "picking/rows/travel_times.h"

namespace calfirst_tool {
namespace {

void Complain(const std::string& message) { std::fprintf(stderr, "calfirst: %s\n", message.c_str()); }

std::string SystemReason() { return std::generic_category().message(errno != 0 ? errno : EIO); }

// What a worker makes of a file for the calling thread: its rows and, with
// a profile, what the profile draws of each trace.
struct FileProducts {
    FileRows rows;
    std::vector<ProfileTrace> profile;
};

struct Counts {
    std::size_t picked = 0, accepted = 0, failedTraces = 0, failedFiles = 0;
    std::map<std::string, std::size_t> warnings;  // traces with each code
};

// Plots that could not be written: told once, with the first one's reason.
struct PlotFailures {
    std::size_t count = 0, written = 0;
    std::string first;
};

// "trace 3", "traces 0, 2", or nothing when it is every trace of the file.
std::string Traces(const std::vector<std::size_t>& which, std::size_t all) {
    if (which.size() == all && all > 1) return "";
    std::string text = which.size() == 1 ? "trace " : "traces ";
    for (std::size_t k = 0; k < which.size(); ++k) text += (k ? ", " : "") + std::to_string(which[k]);
    return text + ": ";
}

// The file's errors and warnings on standard error, each warning once for
// the traces it concerns; true when the file, or a trace, failed or lost
// samples.
bool ReportProblems(const FileOutcome& file, PlotFailures& plots, Counts& counts) {
    if (!file.error.empty()) {
        Complain(file.path + ": " + file.error);
        ++counts.failedFiles;
        return true;
    }
    bool failed = false;
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> warnings;
    std::vector<std::pair<std::string, std::string>> order;
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        const TraceOutcome& trace = file.traces[t];
        if (!trace.error.empty()) {
            Complain(file.path + ": trace " + std::to_string(t) + ": " + trace.error);
            ++counts.failedTraces;
            failed = true;
        } else {
            ++counts.picked;
            counts.accepted += trace.pick.accepted ? 1 : 0;
        }
        for (const Warning& w : trace.warnings) {
            ++counts.warnings[w.code];
            std::vector<std::size_t>& traces = warnings[{w.code, w.message}];
            if (traces.empty()) order.push_back({w.code, w.message});
            traces.push_back(t);
            // Samples the file promised and did not hold are lost.
            failed = failed || w.code == "truncated";
        }
        if (!trace.outputError.empty()) {
            if (plots.count++ == 0) plots.first = trace.outputError;
        } else if (trace.error.empty()) {
            ++plots.written;
        }
    }
    for (const auto& key : order) {
        Complain(file.path + ": " + Traces(warnings[key], file.traces.size()) + "warning " + key.first + ": " +
                 key.second);
    }
    return failed;
}

void PrintSummary(const Counts& counts, double seconds) {
    const auto plural = [](std::size_t n) { return n == 1 ? "" : "s"; };
    std::string warned;
    for (const auto& [code, traces] : counts.warnings) {
        warned += (warned.empty() ? "; warnings: " : ", ") + std::to_string(traces) + " " + code;
    }
    std::fprintf(stderr,
                 "calfirst: %zu trace%s, %zu accepted, %zu rejected, %zu failed trace%s, %zu failed file%s, %.2f s%s\n",
                 counts.picked, plural(counts.picked), counts.accepted, counts.picked - counts.accepted,
                 counts.failedTraces, plural(counts.failedTraces), counts.failedFiles, plural(counts.failedFiles),
                 seconds, warned.c_str());
}

}  // namespace

int Run(const Options& given) {
    const auto start = std::chrono::steady_clock::now();
    Options options = given;
    if (!options.picksPath.empty()) {
        try {
            options.batch.picks = std::make_shared<PickCorrections>(PickCorrections::Load(options.picksPath));
        } catch (const PicksFileError& error) {
            Complain(error.what());
            return 1;
        }
    }
    if (!options.geometryPath.empty()) {
        try {
            options.batch.geometry = std::make_shared<GeometryTable>(GeometryTable::Load(options.geometryPath));
            for (const std::string& warning : options.batch.geometry->warnings()) Complain(warning);
        } catch (const GeometryFileError& error) {
            Complain(error.what());
            return 1;
        }
    }
    if (!options.plotDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.plotDirectory, error);
        if (error) {
            Complain("cannot make plot directory " + options.plotDirectory + ": " + error.message());
            return 1;
        }
    }
    // Every output file is written under a temporary name and renamed at
    // the end: a failure or an interrupt leaves the files from before.
    OutputBatch outputs;
    StopSignals stop(outputs);
    const std::string outputName = options.outputPath.empty() ? "standard output" : options.outputPath;
    std::FILE* out = stdout;
    std::string outputTemporary;
    if (!options.outputPath.empty()) {
        errno = 0;
        if (WrittenInPlace(options.outputPath)) {
            out = std::fopen(options.outputPath.c_str(), "wb");
        } else {
            try {
                int fd = -1;
                outputTemporary = outputs.Add(options.outputPath, &fd);
                out = fdopen(fd, "wb");
                if (!out) close(fd);
            } catch (const OutputFileError& error) {
                Complain(error.what());
                return 1;
            }
        }
        if (!out) {
            Complain("cannot write " + outputName + ": " + SystemReason());
            return 1;
        }
    }

    bool failed = false;
    Counts counts;
    PlotFailures plots;
    std::optional<ProfileCollector> profile;
    if (!options.profilePath.empty()) profile.emplace(options.profileAxis);
    RowWriter writer(options.format, out, options.batch.picks != nullptr, options.travel);
    ProgressMeter progress(!options.quiet && StandardErrorIsTerminal());
    const std::vector<InputFile> inputs = ExpandInputs(options.inputs);
    std::vector<std::string> stems;
    if (!options.plotDirectory.empty()) {
        std::vector<std::string> paths;
        for (const InputFile& input : inputs) paths.push_back(input.path);
        stems = PlotStems(paths);
    }
    const bool explain = options.explain && !options.plotDirectory.empty();

    BatchHooks hooks;
    if (!options.plotDirectory.empty()) {
        hooks.accountForTrace = explain;
        hooks.costlyTrace = true;
        hooks.trace = [&](const FileOutcome& file, TraceOutcome& trace, std::size_t t,
                          const calfirst::AnalysisAccount* account) {
            if (MarkedBad(trace)) return;
            const std::string path = options.plotDirectory + "/" + PlotFileName(stems[file.input], t, options.plotFormat);
            try {
                outputs.Write(path, [&](const std::string& temporary) {
                    WriteTracePlot(temporary, {file.path, t, &trace.input, &trace.pick, &trace.warnings,
                                               trace.reviewed ? &*trace.reviewed : nullptr, account});
                });
            } catch (const OutputFileError& error) {
                trace.outputError = path + ": " + error.cause();
            } catch (const std::exception& error) {
                trace.outputError = path + ": " + error.what();
            }
        };
    }
    const bool profiled = profile.has_value();
    hooks.samplesForFile = profiled;  // the profile draws them; the rows need none
    hooks.file = [&](FileOutcome& file) {
        FileProducts made;
        if (profiled) {
            made.profile.resize(file.traces.size());
            for (std::size_t t = 0; t < file.traces.size(); ++t) {
                const TraceOutcome& trace = file.traces[t];
                if (!trace.error.empty()) continue;
                ProfileTrace& p = made.profile[t];
                p = SummariseForProfile(trace.input, trace.pick);
                p.receiverDepth = trace.geometry.receiver.z;
                p.offset = trace.geometry.offset;
                if (trace.reviewed) {
                    p.picked = trace.reviewed->onsetIndex.has_value();
                    p.onsetIndex = trace.reviewed->onsetIndex.value_or(0);
                }
            }
        }
        made.rows = FormatRows(options.format, file, options.travel);
        return std::any(std::move(made));
    };
    const bool exportsTravelTimes = options.format == ReportFormat::kTravelTime || options.format == ReportFormat::kSgt;
    std::size_t fileIndex = 0, belowGrade = 0;
    hooks.done = [&](FileOutcome& file, std::any& products) {
        FileProducts& made = std::any_cast<FileProducts&>(products);
        progress.Clear();
        failed = ReportProblems(file, plots, counts) || failed;
        if (exportsTravelTimes) {
            for (const std::string& refusal : RefusedTravelTimes(file)) {
                Complain(file.path + ": " + refusal);
                failed = true;
            }
            if (options.travel.minGrade) belowGrade += BelowGrade(file, *options.travel.minGrade);
        }
        writer.Write(made.rows);
        if (profile) {
            for (std::size_t t = 0; t < file.traces.size(); ++t) {
                const TraceOutcome& trace = file.traces[t];
                if (trace.error.empty() && !MarkedBad(trace)) profile->Add(std::move(made.profile[t]), fileIndex);
            }
        }
        ++fileIndex;
        progress.Advance(file.traces.size());
    };
    const unsigned wanted = std::max(1u, options.batch.jobs);
    hooks.started = [&](unsigned threads) {
        if (threads < wanted) {
            std::fprintf(stderr, "calfirst: only %u of the %u threads asked for could be started; running on %u\n",
                         threads, wanted, threads);
        }
        progress.Begin("files", inputs.size());
    };
    hooks.tick = [&] {
        stop.Poll();
        progress.Show();
    };
    BatchOptions batch = options.batch;
    batch.keepHeaders = options.format == ReportFormat::kJsonLines;  // only JSON Lines rows show them
    // What the profile draws of a trace (up to 16 KB of wiggle) waits with
    // its file until the file is written: fewer traces in flight.
    if (profiled) batch.tracesInFlight = 2048;
    // The account's words only where an output prints them: the candidates'
    // reasons in CSV and JSON Lines rows and the explaining panel, why a
    // trace was rejected in the table and on every plot.
    const bool plotted = !options.plotDirectory.empty();
    batch.pick.reasons = options.format == ReportFormat::kCsv || options.format == ReportFormat::kJsonLines || explain;
    batch.pick.why = options.format == ReportFormat::kTable || plotted;
    RunBatch(inputs, batch, hooks);
    stop.Hold();
    progress.Clear();

    writer.Finish();
    if (!writer.note().empty()) Complain(writer.note());
    const SurveyFindings& findings = writer.findings();
    if (findings.reciprocity > 0) counts.warnings[kReciprocityCode] += findings.reciprocity;
    if (findings.velocityOutliers > 0) counts.warnings[kVelocityOutlierCode] += findings.velocityOutliers;
    if (findings.dropped > 0) {
        Complain(std::to_string(findings.dropped) + " travel time" + (findings.dropped == 1 ? "" : "s") +
                 " warned of by the survey checks left out (--drop-flagged)");
    }
    std::string writeError = writer.error();
    errno = 0;
    if (out != stdout && std::fclose(out) != 0 && writeError.empty()) writeError = SystemReason();
    if (!writeError.empty()) {
        Complain("cannot write " + outputName + ": " + writeError +
                 (outputTemporary.empty() ? "" : "; it is left as it was"));
        if (!outputTemporary.empty()) outputs.Drop(outputTemporary);
        failed = true;
    }
    if (belowGrade > 0) {
        Complain(std::to_string(belowGrade) + " automatic pick" + (belowGrade == 1 ? "" : "s") + " graded below " +
                 GradeName(*options.travel.minGrade) + " left out of the travel times (--min-grade)");
    }
    if (plots.count > 0) {
        Complain("cannot write " + std::to_string(plots.count) + " of " + std::to_string(plots.count + plots.written) +
                 " plots; the first, " + plots.first);
        failed = true;
    }
    if (profile) {
        if (profile->unplaced() > 0) {
            Complain("profile: " + std::to_string(profile->unplaced()) + " traces without a " +
                     (options.profileAxis == ProfileAxis::kDepth ? "receiver depth" : "offset") +
                     " are left out of it");
        }
        try {
            outputs.Write(options.profilePath, [&](const std::string& temporary) { profile->Write(temporary); });
        } catch (const OutputFileError& error) {
            Complain("cannot write profile " + options.profilePath + ": " + error.cause());
            failed = true;
        } catch (const std::exception& error) {
            Complain("cannot write profile " + options.profilePath + ": " + error.what());
            failed = true;
        }
    }
    stop.Poll();
    stop.Hold();
    for (const std::string& failure : outputs.Commit()) {
        Complain(failure);
        failed = true;
    }
    if (!options.quiet) {
        PrintSummary(counts, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return failed ? 1 : 0;
}

}  // namespace calfirst_tool
