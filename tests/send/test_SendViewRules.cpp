// The outgoing view's rules without widgets: the address entries typed or handed over, the
// address list commands, which commands the lists enable, the open modes, and where a link
// clicked in the body goes.
#include <gtest/gtest.h>

#include "mime/msExceptions.h"
#include "send/AddressEntry.h"
#include "send/SendAddressRules.h"
#include "send/SendViewRules.h"
#include "session/AppState.h"

namespace {

// Builds a gtest parameter name from a case label by turning every character that is not a letter
// or digit into an underscore, since gtest allows only those in names; for example "Mode-1"
// becomes "Mode_1". The cast to unsigned char keeps std::isalnum defined for bytes above 127.
std::string Name(const char* text)
{
    std::string name;
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Address entry --------------------------------------------------------------------------

struct TypedCase {
    const char* name;
    // Text as the user typed it in the address dialog.
    std::string answer;
    // Value the dialog opened with; an answer equal to it counts as unchanged.
    std::string start;
    // Expected stored entry in "address,name" form, or nullopt when nothing is to be taken.
    std::optional<std::string> entry;
    // Expected warning text, empty when the answer raises no doubt.
    std::string doubt;
    // True when TypedAddressEntry must throw EMessageError instead of returning.
    bool refused;
};

// Makes gtest print only the case label in failure output instead of the struct's raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedAddressTest : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedAddressTest, Entry)
{
    const TypedCase& c = GetParam();
    // Refused answers are checked first because they throw, so there is no returned entry to
    // compare; both refused cases carry a line break, CR LF or a bare LF.
    if (c.refused) {
        EXPECT_THROW(TypedAddressEntry(c.answer, c.start), EMessageError);
        return;
    }
    const std::optional<TTypedEntry> typed = TypedAddressEntry(c.answer, c.start);
    // ASSERT ends the test when presence differs, so the dereference of c.entry below runs only
    // when both sides hold a value.
    ASSERT_EQ(typed.has_value(), c.entry.has_value());
    if (!typed)
        return;
    EXPECT_EQ(typed->Entry, *c.entry);
    EXPECT_EQ(typed->Warning, c.doubt);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TypedAddressTest,
    testing::Values(
        TypedCase{"AddressAndName", "ann@example.org, Ann Smith", "", "ann@example.org,Ann Smith", "", false},
        TypedCase{"AddressOnly", "ann@example.org", "", "ann@example.org,", "", false},
        TypedCase{"BlanksTrimmed", "  ann@example.org ,  Ann  ", "", "ann@example.org,Ann", "", false},
        TypedCase{"NeitherAtNorDotIsDoubtedButTaken", "localuser", "", "localuser,",
                  "Is eMail URL [ localuser ] correcr so?", false},
        TypedCase{"NoDotIsDoubted", "ann@localhost", "", "ann@localhost,", "Is eMail URL [ ann@localhost ] correcr so?",
                  false},
        TypedCase{"NoAtIsDoubted", "ann.example.org", "", "ann.example.org,",
                  "Is eMail URL [ ann.example.org ] correcr so?", false},
        TypedCase{"EmptyAnswerTakesNothing", "", "", std::nullopt, "", false},
        TypedCase{"UnchangedAnswerTakesNothing", "ann@example.org,Ann", "ann@example.org,Ann", std::nullopt, "", false},
        TypedCase{"NoAddressTakesNothing", ", Ann", "", std::nullopt, "", false},
        TypedCase{"LineBreakRefused", "ann@example.org\r\nBcc: eve@evil.example", "", std::nullopt, "", true},
        TypedCase{"BareLineFeedRefused", "ann@example.org,Ann\nX", "", std::nullopt, "", true}),
    [](const testing::TestParamInfo<TypedCase>& info) { return Name(info.param.name); });

TEST(AddressEntries, FormsOfTypedBookAndLoadedEntries)
{
    // Typed entries join address and name with a bare comma, while address book entries put a
    // space after it.
    EXPECT_EQ(AddressEntryText("a@x.org", "Ann"), "a@x.org,Ann");
    EXPECT_EQ(BookToAddressEntry("a@x.org", "Ann"), "a@x.org, Ann");
    EXPECT_EQ(AddressDialogTitle(alTo), "Edit \"To\" address list");
    EXPECT_EQ(AddressDialogTitle(alCc), "Edit \"Cc\" address list");
    EXPECT_EQ(AddressDialogTitle(alBcc), "Edit \"Bcc\" address list");
    EXPECT_EQ(AddressDialogPrompt().rfind("Format: \"", 0), 0u);
}

TEST(AddressEntries, AddKeepsOneOfEachTextAndSelectsTheLast)
{
    TAddressList list;
    AddAddressEntry(list, "a@x.org,");
    AddAddressEntry(list, "b@x.org,");
    list.Selected = 0;
    AddAddressEntry(list, "a@x.org,");
    EXPECT_EQ(list.Entries, (std::vector<std::string>{"a@x.org,", "b@x.org,"}));
    EXPECT_EQ(list.Selected, 1);
}

TEST(AddressEntries, ChangeReplacesTheSelectedOrTheFirstInPlace)
{
    // TAddressList is built as entries plus the selected index; -1 means nothing is selected.
    TAddressList list{{"a@x.org,", "b@x.org,", "c@x.org,"}, 1};
    EXPECT_EQ(ChangeStartValue(list), "b@x.org,");
    ChangeAddressEntry(list, "B@x.org,Bob");
    EXPECT_EQ(list.Entries, (std::vector<std::string>{"a@x.org,", "B@x.org,Bob", "c@x.org,"}));
    EXPECT_EQ(list.Selected, 1);

    // With no selection, the change dialog starts from the first entry, replaces it and selects
    // index 0.
    list.Selected = -1;
    EXPECT_EQ(ChangeStartValue(list), "a@x.org,");
    ChangeAddressEntry(list, "A@x.org,");
    EXPECT_EQ(list.Entries.front(), "A@x.org,");
    EXPECT_EQ(list.Selected, 0);

    // On an empty list, the change dialog starts empty and the answer is appended as the only
    // entry.
    TAddressList empty;
    EXPECT_EQ(ChangeStartValue(empty), "");
    ChangeAddressEntry(empty, "n@x.org,");
    EXPECT_EQ(empty.Entries, std::vector<std::string>{"n@x.org,"});
}

TEST(AddressEntries, RemoveAsksPerListAndSelectsTheFirst)
{
    // The To question has no trailing question mark while Cc and Bcc do; the test pins that
    // difference.
    EXPECT_EQ(RemoveAddressQuestion(alTo, "a@x.org,Ann"), "Delete address [a@x.org,Ann]");
    EXPECT_EQ(RemoveAddressQuestion(alCc, "a@x.org,Ann"), "Delete address [a@x.org,Ann]?");
    EXPECT_EQ(RemoveAddressQuestion(alBcc, "a@x.org,Ann"), "Delete address [a@x.org,Ann]?");

    // Removing the selected last entry at index 2 resets the selection to 0. Emptying the list
    // sets it to -1, and a further remove on the empty list leaves -1 without failing.
    TAddressList list{{"a@x.org,", "b@x.org,", "c@x.org,"}, 2};
    RemoveAddressEntry(list);
    EXPECT_EQ(list.Entries, (std::vector<std::string>{"a@x.org,", "b@x.org,"}));
    EXPECT_EQ(list.Selected, 0);
    RemoveAddressEntry(list);
    RemoveAddressEntry(list);
    EXPECT_TRUE(list.Entries.empty());
    EXPECT_EQ(list.Selected, -1);
    RemoveAddressEntry(list);
    EXPECT_EQ(list.Selected, -1);
}

TEST(AddressEntries, AListFileIsAppendedWithTheFirstEntrySelected)
{
    // Appended entries follow the existing ones, and the selection is set to index 0.
    TAddressList list{{"a@x.org,"}, 0};
    AppendAddressEntries(list, {"b@x.org,Bob", "c@x.org,"});
    EXPECT_EQ(list.Entries, (std::vector<std::string>{"a@x.org,", "b@x.org,Bob", "c@x.org,"}));
    EXPECT_EQ(list.Selected, 0);
}

// Enabling -------------------------------------------------------------------------------

struct EnablingCase {
    const char* name;
    // By the cases below, the six counts are queued rows, selected queued rows, attachments, then
    // To, Cc and Bcc entries.
    TSendViewCounts counts;
    bool panel, sendAll, deleteQueued, sendSelected, reload, removeAttachment;
    bool toChange, ccChange, bccChange;
};

void PrintTo(const EnablingCase& c, std::ostream* os) { *os << c.name; }

class EnablingTest : public testing::TestWithParam<EnablingCase> {};

TEST_P(EnablingTest, Commands)
{
    const EnablingCase& c = GetParam();
    const TSendViewEnabling e = SendViewEnabling(c.counts);
    EXPECT_EQ(e.BottomPanel, c.panel);
    EXPECT_EQ(e.SendAll, c.sendAll);
    EXPECT_EQ(e.DeleteQueued, c.deleteQueued);
    EXPECT_EQ(e.SendSelected, c.sendSelected);
    EXPECT_EQ(e.Reload, c.reload);
    EXPECT_EQ(e.RemoveAttachment, c.removeAttachment);
    // Change and remove share one expected flag per list, so both commands are enabled together.
    // Index 0, 1 and 2 are To, Cc and Bcc.
    const bool change[3] = {c.toChange, c.ccChange, c.bccChange};
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(e.ChangeAddress[kind], change[kind]) << kind;
        EXPECT_EQ(e.RemoveAddress[kind], change[kind]) << kind;
    }
}

// The bottom panel shows when the queue or the attachments are non-empty, but not for address
// entries alone. Send selected and reload need exactly one selected row, so {3, 2, ...} disables
// them while send all and delete stay on.
INSTANTIATE_TEST_SUITE_P(
    Counts, EnablingTest,
    testing::Values(
        EnablingCase{"EmptyForm", {}, false, false, false, false, false, false, false, false, false},
        EnablingCase{"QueueWithoutSelection", {3, 0, 0, 0, 0, 0}, true, true, true, false, false, false, false, false,
                     false},
        EnablingCase{"OneQueuedRowSelected", {3, 1, 0, 0, 0, 0}, true, true, true, true, true, false, false, false,
                     false},
        EnablingCase{"TwoQueuedRowsSelected", {3, 2, 0, 0, 0, 0}, true, true, true, false, false, false, false, false,
                     false},
        EnablingCase{"AttachmentsShowThePanelWithAnEmptyQueue", {0, 0, 1, 0, 0, 0}, true, false, false, false, false,
                     true, false, false, false},
        EnablingCase{"AddressListsEnableTheirOwnCommands", {0, 0, 0, 2, 0, 1}, false, false, false, false, false,
                     false, true, false, true}),
    [](const testing::TestParamInfo<EnablingCase>& info) { return Name(info.param.name); });

TEST(AttachmentList, LargeIconsUpToTwoRowsThenAList)
{
    // An argument of 2 still gives large icons; 3 switches to a list.
    EXPECT_FALSE(AttachmentsAsList(0));
    EXPECT_FALSE(AttachmentsAsList(2));
    EXPECT_TRUE(AttachmentsAsList(3));
}

// Open modes -----------------------------------------------------------------------------

struct ModeCase {
    int openMode;
    // Expected result of ShowWork for the mode.
    TShowWork show;
    // Expected result of PostedWork when its flag is false.
    TPostedWork posted;
    // Expected result of HideWork for the mode.
    THideWork hide;
};

class OpenModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(OpenModeTest, ShowPostAndHide)
{
    const ModeCase& c = GetParam();
    EXPECT_EQ(ShowWork(c.openMode), c.show);
    // With the flag true, PostedWork gives pwNothing for every mode in the table.
    EXPECT_EQ(PostedWork(c.openMode, false), c.posted);
    EXPECT_EQ(PostedWork(c.openMode, true), pwNothing);
    EXPECT_EQ(HideWork(c.openMode), c.hide);
}

// omNone posts a clear and clears the message on hide. omShowFile, omTransList and omGetList only
// reset the open mode. omLoadToSend and omNewToAddress post their own work. omHandOverText takes
// text from the editor on show and hands it back on hide.
INSTANTIATE_TEST_SUITE_P(Modes, OpenModeTest,
                         testing::Values(ModeCase{omNone, swPost, pwClear, hwClearMessage},
                                         ModeCase{omShowFile, swResetOpenMode, pwNothing, hwNothing},
                                         ModeCase{omLoadToSend, swPost, pwLoadFile, hwNothing},
                                         ModeCase{omTransList, swResetOpenMode, pwNothing, hwNothing},
                                         ModeCase{omNewToAddress, swPost, pwNewToAddress, hwNothing},
                                         ModeCase{omHandOverText, swTakeFromEditor, pwNothing, hwHandToEditor},
                                         ModeCase{omGetList, swResetOpenMode, pwNothing, hwNothing}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             // ModeCase has no label, so the name comes from the mode's integer
                             // value; "Mode" plus digits is already a valid name.
                             return "Mode" + std::to_string(info.param.openMode);
                         });

// Links ----------------------------------------------------------------------------------

struct LinkCase {
    const char* name;
    // Link text as clicked in the body.
    std::string text;
    // Expected MailTo flag of the result.
    bool mailTo;
    // Expected URL of the result.
    std::string url;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class BodyLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(BodyLinkTest, Target)
{
    const LinkCase& c = GetParam();
    const TBodyLink link = BodyLinkTarget(c.text);
    EXPECT_EQ(link.MailTo, c.mailTo);
    EXPECT_EQ(link.Url, c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, BodyLinkTest,
    testing::Values(LinkCase{"BareAddress", "ann@example.org", true, "mailto:ann@example.org"},
                     LinkCase{"MailtoKept", "mailto:ann@example.org?subject=Hi", true, "mailto:ann@example.org?subject=Hi"},
                     LinkCase{"MailtoAnyCase", "MAILTO:ann@example.org", true, "MAILTO:ann@example.org"},
                     LinkCase{"HttpsAnyCase", "HtTpS://www.example.org/a", false, "https://www.example.org/a"},
                     LinkCase{"Http", "http://www.example.org/", false, "http://www.example.org/"},
                     LinkCase{"Ftp", "ftp://ftp.example.org/pub", false, "ftp://ftp.example.org/pub"},
                     LinkCase{"File", "file:///tmp/notes.txt", false, "file:///tmp/notes.txt"},
                     LinkCase{"News", "news://news.example.org/comp.lang", false, "news:news.example.org/comp.lang"},
                     LinkCase{"OtherSchemeAsHttp", "gopher://gopher.example.org", false, "http://gopher.example.org"},
                     LinkCase{"NoSchemeNoSlashesWhole", "www.example.org/x", false, "http://www.example.org/x"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return Name(info.param.name); });

}  // namespace
