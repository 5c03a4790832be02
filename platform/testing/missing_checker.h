#pragma once
// A test whose checker (an outside tool, npm), display or built fixture is
// missing: skipped on a developer's machine, but failed with the reason
// where CI runs (the CI variable set, as CI services do), since CTest counts
// a skipped test as passed. scripts/setup.sh installs every checker.

#include <QtGlobal>
#include <gtest/gtest.h>

#include <string>

namespace platform::testing {

inline bool RunningInCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

} // namespace platform::testing

// Ends the test: FAIL under CI, SKIP elsewhere, with `reason` (a std::string).
#define CHARTWISE_MISSING_CHECKER(reason)                                                                             \
    do {                                                                                                             \
        const std::string chartwiseMissing = (reason);                                                               \
        if (::platform::testing::RunningInCi())                                                                      \
            GTEST_FAIL() << chartwiseMissing << " (required where CI runs; scripts/setup.sh installs it)";           \
        else                                                                                                         \
            GTEST_SKIP() << chartwiseMissing;                                                                        \
    } while (false)
