// The receive decision procedure: modes, including and excluding requirements, blocked
// senders, the size question, and the size column's text read back.
#include <gtest/gtest.h>

#include "postoffice/ReceiveRules.h"

namespace {

// The fields are, in order: including index and text, then excluding index and text. Index 0
// passes everything whatever its text. Index 1 matches its text inside the subject. Index -1
// stands for a typed text, where an empty including text lets nothing pass and an empty excluding
// text excludes nothing.
TReceiveRequirements Boxes(int include, std::string includeText, int exclude, std::string excludeText)
{
    return {include, std::move(includeText), exclude, std::move(excludeText)};
}

// The setting that lets every subject through, used where a case is about mode or size only.
const TReceiveRequirements kAll = Boxes(0, "All included", 0, "Nothing excluded");

// One row of the decision table. The mode values run 0 to 4 for collect-and-delete,
// copy-and-leave, delete, neutral and blocked; 9 is outside them. The fields after the comment are
// what DecideReceive must return, plus whether it asked the size question.
struct DecisionCase {
    const char* name;
    int mode;
    std::string subject;
    long long size;
    TReceiveRequirements boxes;
    bool answerLarge;
    // Expected:
    bool asked;
    TReceiveAction action;
    int modeAfter;
    bool complies;
    bool countsBytes;
    std::string logLine;
};

// Makes gtest print a failing case by its name instead of by its raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

class DecisionTable : public testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTable, Decides)
{
    const DecisionCase& c = GetParam();
    bool asked = false;
    // The limit is 25000 bytes. The question is asked only for a complying retrieving mode with a
    // size above the limit. For example, mode 1 at 30000 answered No gives raLeave with the mode
    // turned to 3 and a size log line, while exactly 25000 asks nothing.
    const TReceiveDecision decision = DecideReceive(c.mode, c.subject, c.size, c.boxes, 25000, [&] {
        asked = true;
        return c.answerLarge;
    });
    EXPECT_EQ(c.asked, asked);
    EXPECT_EQ(c.action, decision.Action);
    EXPECT_EQ(c.modeAfter, decision.Mode);
    EXPECT_EQ(c.complies, decision.Complies);
    EXPECT_EQ(c.countsBytes, decision.CountsBytes);
    EXPECT_EQ(c.logLine, decision.LogLine);
}

// The name generator uses each case's name, so names must be unique and valid identifiers. In
// OnlyAToZAreFolded, the subject and the including text differ only in bytes outside A to Z, and
// the match fails.
INSTANTIATE_TEST_SUITE_P(
    Receive, DecisionTable,
    testing::Values(
        DecisionCase{"CollectDeleteRetrievesAndDeletes", 0, "Hello", 100, kAll, false, false, raRetrieveDelete, 0, true,
                     true, ""},
        DecisionCase{"CopyLeaveRetrievesOnly", 1, "Hello", 100, kAll, false, false, raRetrieveLeave, 1, true, true, ""},
        DecisionCase{"DeleteModeDeletesUnread", 2, "Spam", 100, kAll, false, false, raDelete, 2, true, false,
                     "\"Spam\" unconsidered; eMail deleted at Server"},
        DecisionCase{"NeutralLeavesIt", 3, "Later", 100, kAll, false, false, raLeave, 3, true, false,
                     "\"Later\"; eMail not considered (neutral)"},
        DecisionCase{"BlockedSenderIsDeleted", 4, "Ad", 100, kAll, false, false, raDelete, 4, true, false,
                     "\"Ad\"; eMail deleted at Server, or moved to quarantine"},
        DecisionCase{"IncludingTextMatchesWithoutCase", 1, "Invoice 12", 100, Boxes(1, "invoice", 0, ""), false, false,
                     raRetrieveLeave, 1, true, true, ""},
        DecisionCase{"ExcludingTextStopsIt", 1, "Invoice 12", 100, Boxes(1, "invoice", 1, "INV"), false, false,
                     raLeave, 1, false, false,
                     "\"Invoice 12\" unconsidered; complies not with the In- or Ex-cluding requirements"},
        DecisionCase{"OnlyAToZAreFolded", 1, "\xC3\xA4pfel", 100, Boxes(1, "\xC3\x84PFEL", 0, ""), false, false, raLeave,
                     1, false, false,
                     "\"\xC3\xA4pfel\" unconsidered; complies not with the In- or Ex-cluding requirements"},
        DecisionCase{"EmptyIncludingTextLetsNothingPass", 0, "Hello", 100, Boxes(-1, "", 0, ""), false, false,
                     raLeave, 0, false, false,
                     "\"Hello\" unconsidered; complies not with the In- or Ex-cluding requirements"},
        DecisionCase{"EmptyExcludingTextExcludesNothing", 0, "Hello", 100, Boxes(0, "", -1, ""), false, false,
                     raRetrieveDelete, 0, true, true, ""},
        DecisionCase{"TypedIncludingTextCounts", 1, "Weekly report", 100, Boxes(-1, "REPORT", 0, ""), false, false,
                     raRetrieveLeave, 1, true, true, ""},
        DecisionCase{"LargeAnsweredNoTurnsNeutral", 1, "Big", 30000, kAll, false, true, raLeave, 3, true, false,
                     "\"Big\" unconsidered; exceeds the max size requirements"},
        DecisionCase{"LargeAnsweredYesIsRetrieved", 0, "Big", 30000, kAll, true, true, raRetrieveDelete, 0, true, true,
                     ""},
        DecisionCase{"ExactlyTheLimitAsksNothing", 1, "Edge", 25000, kAll, false, false, raRetrieveLeave, 1, true,
                     true, ""},
        DecisionCase{"LargeButNotComplyingAsksNothing", 1, "Big", 30000, Boxes(1, "x", 0, ""), true, false, raLeave, 1,
                     false, false, "\"Big\" unconsidered; complies not with the In- or Ex-cluding requirements"},
        DecisionCase{"LargeDeleteModeAsksNothing", 2, "Big", 30000, kAll, true, false, raDelete, 2, true, false,
                     "\"Big\" unconsidered; eMail deleted at Server"},
        DecisionCase{"UnknownModeTouchesNothing", 9, "Odd", 100, kAll, true, false, raLeave, 9, true, false, ""}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// Entries must match the whole address, ignoring case. "ads@" is no prefix match, and an empty
// entry does not block an empty sender. InitialMode gives rmBlocked for a blocked sender and
// otherwise returns the mode it was given.
TEST(ReceiveRules, BlockedSendersMatchWholeEntriesWithoutCase)
{
    const std::vector<std::string> blocked = {"Spam@Example.org", "", "ads@"};
    EXPECT_TRUE(IsBlockedSender("spam@example.ORG", blocked));
    EXPECT_FALSE(IsBlockedSender("ads@example.org", blocked));
    EXPECT_FALSE(IsBlockedSender("", blocked));
    EXPECT_EQ(rmBlocked, InitialMode(1, "SPAM@example.org", blocked));
    EXPECT_EQ(0, InitialMode(0, "friend@example.org", blocked));
}

TEST(ReceiveRules, SizeQuestionNamesSubjectAndSize)
{
    // FormatGrouped(30000, 2, ",", ".") yields "30,000.00", two decimals with a comma between
    // thousands.
    EXPECT_EQ("Shall \"Big\" with size of 30,000.00 bytes be considered?",
              SizeQuestionText("Big", FormatGrouped(30000, 2, ",", ".")));
}

struct SizeCase {
    const char* name;
    long long size;
    std::string group;
    std::string point;
    std::string text;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class SizeColumn : public testing::TestWithParam<SizeCase> {};

// The column text is right-aligned to eight characters and never cut. "     512" pads with five
// spaces, while "1.234.567" is nine characters and gets none. The two-byte separator counts as one
// character: two spaces, "25", the separator and "000" make eight. Reading back with the case's
// decimal point must give the exact size.
TEST_P(SizeColumn, IsWrittenGroupedAndReadBackExactly)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(c.text, SizeColumnText(c.size, c.group));
    EXPECT_EQ(c.size, ReadSizeColumn(c.text, c.point));
}

INSTANTIATE_TEST_SUITE_P(
    Receive, SizeColumn,
    testing::Values(SizeCase{"Small", 512, ",", ".", "     512"},
                    SizeCase{"Zero", 0, ",", ".", "       0"},
                    SizeCase{"EnglishThousands", 30000, ",", ".", "  30,000"},
                    SizeCase{"GermanThousands", 1234567, ".", ",", "1.234.567"},
                    SizeCase{"NoBreakSpaceGroups", 25000, "\xC2\xA0", ",", "  25\xC2\xA0" "000"},
                    SizeCase{"LargerThanTheColumn", 123456789012LL, ",", ".", "123,456,789,012"}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Empty text, a fraction, a doubled sign and a number too large for the result all read as 0. Text
// after a valid number is ignored, so "-12 bytes" reads as -12.
TEST(ReceiveRules, UnreadableSizeTextIsZero)
{
    EXPECT_EQ(0, ReadSizeColumn("", "."));
    EXPECT_EQ(0, ReadSizeColumn("1.5", "."));
    EXPECT_EQ(0, ReadSizeColumn("--3", "."));
    EXPECT_EQ(0, ReadSizeColumn("99999999999999999999999", "."));
    EXPECT_EQ(-12, ReadSizeColumn("-12 bytes", "."));
}

// The sign stays outside the grouping: -1234 becomes "-1,234.00".
TEST(ReceiveRules, NegativeNumbersKeepTheirGroups)
{
    EXPECT_EQ("-1,234.00", FormatGrouped(-1234, 2, ",", "."));
}

}  // namespace
