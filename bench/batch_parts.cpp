// What `calfirst --format csv` does to each file, step by step, on one
// thread: read (integer samples as int16, as the tool reads), fitted into
// int16, each trace's arrival located, analysed
// (the bare call trace by trace, the library's batch, the batch with the
// accounts the picks need), picked as the tool picks (all of that), and
// its CSV rows. Each step runs on a file right after the step before, as
// in the tool, so that it finds the file's samples where the tool would.
// Prints the median over the runs of each step's time per trace, each with
// a key for scripts.
//
//   calfirst_batch_parts [--runs N] FILE_OR_DIRECTORY...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "account/explain_traces.h"
#include "batch/trace_batch.h"
#include "calfirst.h"
#include "calfirst_readers.h"
#include "picking/arrival_locator.h"
#include "picking/input_files.h"
#include "picking/int16_fit.h"
#include "picking/outcome.h"
#include "picking/rows/report.h"
#include "picking/trace_picker.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Step { kRead, kFit, kLocate, kCall, kBatch, kAccounts, kPicks, kRows, kSteps };
// A key for scripts, and what it is.
const char* const kKeys[kSteps] = {"read", "fit", "locate", "call", "batch", "accounts", "picks", "rows"};
const char* const kNames[kSteps] = {
    "read (the readers, integer samples as int16)",
    "int16 fit (of what came as doubles; int16 samples taken as they are)",
    "arrival located",
    "analysis: ZUXCalFirst trace by trace",
    "analysis: TraceBatch, a call a file",
    "analysis: TraceBatch with TraceAccounts (what the picks use)",
    "picks as the tool makes them (locate, analyse, interpret)",
    "CSV rows",
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Run {
    double seconds[kSteps] = {};
    std::size_t traces = 0;
    long checksum = 0;  // so that no step is optimised away
};

Run TimeFiles(const std::vector<calfirst_picking::InputFile>& files) {
    Run run;
    calfirst::TraceBatch batch;
    calfirst::TraceAccounts explain;
    calfirst_picking::TracePicker picker;
    calfirst_picking::PickOptions options;
    options.why = false;  // as the tool asks for CSV rows
    std::vector<calfirst::TraceSamples> samples;
    std::vector<CalFirstResult> records;
    std::unique_ptr<bool[]> returned;
    std::vector<calfirst::AnalysisAccount> accounts;
    for (const calfirst_picking::InputFile& input : files) {
        auto start = Clock::now();
        std::vector<calfirst_readers::Trace> read;
        try {
            calfirst_readers::ReadOptions options;
            options.int16 = true;  // as the tool reads
            read = calfirst_readers::ReadWaveformFile(input.path, options);
        } catch (const calfirst_readers::ReadError&) {
            continue;
        }
        run.seconds[kRead] += Seconds(start);

        start = Clock::now();
        calfirst_picking::FileOutcome file;
        file.path = input.path;
        file.traces.resize(read.size());
        for (std::size_t t = 0; t < read.size(); ++t) {
            file.traces[t].input = calfirst_picking::TakeInt16(read[t], std::nullopt, std::nullopt);
            file.traces[t].sampleCount = file.traces[t].input.samples.size();
        }
        run.seconds[kFit] += Seconds(start);
        const std::size_t n = file.traces.size();
        run.traces += n;
        samples.clear();
        for (const calfirst_picking::TraceOutcome& trace : file.traces) {
            samples.push_back({trace.input.samples.data(), static_cast<std::int32_t>(trace.input.samples.size())});
        }
        if (records.size() < n) {
            records.resize(n);
            accounts.resize(n);
            returned.reset(new bool[n]);
        }

        start = Clock::now();
        for (const calfirst::TraceSamples& s : samples) {
            const auto located = calfirst_picking::LocateArrival(s.samples, static_cast<std::size_t>(s.sampleCount));
            run.checksum += located ? located->onset : 0;
        }
        run.seconds[kLocate] += Seconds(start);

        start = Clock::now();
        for (std::size_t t = 0; t < n; ++t) {
            CalFirstResult record{};
            run.checksum += ZUXCalFirst(samples[t].samples, samples[t].sampleCount, &record) ? record.onsetIndex[0] : 0;
        }
        run.seconds[kCall] += Seconds(start);

        start = Clock::now();
        std::fill(records.begin(), records.end(), CalFirstResult{});
        batch.Analyse(samples.data(), static_cast<int>(n), records.data(), returned.get());
        run.seconds[kBatch] += Seconds(start);
        run.checksum += records[0].onsetIndex[0];

        start = Clock::now();
        std::fill(records.begin(), records.end(), CalFirstResult{});
        explain.Explain(batch, samples.data(), static_cast<int>(n), records.data(), returned.get(), accounts.data());
        run.seconds[kAccounts] += Seconds(start);
        run.checksum += accounts[0].period;

        start = Clock::now();
        std::vector<calfirst_picking::TraceToPick> picks;
        for (calfirst_picking::TraceOutcome& trace : file.traces) {
            picks.push_back({SamplesOf(trace.input), &trace.pick, &trace.warnings, &trace.error});
        }
        picker.Pick(picks.data(), picks.size(), options);
        run.seconds[kPicks] += Seconds(start);

        start = Clock::now();
        run.checksum += static_cast<long>(FormatRows(calfirst_picking::ReportFormat::kCsv, file).text.size());
        run.seconds[kRows] += Seconds(start);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::string> arguments;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++a]));
        } else {
            arguments.emplace_back(argv[a]);
        }
    }
    const std::vector<calfirst_picking::InputFile> files = calfirst_picking::ExpandInputs(arguments);
    if (files.empty()) {
        std::fprintf(stderr, "usage: calfirst_batch_parts [--runs N] FILE_OR_DIRECTORY...\n");
        return 2;
    }
    std::vector<Run> all;
    for (int r = 0; r < runs; ++r) all.push_back(TimeFiles(files));
    const std::size_t traces = all.front().traces;
    if (traces == 0) {
        std::fprintf(stderr, "calfirst_batch_parts: no trace could be read\n");
        return 1;
    }
    std::printf("%zu files, %zu traces, medians of %d runs, kernel set %s (us per trace)\n", files.size(), traces,
                runs, calfirst::DefaultKernelSet().name);
    for (int s = 0; s < kSteps; ++s) {
        std::vector<double> values;
        for (const Run& run : all) values.push_back(run.seconds[s] / static_cast<double>(traces) * 1e6);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        std::printf("%8.2f  %-8s  %s\n", values[values.size() / 2], kKeys[s], kNames[s]);
    }
    return all.front().checksum == 0 ? 1 : 0;
}
