#include "progress_meter.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace calfirst_tool {
namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr int kBarWidth = 30;

}  // namespace

void ProgressMeter::Begin(const std::string& what, std::size_t total) {
    what_ = what;
    total_ = total;
    done_ = 0;
    traces_ = 0;
    start_ = std::chrono::steady_clock::now();
}

void ProgressMeter::Show() {
    if (!enabled_ || total_ == 0 || std::chrono::steady_clock::now() - start_ < kQuietStart) return;
    const std::size_t done = done_.load();
    const int filled = static_cast<int>(kBarWidth * done / total_);
    std::fprintf(stderr, "\rcalfirst: %s [%.*s%*s] %zu/%zu, %zu traces", what_.c_str(), filled,
                 "##############################", kBarWidth - filled, "", done, total_, traces_.load());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressMeter::Clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace calfirst_tool
