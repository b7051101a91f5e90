// Where the curves' value axes are labelled.
#include <gtest/gtest.h>

#include <vector>

#include "logic/scale_texts.h"

namespace {

TEST(CurveAxis, RoundLabelsWithinTheAxis) {
    const struct {
        double min, max;
        std::vector<double> ticks;
    } cases[] = {
        {-1, 80, {0, 20, 40, 60, 80}},  // the voltage curve's design axis
        {-0.1, 5, {0, 1, 2, 3, 4, 5}},  // the current curve's
        {-1, 20, {0, 5, 10, 15, 20}},   // an 18 V supply
        {-0.1, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {-1, 1000, {0, 200, 400, 600, 800, 1000}},
        {5, 5, {}},
        {5, 1, {}},
    };
    for (const auto& c : cases) {
        const std::vector<double> got = voltiq::AxisTicks(c.min, c.max, 6);
        ASSERT_EQ(got.size(), c.ticks.size()) << c.min << ".." << c.max;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.ticks[i], 1e-9) << c.min << ".." << c.max;
        }
    }
}

}  // namespace
