// "Add to address book": the sender or first recipient into the book, the text format from the
// body, "Address still excists", and blocking the sender where the receive workflow reads it.
#include "AddressBookFixture.h"
#include "addressbook/AdAdRules.h"
#include "platform/RegistrySettings.h"
#include "postoffice/ReceiveRules.h"

namespace {

using Strings = std::vector<std::string>;

class AdAdRulesTest : public AddressBookFixture {
protected:
    TAdAdrRules Rules(std::string senderName = "Anna Berg")
    {
        return TAdAdrRules(*table, dialogs, state, {"anna@example.com", "me@example.org", senderName, ""});
    }
    TAppState state;
};

// Index is the expected preselection: -1 for an empty body, and 0, 1 and 2 in the order
// ttPlainText, ttRichText, ttHtml.
struct FormatCase {
    const char* Name;
    std::string Body;
    int Index;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.Name;
}

class PreselectTest : public testing::TestWithParam<FormatCase> {};

TEST_P(PreselectTest, TheBodyStartTellsTheFormat)
{
    EXPECT_EQ(GetParam().Index, PreselectedTextFormat(GetParam().Body));
}

// "{\RTF1" still counts as rich text, so case is ignored. In HtmlAfter255 the tag begins at
// position 300, past the first 255 characters, so the body is plain (0).
INSTANTIATE_TEST_SUITE_P(
    Bodies, PreselectTest,
    testing::Values(FormatCase{"Empty", "", -1}, FormatCase{"Plain", "Hello\r\n", 0},
                    FormatCase{"Rtf", "{\\RTF1\\ansi hello}", 1}, FormatCase{"Html", "<!DOCTYPE x>\r\n<html>", 2},
                    FormatCase{"HtmlAfter255", std::string(300, ' ') + "<HTML>", 0}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.Name; });

TEST_F(AdAdRulesTest, TheSenderGoesInWithRemarksTypeAndFormatOnce)
{
    TAdAdrRules rules = Rules();
    EXPECT_TRUE(rules.InsertAddress(true, "met at the fair", "Friend", "HTM-Text"));
    EXPECT_EQ((std::vector<TAddressRecord>{{"anna@example.com", "Anna Berg", "met at the fair", "Friend", "HTM-Text"}}),
              All());
    // Inserting the same sender again still returns true. It shows "Address still excists"
    // instead, and the row count stays 1.
    EXPECT_TRUE(rules.InsertAddress(true, "again", "Work", "TXT-Text"));
    EXPECT_EQ(Strings{"Address still excists"}, dialogs.Texts("ShowMessage"));
    EXPECT_EQ(1, table->Count({aoKey, ""}));
}

TEST_F(AdAdRulesTest, ARecipientWithoutNameIsNamedByItsAddressAndLongTextsAreCut)
{
    TAdAdrRules rules = Rules();
    // false picks the recipient, who has no name, so the address becomes the name. The 50 remarks
    // characters are cut to 40, an empty type becomes "Undefiniert" and an empty format becomes
    // "TXT-Text".
    EXPECT_TRUE(rules.InsertAddress(false, std::string(50, 'r'), "", ""));
    const TAddressRecord record = All().at(0);
    EXPECT_EQ("me@example.org", record.Name);
    EXPECT_EQ(40u, record.Remarks.size());
    EXPECT_EQ("Undefiniert", record.Type);
    EXPECT_EQ("TXT-Text", record.TextTyp);
    // A 60-character sender name is cut to 35 characters.
    TAdAdrRules longName = Rules(std::string(60, 'n'));
    EXPECT_TRUE(longName.InsertAddress(true, "", "Friend", ""));
    EXPECT_TRUE(table->Exists("anna@example.com", std::string(35, 'n')));
}

TEST_F(AdAdRulesTest, AnAddressTooLongForTheTableIsReportedAndTheDialogStays)
{
    // 40 letters plus "@example.com" make 52 characters, over the 35 the address field holds.
    // InsertAddress returns false after one MessageDlg, and nothing is stored.
    TAdAdrRules rules(*table, dialogs, state, {std::string(40, 'a') + "@example.com", "", "", ""});
    EXPECT_FALSE(rules.InsertAddress(true, "", "Friend", ""));
    EXPECT_EQ(1u, dialogs.Texts("MessageDlg").size());
    EXPECT_EQ(0, table->Count({aoKey, ""}));
}

TEST_F(AdAdRulesTest, RtfWarns)
{
    TAdAdrRules rules = Rules();
    // Choosing HTML shows nothing. Only RTF shows a warning.
    rules.TextFormatChosen("HTM-Text");
    EXPECT_TRUE(dialogs.Calls().empty());
    rules.TextFormatChosen("RTF-Text");
    EXPECT_EQ(Strings{"Only chose \"RTF-Text\" if you are shure,\rthat your counterpart can read this format"},
              dialogs.Texts("MessageDlg"));
}

TEST_F(AdAdRulesTest, BlockingTwiceKeepsTheSenderOnceAndTheReceiveRuleSeesIt)
{
    TAdAdrRules rules = Rules();
    // Answering No leaves BlockURL empty. The two later Yes answers, the second for the same
    // address in upper case, leave a single lower-case entry in both the state and the stored
    // registry list.
    dialogs.Answer(mrNo);
    rules.BlockSender();
    EXPECT_TRUE(state.BlockURL.empty());
    EXPECT_EQ("Address [anna@example.com]\rnever download, delete immediatly?", dialogs.Texts("MessageDlg").at(0));
    dialogs.Answer(mrYes);
    rules.BlockSender();
    TAdAdrRules upper(*table, dialogs, state, {"ANNA@example.com", "", "", ""});
    dialogs.Answer(mrYes);
    upper.BlockSender();
    EXPECT_EQ(Strings{"anna@example.com"}, state.BlockURL);
    Strings stored;
    ReadRegistryList(BriskoRegistryKey, BlockedSendersSection, false, stored);
    EXPECT_EQ(Strings{"anna@example.com"}, stored);
    // The receive rules read that stored list and put the blocked sender into rmBlocked mode.
    EXPECT_EQ(rmBlocked, InitialMode(0, "anna@example.com", stored));
}

}  // namespace
