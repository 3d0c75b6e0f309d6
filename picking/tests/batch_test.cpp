// The batch's window of files in flight: while the earliest file is held
// up, the threads go on with later ones, in input order still, and the
// traces those hold stay within the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "picking/batch.h"
#include "support/scratch_folder.h"
#include "support/synthetic_waveform.h"

namespace calfirst_picking {
namespace {

using calfirst_testing::ScratchFolder;

// One trace a file, as a column of text.
std::vector<InputFile> OneTraceFiles(const ScratchFolder& dir, int count) {
    calfirst_testing::ArrivalSpec spec;
    spec.length = 600;
    const std::vector<std::int16_t> samples = calfirst_testing::MakeArrival(spec);
    std::vector<InputFile> inputs;
    for (int f = 0; f < count; ++f) {
        const std::string path = dir / ("trace" + std::to_string(f) + ".txt");
        std::ofstream out(path);
        for (std::int16_t s : samples) out << s << '\n';
        inputs.push_back({path, ""});
    }
    return inputs;
}

TEST(Batch, LaterFilesGoOnWhileTheFirstIsHeldUpWithinTheTraceBudget) {
    const ScratchFolder dir("batch_window");
    constexpr int kFiles = 40;
    constexpr unsigned kJobs = 4;
    const std::vector<InputFile> inputs = OneTraceFiles(dir, kFiles);
    const int window = static_cast<int>(FilesInFlight(kJobs));
    ASSERT_LT(window, kFiles);
    const struct {
        const char* name;
        std::size_t budget;
        int pileAtLeast;  // files picked behind the held-up first one
        int pileAtMost;
    } cases[] = {
        // As many as the window holds beside the first.
        {"default budget", std::size_t{1} << 16, window - 1, window - 1},
        // Three traces held: a file is started only below it, by each
        // thread at most once more before the count catches up.
        {"three traces", 3, 2, 3 + static_cast<int>(kJobs)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::condition_variable changed;
        int piled = 0, most = 0;  // while the first file is not written yet
        bool firstWritten = false;
        std::vector<std::size_t> order;
        BatchOptions options;
        options.jobs = kJobs;
        options.tracesInFlight = c.budget;
        BatchHooks hooks;
        hooks.trace = [&](const FileOutcome& file, TraceOutcome&, std::size_t, const calfirst::AnalysisAccount*) {
            if (file.input != 0) return;
            // Held until the later files have piled up as far as they must
            // (slow builds included), then a while for any beyond the bound.
            std::unique_lock<std::mutex> hold(lock);
            changed.wait_for(hold, std::chrono::seconds(60), [&] { return piled >= c.pileAtLeast; });
            if (c.pileAtMost > c.pileAtLeast) {
                changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return piled > c.pileAtMost; });
            }
        };
        hooks.file = [&](FileOutcome& file) {
            if (file.input != 0) {
                const std::lock_guard<std::mutex> hold(lock);
                ++piled;
                if (!firstWritten) most = std::max(most, piled);
                changed.notify_all();
            }
            return std::any();
        };
        hooks.done = [&](FileOutcome& file, std::any&) {
            const std::lock_guard<std::mutex> hold(lock);
            if (file.input != 0) --piled;
            firstWritten = true;
            EXPECT_TRUE(file.error.empty()) << file.error;
            ASSERT_EQ(file.traces.size(), 1u);
            EXPECT_TRUE(file.traces[0].error.empty()) << file.traces[0].error;
            order.push_back(file.input);
        };
        RunBatch(inputs, options, hooks);
        EXPECT_GE(most, c.pileAtLeast);
        EXPECT_LE(most, c.pileAtMost);
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kFiles));
        for (std::size_t f = 0; f < order.size(); ++f) EXPECT_EQ(order[f], f);
    }
}

}  // namespace
}  // namespace calfirst_picking
