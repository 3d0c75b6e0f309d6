// Calls from many threads at once must give exactly the records of serial
// calls: the library keeps no state and writes no globals. The ThreadSanitizer
// build runs this program too (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "calfirst.h"
#include "support/synthetic_waveform.h"

namespace {

using calfirst_testing::ArrivalSpec;
using calfirst_testing::MakeArrival;

constexpr int kThreads = 15;
constexpr int kCalls = 100000;

struct Case {
    std::vector<std::int16_t> samples;
    bool ok = false;
    CalFirstResult record;
};

CalFirstResult Patterned() {
    CalFirstResult r;
    std::memset(&r, 0x5A, sizeof r);
    return r;
}

// Two waveforms per thread, so no two threads share one: lengths across the
// decimation steps, both polarities, noise, and inputs that find nothing.
std::vector<Case> MakeCases() {
    const int lengths[] = {40, 300, 511, 512, 700, 1024, 1536, 2600, 5000, 9000};
    std::vector<Case> cases;
    for (int i = 0; i < 2 * kThreads; ++i) {
        ArrivalSpec s;
        s.length = lengths[i % 10];
        const int stride = s.length > 512 ? s.length / 512 : 1;
        s.onset = s.length * (2 + i % 5) / 9;
        s.period = (18.0 + 2.0 * (i % 11)) * stride;
        s.polarity = i % 2 ? -1 : 1;
        s.noise = 100.0 * (i % 4);
        s.amplitude = i % 7 == 6 ? 0.0 : 6000.0;
        s.seed = static_cast<std::uint32_t>(i + 1);
        Case c;
        c.samples = MakeArrival(s);
        c.record = Patterned();
        c.ok = ZUXCalFirst(c.samples.data(), static_cast<std::int32_t>(c.samples.size()),
                           &c.record);
        cases.push_back(c);
    }
    return cases;
}

TEST(Concurrency, FifteenThreadsGiveTheSerialRecords) {
    const std::vector<Case> cases = MakeCases();
    int reported = 0;
    for (const Case& c : cases) reported += c.ok;
    ASSERT_GT(reported, 0) << "the mix must hold waveforms with a result";

    std::atomic<bool> go{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            // Call i runs on thread i % kThreads, on waveform i % cases.size().
            for (int i = t; i < kCalls; i += kThreads) {
                const Case& c = cases[i % cases.size()];
                CalFirstResult r = Patterned();
                const bool ok = ZUXCalFirst(c.samples.data(),
                                            static_cast<std::int32_t>(c.samples.size()), &r);
                if (ok != c.ok || std::memcmp(&r, &c.record, sizeof r) != 0) ++mismatches;
            }
        });
    }
    go = true;
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
