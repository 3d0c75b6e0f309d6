#include "batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "plot_names.h"
#include "short_pretrigger.h"
#include "trace_plot.h"

namespace calfirst_tool {
namespace {

using calfirst_readers::ReadError;

// Traces a task picks: a plot costs as much as many picks.
constexpr std::size_t kPickChunk = 16;
constexpr std::size_t kPlotChunk = 2;
constexpr auto kTick = std::chrono::milliseconds(100);

constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);

// A file in flight.
struct Slot {
    FileOutcome outcome;
    std::size_t chunkSize = kPickChunk;
    std::size_t nextTrace = 0;      // the first trace no task has taken
    std::size_t pendingChunks = 0;  // taken or not, not yet picked
    bool finished = false;
    FileRows rows;
};

class Scheduler {
public:
    Scheduler(const std::vector<InputFile>& inputs, const BatchOptions& options, const FileDone& done,
              ProgressMeter& progress)
        : inputs_(inputs),
          options_(options),
          done_(done),
          progress_(progress),
          slots_(inputs.size()),
          window_(WindowFor(options.jobs)) {
        if (!options_.plotDirectory.empty()) {
            std::vector<std::string> paths;
            for (const InputFile& input : inputs) paths.push_back(input.path);
            stems_ = PlotStems(paths);
        }
    }

    unsigned Run() {
        // One job is the calling thread alone; more are workers, while the
        // calling thread hands the files on, so that the window never waits
        // for a worker that is busy.
        std::vector<std::thread> workers;
        const unsigned wanted = std::max(1u, options_.jobs);
        for (unsigned w = 0; wanted > 1 && w < wanted; ++w) {
            try {
                workers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        const unsigned threads = std::max(1u, static_cast<unsigned>(workers.size()));
        if (threads < wanted) {
            std::fprintf(stderr, "calfirst: only %u of the %u threads asked for could be started; running on %u\n",
                         threads, wanted, threads);
        }
        progress_.Begin("files", inputs_.size());
        auto lastTick = std::chrono::steady_clock::now();
        std::size_t own = kNoFile;
        std::unique_lock<std::mutex> hold(lock_);
        while (nextWrite_ < inputs_.size()) {
            if (slots_[nextWrite_] && slots_[nextWrite_]->finished) {
                std::unique_ptr<Slot> slot = std::move(slots_[nextWrite_]);
                hold.unlock();
                done_(slot->outcome, slot->rows);
                progress_.Advance();
                hold.lock();
                // A worker lets the file go: its memory came from the
                // workers' heaps, and freeing it here would make this
                // thread, which every file waits for, wait for their locks.
                retired_.push_back(std::move(slot));
                ++nextWrite_;
                work_.notify_one();  // the window has room for one more file
            } else if (!workers.empty() || !RunOneTask(hold, own)) {
                finished_.wait_for(hold, kTick);
            }
            if (std::chrono::steady_clock::now() - lastTick >= kTick) {
                hold.unlock();
                progress_.Show();
                lastTick = std::chrono::steady_clock::now();
                hold.lock();
            }
        }
        stop_ = true;
        work_.notify_all();
        hold.unlock();
        for (std::thread& worker : workers) worker.join();
        progress_.Clear();
        return threads;
    }

private:
    bool CanRead() const { return nextRead_ < inputs_.size() && nextRead_ - nextWrite_ < window_; }

    void Work() {
        std::size_t own = kNoFile;
        std::unique_lock<std::mutex> hold(lock_);
        while (!stop_) {
            if (!RunOneTask(hold, own)) work_.wait(hold);
        }
    }

    // Under the lock: runs the most urgent task there is, unlocking while
    // it works; false when there is none. A thread goes on with the file it
    // read, whose samples are still in its cache, then reads the next; it
    // helps with the earliest file of another only when there is none to
    // read.
    bool RunOneTask(std::unique_lock<std::mutex>& hold, std::size_t& own) {
        if (!retired_.empty()) {
            std::unique_ptr<Slot> slot = std::move(retired_.back());
            retired_.pop_back();
            hold.unlock();
            slot.reset();
            hold.lock();
            return true;
        }
        const bool ownLeft = untaken_.count(own) != 0;
        if (ownLeft || (!untaken_.empty() && !CanRead())) {
            const std::size_t f = ownLeft ? own : *untaken_.begin();
            Slot& slot = *slots_[f];
            const std::size_t first = slot.nextTrace;
            const std::size_t last = std::min(slot.outcome.traces.size(), first + slot.chunkSize);
            slot.nextTrace = last;
            if (last == slot.outcome.traces.size()) untaken_.erase(f);
            hold.unlock();
            for (std::size_t t = first; t < last; ++t) PickAndPlot(f, slot.outcome, t);
            hold.lock();
            if (--slot.pendingChunks == 0) Finish(hold, slot);
            return true;
        }
        if (CanRead()) {
            const std::size_t f = nextRead_++;
            hold.unlock();
            auto slot = std::make_unique<Slot>();
            slot->outcome = ReadInput(inputs_[f], options_);
            const std::size_t traces = slot->outcome.traces.size();
            slot->chunkSize = options_.plotDirectory.empty() ? kPickChunk : kPlotChunk;
            slot->pendingChunks = (traces + slot->chunkSize - 1) / slot->chunkSize;
            hold.lock();
            Slot& placed = *(slots_[f] = std::move(slot));
            if (placed.pendingChunks == 0) {
                Finish(hold, placed);
                return true;
            }
            untaken_.insert(f);
            own = f;
            // This thread takes the first chunk; the others may help.
            for (std::size_t c = 1; c < placed.pendingChunks; ++c) work_.notify_one();
            return true;
        }
        return false;
    }

    void PickAndPlot(std::size_t f, FileOutcome& file, std::size_t t) {
        TraceOutcome& trace = file.traces[t];
        if (!trace.error.empty()) return;
        // The account of the analysis lives only as long as its plot.
        const bool explain = options_.explain && !options_.plotDirectory.empty();
        calfirst::AnalysisAccount account;
        try {
            trace.pick = PickTrace(trace.input, options_.pick, explain ? &account : nullptr, &trace.warnings);
        } catch (const std::exception& error) {
            trace.error = error.what();
            return;
        }
        if (trace.pick.shortPretrigger) trace.warnings.push_back({kShortPretriggerCode, *trace.pick.shortPretrigger});
        if (options_.picks) {
            trace.reviewed = ReviewPick(options_.picks->Find(file.path, t), trace.pick, trace.input.sampleInterval,
                                        trace.input.delay);
        }
        if (options_.plotDirectory.empty() || MarkedBad(trace)) return;
        const std::string path = options_.plotDirectory + "/" + PlotFileName(stems_[f], t, options_.plotFormat);
        try {
            WriteTracePlot(path, {file.path, t, &trace.input, &trace.pick, &trace.warnings,
                                  trace.reviewed ? &*trace.reviewed : nullptr, explain ? &account : nullptr});
        } catch (const std::exception& error) {
            trace.plotError = path + ": " + error.what();
        }
    }

    // Under the lock, once every trace is picked: the rows and the profile's
    // share are made, unlocked, and the samples let go.
    void Finish(std::unique_lock<std::mutex>& hold, Slot& slot) {
        hold.unlock();
        for (TraceOutcome& trace : slot.outcome.traces) {
            if (options_.profile && trace.error.empty()) {
                trace.profile = SummariseForProfile(trace.input, trace.pick);
                trace.profile.receiverDepth = trace.geometry.receiver.z;
                trace.profile.offset = trace.geometry.offset;
                if (trace.reviewed) {
                    trace.profile.picked = trace.reviewed->onsetIndex.has_value();
                    trace.profile.onsetIndex = trace.reviewed->onsetIndex.value_or(0);
                }
            }
            std::vector<std::int16_t>().swap(trace.input.samples);
        }
        slot.rows = FormatRows(options_.format, slot.outcome);
        hold.lock();
        slot.finished = true;
        finished_.notify_one();
    }

    const std::vector<InputFile>& inputs_;
    const BatchOptions& options_;
    const FileDone& done_;
    ProgressMeter& progress_;
    std::vector<std::string> stems_;

    std::mutex lock_;
    std::condition_variable work_;      // a task, or the end
    std::condition_variable finished_;  // a file is done
    std::vector<std::unique_ptr<Slot>> slots_;  // by input; empty outside the window
    std::vector<std::unique_ptr<Slot>> retired_;  // written, to be let go
    std::set<std::size_t> untaken_;  // files with traces no task has taken, earliest first
    const std::size_t window_;
    std::size_t nextRead_ = 0, nextWrite_ = 0;
    bool stop_ = false;
};

}  // namespace

unsigned WindowFor(unsigned threads) { return std::max(4u, 2 * threads); }

FileOutcome ReadInput(const InputFile& input, const BatchOptions& options) {
    FileOutcome outcome;
    outcome.path = input.path;
    outcome.reviewed = options.picks != nullptr;
    outcome.error = input.error;
    if (!outcome.error.empty()) return outcome;
    try {
        std::vector<calfirst_readers::Trace> traces = calfirst_readers::ReadWaveformFile(input.path, options.read);
        outcome.traces.resize(traces.size());
        for (std::size_t t = 0; t < traces.size(); ++t) {
            TraceOutcome& trace = outcome.traces[t];
            trace.warnings = std::move(traces[t].warnings);
            trace.error = std::move(traces[t].error);
            // Only JSON Lines rows show them.
            if (options.format == ReportFormat::kJsonLines) trace.headers = std::move(traces[t].headers);
            trace.geometry = traces[t].geometry;
            if (options.geometry) {
                if (const calfirst_readers::Geometry* given = options.geometry->Find(outcome.path, t)) {
                    trace.geometry = *given;
                }
            }
            if (!trace.error.empty()) continue;
            try {
                trace.input = FitInt16(traces[t], options.scale, options.sampleInterval);
                trace.sampleCount = trace.input.samples.size();
            } catch (const ReadError& error) {
                trace.error = error.what();
                continue;
            }
            std::vector<double>().swap(traces[t].samples);
            if (trace.input.clipped > 0) {
                trace.warnings.push_back({"clipped", std::to_string(trace.input.clipped) +
                                                         " samples clipped to the int16 range" +
                                                         (options.scale ? " by --scale" : "")});
            }
        }
    } catch (const ReadError& error) {
        outcome.error = error.what();
        outcome.traces.clear();
    } catch (const std::bad_alloc&) {
        outcome.error = "out of memory";
        outcome.traces.clear();
    }
    return outcome;
}

unsigned RunBatch(const std::vector<InputFile>& inputs, const BatchOptions& options, const FileDone& done,
                  ProgressMeter& progress) {
    return Scheduler(inputs, options, done, progress).Run();
}

}  // namespace calfirst_tool
