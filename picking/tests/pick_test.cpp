/*
 * Runs PickTrace on synthetic arrivals and compares its report with the record that ZUXCalFirst
 * fills from the same samples. Times and frequencies, which the record is not asked for, are
 * checked against the trace's sample interval and delay. Flat and empty traces must give an empty
 * report.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "calfirst.h"
#include "picking/pick.h"
#include "support/synthetic_waveform.h"

namespace calfirst_picking {
namespace {

Int16Trace Arrival(int length, double period) {
    calfirst_testing::ArrivalSpec spec;
    spec.length = length;
    spec.onset = length / 3;
    spec.period = period;
    spec.noise = 40;
    // Keeps damping times period at 0.52 for every period.
    spec.damping = 0.02 * 26 / period;
    Int16Trace trace;
    trace.samples = calfirst_testing::MakeArrival(spec);
    return trace;
}

TEST(PickTrace, ReportsTheRecordAsTheLibraryWroteIt) {
    for (int length : {512, 2048, 5000}) {
        // The division is a whole-number one: 512, 2048 and 5000 samples give strides 1, 4 and 9
        // and periods 26, 104 and 234, so the period stays 26 strides long.
        Int16Trace trace = Arrival(length, 26.0 * (length / 512));
        trace.sampleInterval = 1e-4;
        trace.delay = 0.25;
        const TracePick pick = PickTrace(trace);
        CalFirstResult record{};
        ASSERT_TRUE(ZUXCalFirst(trace.samples.data(), static_cast<std::int32_t>(trace.samples.size()), &record));
        ASSERT_TRUE(pick.accepted) << length;
        EXPECT_EQ(pick.period, record.period);
        EXPECT_EQ(pick.stride, length / 512);
        ASSERT_FALSE(pick.slots.empty());
        for (const SlotPick& slot : pick.slots) {
            const int p = slot.slot;
            EXPECT_EQ(record.candidateValid[p], 1);
            EXPECT_EQ(slot.onsetIndex, record.onsetIndex[p]);
            EXPECT_EQ(slot.peakIndex, record.peakIndex[p]);
            // Compares the bits of the floats, so that no rounding on the way from the record goes
            // unseen.
            EXPECT_EQ(std::memcmp(&slot.peakLevel, &record.peakLevel[p], sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&slot.featureWidth, &record.featureWidth[p], sizeof(float)), 0);
            EXPECT_DOUBLE_EQ(*slot.onsetTime, 0.25 + slot.onsetIndex * 1e-4);
            // The feature width counts as half a period: a width of 13 samples at 1e-4 s gives 1 /
            // 0.0026, about 385 Hz.
            EXPECT_DOUBLE_EQ(*slot.frequency, 1.0 / (2.0 * slot.featureWidth * 1e-4));
        }
        EXPECT_EQ(pick.slots.front().slot, 0);
    }
}

TEST(PickTrace, NoTimesWithoutASampleInterval) {
    const TracePick pick = PickTrace(Arrival(1024, 52));
    ASSERT_TRUE(pick.accepted);
    EXPECT_FALSE(pick.slots.front().onsetTime.has_value());
    EXPECT_FALSE(pick.slots.front().frequency.has_value());
}

TEST(PickTrace, RejectedAndEmptyTracesReportNothing) {
    Int16Trace flat;
    flat.samples.assign(1000, 0);
    for (const Int16Trace& trace : {flat, Int16Trace{}}) {
        const TracePick pick = PickTrace(trace);
        EXPECT_FALSE(pick.accepted);
        EXPECT_FALSE(pick.period.has_value());
        EXPECT_TRUE(pick.slots.empty());
    }
}

}  // namespace
}  // namespace calfirst_picking
