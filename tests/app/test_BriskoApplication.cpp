/*
 * Checks that DeliverReportingErrors returns the handler's own result when the handler succeeds;
 * when the handler throws, it returns false and passes the exception's message to the report
 * callback.
 */
#include "app/BriskoApplication.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mime/msExceptions.h"

namespace {

TEST(DeliverReportingErrors, ErrorsOfAnEventHandlerBecomeAMessage)
{
    // Holds the last reported message, so each check after a throw sees the message of that throw.
    std::string reported;
    const auto report = [&](const std::string& message) { reported = message; };

    // A handler that returns true reports nothing, so the message is still empty.
    EXPECT_TRUE(DeliverReportingErrors([] { return true; }, report));
    EXPECT_EQ(reported, "");

    EXPECT_FALSE(DeliverReportingErrors([]() -> bool { throw EmsTimedOutError(); }, report));
    EXPECT_EQ(reported, "Operation timed out");

    EXPECT_FALSE(DeliverReportingErrors([]() -> bool { throw EFCreateError("Cannot create file"); }, report));
    EXPECT_EQ(reported, "Cannot create file");

    EXPECT_FALSE(DeliverReportingErrors([]() -> bool { throw std::runtime_error("out of range"); }, report));
    EXPECT_EQ(reported, "out of range");
}

}  // namespace
