#include "viewer/canvas/scale_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ScaleSearch, StepGrowsWithTheScale)
{
    static const struct {
        const char* name;
        double scale;
        double step;
    } cases[] = {
        {"below_ten", 7, 2},
        {"below_fifty", 25, 3},
        {"below_hundred", 75, 6},
        {"hundreds", 250, 60},
        {"map_of_1_to_25000", 25000, 1050},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleSearchStep(c.scale), c.step) << c.name;
}

TEST(ScaleSearch, FindsTheTrialThatGivesTheScale)
{
    static const struct {
        const char* name;
        double target;
        double (*scaleOf)(double);
    } cases[] = {
        {"proportional", 25000, [](double t) { return t; }},
        {"slightly_non_linear", 5000, [](double t) { return 0.97 * t + 1e-6 * t * t; }},
        {"small_scale", 3, [](double t) { return 1.02 * t; }},
    };
    for (const auto& c : cases) {
        double trial = 0;
        ASSERT_TRUE(FindTrialScale(c.target, c.scaleOf, &trial)) << c.name;
        // The trial itself is not compared, only the scale it yields, within half a unit. For
        // slightly_non_linear it lies near 5127.5, not at the target 5000.
        EXPECT_LE(std::fabs(c.scaleOf(trial) - c.target), 0.5) << c.name;
    }
}

TEST(ScaleSearch, GivesUpInsteadOfRunningForever)
{
    // The last function yields less than 22000 below the jump and at least 28000 from it on, so no
    // trial comes near 25000.
    static const struct {
        const char* name;
        double (*scaleOf)(double);
    } cases[] = {
        {"nan_from_the_projection", [](double) { return std::numeric_limits<double>::quiet_NaN(); }},
        {"never_reaches_the_target", [](double) { return 10.0; }},
        // A wrap at the 180 degree meridian: the scale jumps over the target.
        {"jump_across_the_target", [](double t) { return t < 25000 ? t - 3000 : t + 3000; }},
    };
    for (const auto& c : cases) {
        // On failure the output must keep the caller's value, which -1 makes visible.
        double trial = -1;
        EXPECT_FALSE(FindTrialScale(25000, c.scaleOf, &trial)) << c.name;
        EXPECT_EQ(trial, -1) << c.name;
    }
}

} // namespace
