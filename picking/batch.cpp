#include "picking/batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "picking/trace_picker.h"

namespace calfirst_picking {
namespace {

using calfirst_readers::ReadError;

// Traces a task picks, at once where no hook needs each trace's whole
// account; a costly trace hook (a plot) costs as much as many picks.
constexpr std::size_t kPickChunk = 64;
constexpr std::size_t kCostlyChunk = 2;
constexpr auto kTick = std::chrono::milliseconds(100);

constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);

// With --picks: the pick of trace t checked against the picks file.
void Review(FileOutcome& file, std::size_t t, const PickCorrections* picks) {
    if (!picks) return;
    TraceOutcome& trace = file.traces[t];
    trace.reviewed = ReviewPick(picks->Find(file.path, t), trace.pick, trace.input.sampleInterval, trace.input.delay);
}

struct FileInFlight {
    FileOutcome outcome;
    std::size_t chunkSize = kPickChunk;
    std::size_t nextTrace = 0;      // the first trace no task has taken
    std::size_t pendingChunks = 0;  // taken or not, not yet picked
    bool finished = false;
    std::any made;                  // what the file hook returned
};

class Scheduler {
public:
    Scheduler(const std::vector<InputFile>& inputs, const BatchOptions& options, const BatchHooks& hooks)
        : inputs_(inputs), options_(options), hooks_(hooks), files_(inputs.size()), window_(FilesInFlight(options.jobs)) {}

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
        if (hooks_.started) hooks_.started(threads);
        auto lastTick = std::chrono::steady_clock::now();
        std::size_t own = kNoFile;
        std::unique_ptr<TracePicker> picker;
        std::unique_lock<std::mutex> hold(lock_);
        while (nextWrite_ < inputs_.size()) {
            if (files_[nextWrite_] && files_[nextWrite_]->finished) {
                std::unique_ptr<FileInFlight> file = std::move(files_[nextWrite_]);
                hold.unlock();
                if (hooks_.done) hooks_.done(file->outcome, file->made);
                hold.lock();
                // A worker lets the file go: its memory came from the
                // workers' heaps, and freeing it here would make this
                // thread, which every file waits for, wait for their locks.
                retired_.push_back(std::move(file));
                ++nextWrite_;
                work_.notify_one();  // the window has room for one more file
            } else if (!workers.empty() || !RunOneTask(hold, own, picker)) {
                finished_.wait_for(hold, kTick);
            }
            if (hooks_.tick && std::chrono::steady_clock::now() - lastTick >= kTick) {
                hold.unlock();
                hooks_.tick();
                lastTick = std::chrono::steady_clock::now();
                hold.lock();
            }
        }
        stop_ = true;
        work_.notify_all();
        hold.unlock();
        for (std::thread& worker : workers) worker.join();
        return threads;
    }

private:
    bool CanRead() const { return nextRead_ < inputs_.size() && nextRead_ - nextWrite_ < window_; }

    void Work() {
        std::size_t own = kNoFile;
        std::unique_ptr<TracePicker> picker;
        std::unique_lock<std::mutex> hold(lock_);
        while (!stop_) {
            if (!RunOneTask(hold, own, picker)) work_.wait(hold);
        }
    }

    // Under the lock: runs the most urgent task there is, unlocking while
    // it works; false when there is none. A thread goes on with the file it
    // read, whose samples are still in its cache, then reads the next; it
    // helps with the earliest file of another only when there is none to
    // read. Each thread has its picker, made when it first picks.
    bool RunOneTask(std::unique_lock<std::mutex>& hold, std::size_t& own, std::unique_ptr<TracePicker>& picker) {
        if (!retired_.empty()) {
            std::unique_ptr<FileInFlight> file = std::move(retired_.back());
            retired_.pop_back();
            hold.unlock();
            file.reset();
            hold.lock();
            return true;
        }
        const bool ownLeft = untaken_.count(own) != 0;
        if (ownLeft || (!untaken_.empty() && !CanRead())) {
            const std::size_t f = ownLeft ? own : *untaken_.begin();
            FileInFlight& file = *files_[f];
            const std::size_t first = file.nextTrace;
            const std::size_t last = std::min(file.outcome.traces.size(), first + file.chunkSize);
            file.nextTrace = last;
            if (last == file.outcome.traces.size()) untaken_.erase(f);
            hold.unlock();
            if (hooks_.accountForTrace) {
                for (std::size_t t = first; t < last; ++t) PickWithAccount(file.outcome, t);
            } else {
                PickTogether(file.outcome, first, last, picker);
            }
            hold.lock();
            if (--file.pendingChunks == 0) Finish(hold, file);
            return true;
        }
        if (CanRead()) {
            const std::size_t f = nextRead_++;
            hold.unlock();
            auto file = std::make_unique<FileInFlight>();
            file->outcome = ReadForPicking(inputs_[f], options_);
            file->outcome.input = f;
            const std::size_t traces = file->outcome.traces.size();
            file->chunkSize = hooks_.costlyTrace ? kCostlyChunk : kPickChunk;
            file->pendingChunks = (traces + file->chunkSize - 1) / file->chunkSize;
            hold.lock();
            FileInFlight& placed = *(files_[f] = std::move(file));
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

    // One trace at a time, for a trace hook that takes the whole account.
    void PickWithAccount(FileOutcome& file, std::size_t t) {
        if (!file.traces[t].error.empty()) return;
        // The account of the analysis lives only as long as the hook.
        calfirst::AnalysisAccount account;
        PickOneTrace(file, t, options_.pick, options_.picks.get(), &account);
        if (hooks_.trace && file.traces[t].error.empty()) hooks_.trace(file, t, &account);
    }

    // The traces [first, last) of a file at once.
    void PickTogether(FileOutcome& file, std::size_t first, std::size_t last, std::unique_ptr<TracePicker>& picker) {
        std::vector<TraceToPick> traces;
        std::vector<std::size_t> which;
        try {
            if (!picker) picker = std::make_unique<TracePicker>(options_.kernels ? *options_.kernels : calfirst::DefaultKernelSet());
            for (std::size_t t = first; t < last; ++t) {
                TraceOutcome& trace = file.traces[t];
                if (!trace.error.empty()) continue;
                traces.push_back({SamplesOf(trace.input), &trace.pick, &trace.warnings, &trace.error});
                which.push_back(t);
            }
            picker->Pick(traces.data(), traces.size(), options_.pick);
        } catch (const std::exception& error) {
            for (std::size_t t : which) file.traces[t].error = error.what();
            return;
        }
        for (std::size_t t : which) {
            TraceOutcome& trace = file.traces[t];
            if (!trace.error.empty()) continue;
            Review(file, t, options_.picks.get());
            if (hooks_.trace) hooks_.trace(file, t, nullptr);
        }
    }

    // Under the lock, once every trace is picked: the file hook runs,
    // unlocked, and the samples are let go.
    void Finish(std::unique_lock<std::mutex>& hold, FileInFlight& file) {
        hold.unlock();
        if (hooks_.file) file.made = hooks_.file(file.outcome);
        for (TraceOutcome& trace : file.outcome.traces) std::vector<std::int16_t>().swap(trace.input.samples);
        hold.lock();
        file.finished = true;
        finished_.notify_one();
    }

    const std::vector<InputFile>& inputs_;
    const BatchOptions& options_;
    const BatchHooks& hooks_;

    std::mutex lock_;
    std::condition_variable work_;      // a task, or the end
    std::condition_variable finished_;  // a file is done
    std::vector<std::unique_ptr<FileInFlight>> files_;  // by input; empty outside the window
    std::vector<std::unique_ptr<FileInFlight>> retired_;  // handed on, to be let go
    std::set<std::size_t> untaken_;  // files with traces no task has taken, earliest first
    const std::size_t window_;
    std::size_t nextRead_ = 0, nextWrite_ = 0;
    bool stop_ = false;
};

}  // namespace

unsigned FilesInFlight(unsigned threads) { return std::max(4u, 2 * threads); }

FileOutcome ReadForPicking(const InputFile& input, const BatchOptions& options) {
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
            if (options.keepHeaders) trace.headers = std::move(traces[t].headers);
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

void PickOneTrace(FileOutcome& file, std::size_t t, const PickOptions& options, const PickCorrections* picks,
                  calfirst::AnalysisAccount* account) {
    TraceOutcome& trace = file.traces[t];
    try {
        trace.pick = PickTrace(trace.input, options, account, &trace.warnings);
    } catch (const std::exception& error) {
        trace.error = error.what();
        return;
    }
    Review(file, t, picks);
}

unsigned RunBatch(const std::vector<InputFile>& inputs, const BatchOptions& options, const BatchHooks& hooks) {
    return Scheduler(inputs, options, hooks).Run();
}

}  // namespace calfirst_picking
