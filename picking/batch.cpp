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

// Traces of a file as they are read, picked by one task.
struct Chunk {
    std::size_t first = 0;  // the file's number of its first trace
    std::vector<TraceOutcome> traces;
};

struct FileInFlight {
    FileOutcome outcome;            // its traces gathered from the chunks once all are picked
    std::size_t chunkSize = kPickChunk;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::size_t nextChunk = 0;      // the first chunk no task has taken
    std::size_t pendingChunks = 0;  // taken or not, not yet picked
    std::size_t tracesRead = 0;     // of the chunks handed on
    bool reading = true;
    bool finished = false;
    std::any made;                  // what the file hook returned
};

// A trace as read, fitted into int16, with its geometry: the file's, or the
// --geometry file's where it has the trace. Its samples as stored are let
// go at once.
void TakeTrace(const std::string& path, std::size_t t, calfirst_readers::Trace& read, const BatchOptions& options,
               TraceOutcome& trace) {
    trace.warnings = std::move(read.warnings);
    trace.error = std::move(read.error);
    if (options.keepHeaders) trace.headers = std::move(read.headers);
    trace.geometry = read.geometry;
    trace.startTime = read.startTime;
    if (options.geometry) {
        if (const calfirst_readers::Geometry* given = options.geometry->Find(path, t)) trace.geometry = *given;
    }
    if (!trace.error.empty()) return;
    try {
        trace.input = TakeInt16(read, options.scale, options.sampleInterval);
        trace.sampleCount = trace.input.samples.size();
    } catch (const ReadError& error) {
        trace.error = error.what();
        return;
    }
    std::vector<double>().swap(read.samples);
    if (trace.input.clipped > 0) {
        trace.warnings.push_back({"clipped", std::to_string(trace.input.clipped) + " samples clipped to the int16 range" +
                                                 (options.scale ? " by --scale" : "")});
    }
}

// Integer samples come as int16 values where they are ones: no doubles.
calfirst_readers::ReadOptions Int16Reading(calfirst_readers::ReadOptions options) {
    options.int16 = true;
    return options;
}

// With --picks: the pick of trace t checked against the picks file; an
// onset past the trace's end is the trace's error.
void Review(const std::string& path, std::size_t t, TraceOutcome& trace, const PickCorrections* picks) {
    if (!picks) return;
    const PickRow* row = picks->Find(path, t);
    if (const std::optional<std::string> outside = row ? OnsetOutsideTrace(*row, trace.sampleCount) : std::nullopt) {
        trace.error = *outside;
        return;
    }
    trace.reviewed = ReviewPick(row, trace.pick, trace.input.sampleInterval, trace.input.delay);
}

class Scheduler {
public:
    Scheduler(const std::vector<InputFile>& inputs, const BatchOptions& options, const BatchHooks& hooks)
        : inputs_(inputs),
          options_(options),
          hooks_(hooks),
          read_(Int16Reading(options.read)),
          files_(inputs.size()),
          window_(FilesInFlight(options.jobs)) {}

    unsigned Run() {
        // One job is the calling thread alone; more are workers, while the
        // calling thread hands the files on, so that the window never waits
        // for a worker that is busy.
        std::vector<std::thread> workers;
        const unsigned wanted = std::max(1u, options_.jobs);
        // A file's reader goes on reading while the other threads can pick
        // what it has read, as long as they keep up.
        waitingChunks_ = wanted > 1 ? 2 * wanted : 0;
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
        Worker self;
        std::unique_lock<std::mutex> hold(lock_);
        if (workers.empty()) waitingChunks_ = 0;  // alone, the reader picks each chunk as it is read
        while (nextWrite_ < inputs_.size()) {
            if (files_[nextWrite_] && files_[nextWrite_]->finished) {
                std::unique_ptr<FileInFlight> file = std::move(files_[nextWrite_]);
                hold.unlock();
                if (hooks_.done) hooks_.done(file->outcome, file->made);
                hold.lock();
                tracesHeld_ -= file->tracesRead;
                // A worker lets the file go: its memory came from the
                // workers' heaps, and freeing it here would make this
                // thread, which every file waits for, wait for their locks.
                retired_.push_back(std::move(file));
                ++nextWrite_;
                work_.notify_one();  // the window has room for one more file
            } else if (!workers.empty() || !RunOneTask(hold, self)) {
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
    // What a thread keeps between its tasks: the file it read last, and its
    // picker, made when it first picks.
    struct Worker {
        std::size_t own = kNoFile;
        std::unique_ptr<TracePicker> picker;
        std::vector<TraceToPick> traces;  // of the chunk it picks
    };

    // The earliest file not handed on is always read; a later one within
    // the window while the files in flight hold few traces.
    bool CanRead() const {
        if (nextRead_ == inputs_.size() || nextRead_ - nextWrite_ >= window_) return false;
        return nextRead_ == nextWrite_ || tracesHeld_ < options_.tracesInFlight;
    }

    void Work() {
        Worker self;
        std::unique_lock<std::mutex> hold(lock_);
        while (!stop_) {
            if (!RunOneTask(hold, self)) work_.wait(hold);
        }
    }

    // Under the lock: runs the most urgent task there is, unlocking while
    // it works; false when there is none. A thread goes on with the file it
    // read, whose samples are still in its cache, then reads the next; it
    // helps with the earliest file of another only when there is none to
    // read.
    bool RunOneTask(std::unique_lock<std::mutex>& hold, Worker& self) {
        if (!retired_.empty()) {
            std::unique_ptr<FileInFlight> file = std::move(retired_.back());
            retired_.pop_back();
            hold.unlock();
            file.reset();
            hold.lock();
            return true;
        }
        const bool ownLeft = untaken_.count(self.own) != 0;
        if (ownLeft || (!untaken_.empty() && !CanRead())) {
            PickNextChunk(hold, ownLeft ? self.own : *untaken_.begin(), self);
            return true;
        }
        if (CanRead()) {
            const std::size_t f = nextRead_++;
            self.own = f;
            Read(hold, f, self);
            return true;
        }
        return false;
    }

    // Under the lock: picks the first untaken chunk of file f.
    void PickNextChunk(std::unique_lock<std::mutex>& hold, std::size_t f, Worker& self) {
        FileInFlight& file = *files_[f];
        Chunk& chunk = *file.chunks[file.nextChunk++];
        if (file.nextChunk == file.chunks.size()) untaken_.erase(f);
        hold.unlock();
        if (hooks_.accountForTrace) {
            for (std::size_t k = 0; k < chunk.traces.size(); ++k) PickWithAccount(file.outcome, chunk, k);
        } else {
            PickTogether(file.outcome, chunk, self);
        }
        // What no hook reads is let go as soon as it is picked.
        if (!hooks_.samplesForFile) {
            for (TraceOutcome& trace : chunk.traces) std::vector<std::int16_t>().swap(trace.input.samples);
        }
        hold.lock();
        --file.pendingChunks;
        if (file.pendingChunks == 0 && !file.reading) Finish(hold, file);
    }

    // Under the lock: reads file f, handing on each chunk of its traces as
    // it is read, and picks them here too when the others fall behind.
    void Read(std::unique_lock<std::mutex>& hold, std::size_t f, Worker& self) {
        FileInFlight& file = *(files_[f] = std::make_unique<FileInFlight>());
        FileOutcome& outcome = file.outcome;
        outcome.path = inputs_[f].path;
        outcome.input = f;
        outcome.reviewed = options_.picks != nullptr;
        outcome.error = inputs_[f].error;
        file.chunkSize = hooks_.costlyTrace ? kCostlyChunk : kPickChunk;
        hold.unlock();
        const auto newChunk = [&](std::size_t first) {
            std::unique_ptr<Chunk> made = std::make_unique<Chunk>();
            made->first = first;
            made->traces.reserve(file.chunkSize);
            return made;
        };
        std::unique_ptr<Chunk> chunk = newChunk(0);
        std::size_t count = 0;  // traces read
        const auto handOn = [&] {
            std::unique_ptr<Chunk> next = newChunk(count);
            hold.lock();
            file.tracesRead += chunk->traces.size();
            tracesHeld_ += chunk->traces.size();
            file.chunks.push_back(std::move(chunk));
            ++file.pendingChunks;
            untaken_.insert(f);
            work_.notify_one();
            while (file.chunks.size() - file.nextChunk > waitingChunks_) PickNextChunk(hold, f, self);
            hold.unlock();
            chunk = std::move(next);
        };
        if (outcome.error.empty()) {
            try {
                calfirst_readers::ReadWaveformFile(inputs_[f].path, read_, [&](calfirst_readers::Trace&& read) {
                    TakeTrace(outcome.path, count, read, options_, chunk->traces.emplace_back());
                    ++count;
                    if (chunk->traces.size() == file.chunkSize) handOn();
                });
                if (!chunk->traces.empty()) handOn();
            } catch (const ReadError& error) {
                outcome.error = error.what();
            } catch (const std::bad_alloc&) {
                outcome.error = "out of memory";
            }
        }
        // Memory may have run out while handing a chunk on, the lock held.
        if (!hold.owns_lock()) hold.lock();
        file.reading = false;
        if (file.pendingChunks == 0) Finish(hold, file);
    }

    // One trace at a time, for a trace hook that takes the whole account.
    void PickWithAccount(const FileOutcome& file, Chunk& chunk, std::size_t k) {
        TraceOutcome& trace = chunk.traces[k];
        if (!trace.error.empty()) return;
        const std::size_t t = chunk.first + k;
        // The account of the analysis lives only as long as the hook.
        calfirst::AnalysisAccount account;
        try {
            trace.pick = PickTrace(trace.input, options_.pick, &account, &trace.warnings);
        } catch (const std::exception& error) {
            trace.error = error.what();
            return;
        }
        Review(file.path, t, trace, options_.picks.get());
        if (hooks_.trace && trace.error.empty()) hooks_.trace(file, trace, t, &account);
    }

    // The traces of a chunk at once.
    void PickTogether(const FileOutcome& file, Chunk& chunk, Worker& self) {
        std::vector<TraceToPick>& traces = self.traces;
        traces.clear();
        try {
            if (!self.picker) {
                self.picker = std::make_unique<TracePicker>(options_.kernels ? *options_.kernels
                                                                             : calfirst::DefaultKernelSet());
            }
            for (TraceOutcome& trace : chunk.traces) {
                if (trace.error.empty()) traces.push_back({SamplesOf(trace.input), &trace.pick, &trace.warnings, &trace.error});
            }
            self.picker->Pick(traces.data(), traces.size(), options_.pick);
        } catch (const std::exception& error) {
            for (TraceOutcome& trace : chunk.traces) {
                if (trace.error.empty()) trace.error = error.what();
            }
            return;
        }
        for (std::size_t k = 0; k < chunk.traces.size(); ++k) {
            TraceOutcome& trace = chunk.traces[k];
            if (!trace.error.empty()) continue;
            Review(file.path, chunk.first + k, trace, options_.picks.get());
            if (hooks_.trace && trace.error.empty()) hooks_.trace(file, trace, chunk.first + k, nullptr);
        }
    }

    // Under the lock, once the file is read and every chunk picked: its
    // traces gathered, the file hook run, unlocked, and the samples let go.
    void Finish(std::unique_lock<std::mutex>& hold, FileInFlight& file) {
        hold.unlock();
        FileOutcome& outcome = file.outcome;
        // A file that could not be read to its end has no traces.
        if (outcome.error.empty()) {
            std::size_t count = 0;
            for (const std::unique_ptr<Chunk>& chunk : file.chunks) count += chunk->traces.size();
            outcome.traces.reserve(count);
            for (const std::unique_ptr<Chunk>& chunk : file.chunks) {
                for (TraceOutcome& trace : chunk->traces) outcome.traces.push_back(std::move(trace));
            }
        }
        std::vector<std::unique_ptr<Chunk>>().swap(file.chunks);
        if (hooks_.file) file.made = hooks_.file(outcome);
        for (TraceOutcome& trace : outcome.traces) std::vector<std::int16_t>().swap(trace.input.samples);
        hold.lock();
        file.finished = true;
        finished_.notify_one();
    }

    const std::vector<InputFile>& inputs_;
    const BatchOptions& options_;
    const BatchHooks& hooks_;
    calfirst_readers::ReadOptions read_;

    std::mutex lock_;
    std::condition_variable work_;      // a task, or the end
    std::condition_variable finished_;  // a file is done
    std::vector<std::unique_ptr<FileInFlight>> files_;  // by input; empty outside the window
    std::vector<std::unique_ptr<FileInFlight>> retired_;  // handed on, to be let go
    std::set<std::size_t> untaken_;  // files with chunks no task has taken, earliest first
    const std::size_t window_;
    std::size_t waitingChunks_ = 0;  // untaken chunks a reader leaves to the others
    std::size_t nextRead_ = 0, nextWrite_ = 0;
    std::size_t tracesHeld_ = 0;  // read, of the files not handed on
    bool stop_ = false;
};

}  // namespace

unsigned FilesInFlight(unsigned threads) { return std::max(4u, 8 * threads); }

unsigned RunBatch(const std::vector<InputFile>& inputs, const BatchOptions& options, const BatchHooks& hooks) {
    return Scheduler(inputs, options, hooks).Run();
}

}  // namespace calfirst_picking
