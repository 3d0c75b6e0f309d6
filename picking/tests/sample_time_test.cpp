#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "picking/sample_time.h"

namespace calfirst_picking {
namespace {

TEST(UtcTime, OnsetsOnTheClockToTheMicrosecond) {
    constexpr std::int64_t kMarch2018 = 1520392365000000;  // 2018-03-07T03:12:45Z
    EXPECT_EQ(UtcText(kMarch2018), "2018-03-07T03:12:45.000000Z");
    EXPECT_EQ(UtcAt(kMarch2018, -0.010), kMarch2018 - 10000);
    EXPECT_EQ(UtcAt(kMarch2018, 0.0059600000000000009), kMarch2018 + 5960);
    EXPECT_EQ(UtcAt(kMarch2018, 2.5e-7), kMarch2018);      // to the nearest microsecond
    EXPECT_EQ(UtcAt(kMarch2018, 7.5e-7), kMarch2018 + 1);
    EXPECT_EQ(UtcText(-1), "1969-12-31T23:59:59.999999Z");
    EXPECT_EQ(UtcText(951782400000000), "2000-02-29T00:00:00.000000Z");
    EXPECT_EQ(UtcText(-62135596800000000), "0001-01-01T00:00:00.000000Z");
    EXPECT_EQ(UtcText(253402300799999999), "9999-12-31T23:59:59.999999Z");
    // Nothing without a start or a time, nor outside the years 1 to 9999.
    EXPECT_FALSE(UtcAt(std::nullopt, 1.0));
    EXPECT_FALSE(UtcAt(kMarch2018, std::nullopt));
    EXPECT_FALSE(UtcAt(kMarch2018, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(UtcAt(kMarch2018, 1e300));
    EXPECT_FALSE(UtcAt(253402300799999999, 1e-6));
    EXPECT_EQ(UtcAt(253402300799999999, 0.0), 253402300799999999);
    EXPECT_FALSE(UtcAt(-62135596800000000, -1e-6));
    EXPECT_FALSE(UtcAt(std::numeric_limits<std::int64_t>::max(), 1e6));  // a start from a host, out of range
}

}  // namespace
}  // namespace calfirst_picking
