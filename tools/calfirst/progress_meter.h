// A one-line progress bar on standard error, drawn only when that is a
// terminal and a stage runs long enough to be worth watching.
#ifndef CALFIRST_TOOL_PROGRESS_METER_H
#define CALFIRST_TOOL_PROGRESS_METER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace calfirst_tool {

class ProgressMeter {
public:
    explicit ProgressMeter(bool enabled) : enabled_(enabled) {}

    void Begin(const std::string& what, std::size_t total);
    // One more done, with the traces it held; from any thread.
    void Advance(std::size_t traces = 0) {
        ++done_;
        traces_ += traces;
    }
    void Show();                  // from the thread that called Begin
    void Clear();

private:
    bool enabled_;
    bool drawn_ = false;
    std::string what_;
    std::size_t total_ = 0;
    std::atomic<std::size_t> done_{0}, traces_{0};
    std::chrono::steady_clock::time_point start_;
};

bool StandardErrorIsTerminal();

}  // namespace calfirst_tool

#endif
