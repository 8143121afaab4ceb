// Programs run with an argument vector: output, exit status, time limit, a missing program.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "mime/msPump.h"
#include "platform/ChildProcess.h"

namespace {
TEST(RunCommand, CollectsOutputErrorsAndExitStatus)
{
    // The arguments form a vector and the limit is 10000; standard output and standard error are
    // collected separately, along with the exit status.
    const TCommandResult result = RunCommand({"sh", "-c", "echo out; echo err >&2; exit 3"}, 10000);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "out\n");
    EXPECT_EQ(result.errors, "err\n");
}

TEST(RunCommand, ArgumentsArriveUnchangedAndMessagesAreEnglish)
{
    const TCommandResult result =
        RunCommand({"printf", "[%s][%s]", "a b; $(id) \"q\"", "${LC_ALL}"}, 10000);
    EXPECT_EQ(result.output, "[a b; $(id) \"q\"][${LC_ALL}]");
    // The child's LC_ALL is C, so programs answer in English.
    EXPECT_EQ(RunCommand({"sh", "-c", "printf %s \"$LC_ALL\""}, 10000).output, "C");
}

TEST(RunCommand, AProgramOverItsTimeIsEnded)
{
    const auto started = std::chrono::steady_clock::now();
    const TCommandResult result = RunCommand({"sleep", "30"}, 200);
    // A program ended for running over its limit reports -1.
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(RunCommand, AProgramIgnoringTheRequestToEndIsEndedAnyway)
{
    const auto started = std::chrono::steady_clock::now();
    // The trap makes the shell ignore SIGTERM, yet the run still returns -1 well inside 10
    // seconds.
    const TCommandResult result = RunCommand({"sh", "-c", "trap '' TERM; while :; do sleep 1; done"}, 200);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(RunCommand, TheWindowIsServedWhileTheProgramRuns)
{
    int pumped = 0;
    SetPumpHook([&pumped] { ++pumped; });
    const TCommandResult result = RunCommand({"sleep", "0.3"}, 10000);
    SetPumpHook({});
    EXPECT_EQ(result.exitCode, 0);
    // At least five pumps in 0.3 s means the window is served at least every 60 ms.
    EXPECT_GE(pumped, 5);
}

TEST(ChildProcess, AMissingProgramDoesNotStart)
{
    TChildProcess child;
    // Start returns an errno value: ENOENT for a missing program, EINVAL for an empty argument
    // vector.
    EXPECT_EQ(child.Start({"brisko-no-such-program"}), ENOENT);
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.Start({}), EINVAL);
}

TEST(ChildProcess, LargeOutputDoesNotBlockTheProgram)
{
    // A million bytes is far more than a pipe holds, so the output must be read while head runs or
    // head would block.
    const TCommandResult result = RunCommand({"head", "-c", "1000000", "/dev/zero"}, 10000);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.size(), 1000000u);
}
}  // namespace
