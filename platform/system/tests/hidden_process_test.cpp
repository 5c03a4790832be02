/*
 * Checks a call that runs a program, waits for it and returns its exit code, or a special value if
 * it could not start or ran too long. Clocks show the waiting: a lower bound where the child must
 * be waited for, an upper bound where the call must come back early.
 */
#include "platform/system/hidden_process.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

TEST(RunHiddenProcess, WaitsForTheChildAndPassesItsExitCode)
{
    static const struct {
        const char* name;
        const char* program;
        // The ls row holds one argument with a semicolon. A shell would go on to run true and give
        // 0, while ls alone gives 2.
        QStringList arguments;
        int expected;
        qint64 minMs;
    } cases[] = {
        {"sleep_one_second", "/bin/sleep", {"1"}, 0, 900},
        {"failing_program", "/bin/false", {}, 1, 0},
        {"argument_is_not_a_shell_line", "/bin/ls", {"/nonexistent; true"}, 2, 0},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(RunHiddenProcess(c.program, c.arguments), c.expected) << c.name;
        EXPECT_GE(clock.elapsed(), c.minMs) << c.name;
    }
}

TEST(RunHiddenProcess, MissingProgramFailsAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RunHiddenProcess("/nonexistent/renderer", {"page.html"}), kHiddenProcessNotStarted);
    EXPECT_EQ(RunHiddenProcess("no-such-program-on-path", {}), kHiddenProcessNotStarted);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(RunHiddenProcess, TimeLimitEndsAHungChild)
{
    QElapsedTimer clock;
    clock.start();
    // The limit is in milliseconds, so 300 ends a child that would sleep for 30 seconds.
    EXPECT_EQ(RunHiddenProcess("/bin/sleep", {"30"}, 300), kHiddenProcessTimedOut);
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace
