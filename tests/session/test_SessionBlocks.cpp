// The session log blocks, the transfer texts and the progress arithmetic.
#include <gtest/gtest.h>

#include "session/SessionBlocks.h"

namespace {

// Transcript for the POP3 test; its password line is already masked, so the block must carry it
// through unchanged.
const TStringList popTranscript{"+OK Dovecot ready.", "USER alice", "PASS *Hidden*", "+OK Logged in.", "STAT",
                                "+OK 2 640", "QUIT", "+OK Logging out."};

// The POP3 block opens with the termination line and frames the transcript between begin and end
// markers. It then adds the bare rate label and, after it, the label joined to the rate with the
// kb/s unit.
TEST(SessionBlocks, POP3Block)
{
    EXPECT_EQ((std::vector<std::string>{"POP3 connection terminated",
                                        "------- POP3-Transfer protocol, begin -------",
                                        "+OK Dovecot ready.",
                                        "USER alice",
                                        "PASS *Hidden*",
                                        "+OK Logged in.",
                                        "STAT",
                                        "+OK 2 640",
                                        "QUIT",
                                        "+OK Logging out.",
                                        "------- POP3-Transfer protocol, end -------",
                                        "Rate:",
                                        "Rate: 1,5 kb/s"}),
              POP3SessionBlock(popTranscript, "Rate:", "1,5"));
}

// With an empty rate the SMTP block is only the framed transcript, with nothing after the end
// marker.
TEST(SessionBlocks, SMTPBlockWithoutRate)
{
    EXPECT_EQ((std::vector<std::string>{"------- SMTP-Transfer protocol, begin -------", "220 sink ESMTP",
                                        "HELO brisko", "250 sink", "------- SMTP-Transfer protocol, end -------"}),
              SMTPSessionBlock({"220 sink ESMTP", "HELO brisko", "250 sink"}, ""));
}

TEST(SessionBlocks, APasswordNeverReachesTheLog)
{
    // Masking matches the command in any letter case and also a bare PASS. A longer word that
    // merely starts with PASS is left alone, and so is PASS inside a server reply.
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"PASS secret", "PASS *Hidden*"}, {"pass secret", "PASS *Hidden*"}, {"PASS", "PASS *Hidden*"},
        {"PASSWORD: no command", "PASSWORD: no command"}, {"+OK PASS accepted", "+OK PASS accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.logged, HidePassword(c.line));
        // Each case is also checked inside a POP3 block: index 2 comes after the termination line
        // and the begin marker.
        const std::vector<std::string> block = POP3SessionBlock({c.line}, "Rate:", "");
        EXPECT_EQ(c.logged, block[2]);
    }
}

TEST(SessionBlocks, TransferTexts)
{
    EXPECT_EQ("Transfer of eMail3 from 5", TransferOfText(3, 5));
    EXPECT_EQ("Transfer 3, so far: 40%", TransferSoFarText(3, 40));
    // Only the fixed label is compared, because the rest of the line is the current date and time.
    EXPECT_EQ("Date/time: ", SessionDateTimeLine().substr(0, 11));
}

TEST(SessionBlocks, TransferPercent)
{
    // The expected values show rounding to the nearest percent (1 of 3 gives 33, 2 of 3 gives 67)
    // and a result kept within 0..100. 30,000,000 times 100 is 3,000,000,000, more than a signed
    // 32-bit value holds.
    const struct {
        std::int64_t done;
        std::int64_t total;
        int percent;
    } cases[] = {
        {0, 200, 0},           {50, 200, 25},        {1, 3, 33},  {2, 3, 67},
        {300, 200, 100},       // more than announced: capped
        {5, 0, 0},             // nothing announced
        {-5, 100, 0},
        {30'000'000, 40'000'000, 75},  // beyond what 32-bit arithmetic times 100 can hold
        {2'000'000'000, 2'100'000'000, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        EXPECT_EQ(c.percent, TransferPercent(c.done, c.total));
    }
}

TEST(SessionBlocks, ByteCountersStayWithinTheirRange)
{
    // AddBytes ignores a negative increment and stops at the largest 32-bit value instead of
    // wrapping. BytesOfPercent gives 75 percent of 2,000,000,000 as 1,500,000,000, although
    // 2,000,000,000 times 75 would not fit in 32 bits.
    EXPECT_EQ(1500, AddBytes(1000, 500));
    EXPECT_EQ(1000, AddBytes(1000, -1));
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), AddBytes(std::numeric_limits<std::int32_t>::max() - 1, 10));
    EXPECT_EQ(1'500'000'000, BytesOfPercent(75, 2'000'000'000));
    EXPECT_EQ(0, BytesOfPercent(0, 5000));
}

}  // namespace
