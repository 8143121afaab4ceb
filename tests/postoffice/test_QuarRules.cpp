// The quarantine's rules without the dialog: what it shows of a held message, the letter to
// the sender and how it is sent (also after a POP3 login), the ends of the dialog, saving and
// reloading, and what the display view and the main window do with the result.
#include "postoffice/QuarRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../TimeZone.h"
#include "../net/FakeServer.h"
#include "../platform/TestHome.h"
#include "PostofficeFiles.h"
#include "postoffice/MailFileNames.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// A held message with two To receivers, one Cc, a Date at +0100 and a base64 attachment named
// setup.exe, which the letter has to name but never carry.
const char* const SuspiciousMail =
    "From: \"Mallory Sender\" <mallory@example.org>\r\n"
    "To: \"Alice A\" <alice@example.com>, \"Bob B\" <bob@example.com>\r\n"
    "Cc: \"Carol C\" <carol@example.com>\r\n"
    "Subject: Invoice\r\n"
    "Date: Mon, 5 Feb 2001 10:12:00 +0100\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\r\n"
    "\r\n"
    "--XX\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Please open the attachment.\r\n"
    "--XX\r\n"
    "Content-Type: application/octet-stream; name=\"setup.exe\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"setup.exe\"\r\n"
    "\r\n"
    "TVqQAAMAAAAEAAAA//8AALgAAAA=\r\n"
    "--XX--\r\n";

// A message with one receiver, no Date and no attachment, for the empty brackets of the letter.
const char* const PlainMail =
    "From: Eve <eve@example.org>\r\n"
    "To: Alice A <alice@example.com>\r\n"
    "Subject: Hello\r\n"
    "\r\n"
    "Just text.\r\n";

// The expected first letter line: the subject, the sender's address and name, the raw Date header
// text, and each attachment name followed by "; ".
const std::string Letter1 =
    "Please confirm by return mail, that the eMail with subject \"Invoice\", sent from your address "
    "[mallory@example.org, Mallory Sender] on [Mon, 5 Feb 2001 10:12:00 +0100], with attachment(s) "
    "[setup.exe; ] is submitted from you and that the attachment(s) are tested and without any virus.";
// Each To receiver as address and bracketed name, joined by "; ", with a space at the start and ";
// " at the end.
const std::string TwoReceivers = " alice@example.com - [ Alice A ]; bob@example.com - [ Bob B ]; ";

class QuarRulesTest : public testing::Test {
protected:
    // The held message was written at +0100, which Berlin's clock shows as written in February.
    TTimeZoneGuard zone_{"Europe/Berlin"};

    // Writes the held message and gives the client its own address, name, SMTP server and a
    // timeout of 10, which the send test reads back from the SMTP client.
    void SetUp() override
    {
        fs::create_directories(postoffice_);
        fs::create_directories(outside_);
        WriteFile(held_, SuspiciousMail);
        state_.Client.MailAddress = "alice@example.com";
        state_.Client.MailName = "Alice A";
        state_.Client.SMTPServer = "127.0.0.1";
        state_.Client.Timeout = 10;
    }

    // Each call replaces rules_, so the previous TQuarRules is destroyed and a reference from an
    // earlier call must not be used; loop cases rely on a fresh object each time.
    TQuarRules& Rules(const std::string& heldFile)
    {
        rules_ = std::make_unique<TQuarRules>(state_, dialogs_, pop_, heldFile);
        return *rules_;
    }

    TestHome test_{"quar-rules"};
    ScopedEnv home_{"HOME", (test_.Folder() / "home").string()};
    // TMPDIR points into the test home, so temporary files made through it stay inside the test
    // folder.
    ScopedEnv tmp_{"TMPDIR", (test_.Folder() / "home").string()};
    fs::path postoffice_ = test_.Folder() / "home/eMails/Postoffice";
    // A folder outside the Postoffice, for saving, reloading and moving held files.
    fs::path outside_ = test_.Folder() / "medium";
    fs::path held_ = postoffice_ / "E1000.EML";
    TAppState state_;
    TScriptedDialogs dialogs_;
    // The main window's POP3 client, handed to the rules; the tests check that it ends
    // disconnected after every send.
    TmsPOPClient pop_;
    std::unique_ptr<TQuarRules> rules_;
};

// The script of a server that takes one message from `from` to `to`.
void AcceptOneMessage(nettest::FakeServer& server, const std::string& from, const std::string& to)
{
    // Greeting, then any HELO or EHLO line, answered with 250.
    server.Send("220 fake\r\n").ExpectAnyLine().Send("250 fine\r\n");
    server.Expect("MAIL FROM:<" + from + ">").Send("250 ok\r\n");
    server.Expect("RCPT TO:<" + to + ">").Send("250 ok\r\n");
    // ReceiveUntil keeps the message text including its ".\r\n" terminator, which the tests cut
    // off before parsing.
    server.Expect("DATA").Send("354 go\r\n").ReceiveUntil("\r\n.\r\n").Send("250 queued\r\n");
    server.Expect("QUIT").Send("221 bye\r\n");
}

}  // namespace

TEST(QuarDateText, ShowsDayAndMonthNamesOrTheOpeningDate)
{
    // The opening time is used only when a value cannot be shown as a date.
    const TDateTime now = EncodeDateTime(2026, 12, 13, 4, 41, 0);
    struct Case {
        const char* Name;
        TDateTime Value;
        const char* Text;
    } const cases[] = {
        {"a date", EncodeDateTime(2001, 2, 5, 10, 12, 0), "Monday 5 February 2001 10:12"},
        {"just before midnight", EncodeDateTime(1999, 12, 31, 23, 59, 59), "Friday 31 December 1999 23:59"},
        {"day zero", 0, "Saturday 30 December 1899 00:00"},
        {"beyond year 9999", 3e6, "Openingdate: Sunday 13 December 2026 04:41"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "Openingdate: Sunday 13 December 2026 04:41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(QuarDateText(c.Value, now), c.Text);
    }
}

TEST_F(QuarRulesTest, TheDisplayShowsEveryReceiverAndTheLetterThanksInTheirName)
{
    TQuarRules& rules = Rules(held_.string());
    // Activate reads the held file and fills the display; nothing is shown before it.
    rules.Activate();
    const TQuarDisplay& d = rules.Display();

    // The caption combines the decoded subject and the bare file name.
    EXPECT_EQ(d.Caption, "eMail Quarantine - Subject: Invoice / File: E1000.EML");
    EXPECT_THAT(d.LabelTop, testing::StartsWith("The eMail, filed as \"E1000.EML\", is actual deleted"));
    EXPECT_EQ(d.EditTo, TwoReceivers);
    EXPECT_EQ(d.FromAddress, "mallory@example.org");
    EXPECT_EQ(d.FromName, "Mallory Sender");
    EXPECT_THAT(d.CC, ElementsAre("carol@example.com, Carol C"));
    EXPECT_THAT(d.BCC, IsEmpty());
    EXPECT_THAT(d.Attach, ElementsAre("setup.exe"));
    // The last header line is the Date rewritten by QuarDateText; in Berlin's February zone the
    // +0100 time stays 10:12.
    EXPECT_EQ(d.Header.back(), "Date: Monday 5 February 2001 10:12");
    EXPECT_THAT(d.Header.front(), HasSubstr("mallory@example.org"));
    EXPECT_THAT(d.Body, ElementsAre("Please open the attachment."));
    // The letter has three lines: the question, a single space line, and the thanks in the
    // receivers' names.
    EXPECT_THAT(d.Letter, ElementsAre(Letter1, " ", "Thanks and Regards: " + TwoReceivers));
    // Building the display opens no dialog.
    EXPECT_THAT(dialogs_.Calls(), IsEmpty());
}

TEST_F(QuarRulesTest, WithoutAttachmentsOrDateTheLetterHasEmptyBracketsAndTheFileDateIsShown)
{
    const fs::path plain = postoffice_ / "E1001.EML";
    WriteFile(plain, PlainMail);
    // The file date is set 400 days back, so the shown date can be told apart from the opening
    // time.
    fs::last_write_time(plain, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    TQuarRules& rules = Rules(plain.string());
    rules.Activate();
    const TQuarDisplay& d = rules.Display();

    EXPECT_EQ(d.EditTo, " alice@example.com - [ Alice A ]");
    EXPECT_THAT(d.Letter[0], HasSubstr("on [], with attachment(s) [] is submitted"));
    // With now set to 0, this line matches only if the file date itself is in range and used.
    EXPECT_EQ(d.Header.back(), "Date: " + QuarDateText(MailFileDate(plain.string()), 0));
    EXPECT_THAT(d.Header.back(), Not(HasSubstr("Openingdate")));
}

TEST_F(QuarRulesTest, WithoutAHeldFileTheDisplayStaysEmpty)
{
    // An empty file name and a missing file both leave the plain caption, no letter and no
    // attachments.
    for (const std::string& file : {std::string(), (postoffice_ / "E404.EML").string()}) {
        SCOPED_TRACE(file);
        TQuarRules& rules = Rules(file);
        rules.Activate();
        EXPECT_EQ(rules.Display().Caption, "eMail Quarantine");
        EXPECT_THAT(rules.Display().Letter, IsEmpty());
        EXPECT_EQ(rules.MessageQar.Attachments().Count(), 0u);
    }
    EXPECT_THAT(dialogs_.Calls(), IsEmpty());
}

TEST_F(QuarRulesTest, DestroyNeedsAConfirmationKeepDoesNot)
{
    // Each case holds the button, the queued answer, whether the dialog may close afterwards, and
    // how many questions are asked.
    struct Case {
        const char* Name;
        bool Destroy;
        int Answer;
        bool Closes;
        std::size_t Questions;
    } const cases[] = {
        {"destroy, Yes", true, mrYes, true, 1},
        {"destroy, No", true, mrNo, false, 1},
        {"keep", false, mrYes, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs_.Clear();
        TQuarRules& rules = Rules(held_.string());
        rules.Activate();
        // Only Destroy asks, so an answer is queued only for it.
        if (c.Destroy)
            dialogs_.Answer(c.Answer);
        // Destroy returns qrDestroy even after a No; CanClose is what tells the two answers apart.
        EXPECT_EQ(c.Destroy ? rules.Destroy() : rules.Keep(), c.Destroy ? qrDestroy : qrKeep);
        EXPECT_EQ(rules.CanClose(), c.Closes);
        ASSERT_EQ(dialogs_.Texts("MessageDlg").size(), c.Questions);
        if (c.Questions) {
            EXPECT_EQ(dialogs_.Texts("MessageDlg")[0], "Delete unrecoverable from memory and hard disk?");
        }
        // After a No the dialog is active again: a later close needs no answer.
        EXPECT_FALSE(rules.DestroyFlag());
        // Once asked, a second CanClose needs no new answer: the question count stays the same.
        EXPECT_TRUE(rules.CanClose());
        EXPECT_EQ(dialogs_.Texts("MessageDlg").size(), c.Questions);
    }
    // Neither button deletes the held file; that is left to whoever receives the result.
    EXPECT_TRUE(fs::exists(held_));
}

TEST_F(QuarRulesTest, TheLetterGoesToTheSenderOverTheDialogsOwnClient)
{
    nettest::FakeServer smtp;
    // The letter goes from the client's own address to the held message's sender.
    AcceptOneMessage(smtp, "alice@example.com", "mallory@example.org");
    smtp.Start();
    state_.Client.SMTPPort = smtp.Port();
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();
    std::vector<bool> busy;
    // OnBusy is set after Activate and before the send, so it sees just the send's on and off.
    rules.OnBusy = [&busy](bool on) { busy.push_back(on); };

    EXPECT_TRUE(rules.SendMail());
    ASSERT_TRUE(smtp.Wait());
    EXPECT_THAT(smtp.Errors(), IsEmpty());
    ASSERT_EQ(smtp.Received().size(), 1u);
    const std::string text = smtp.Received()[0];
    // The attachment's base64 text must not appear in what the server received.
    EXPECT_THAT(text, Not(HasSubstr("TVqQ")));
    TmsMessage sent;
    // Cutting 3 bytes removes the ".\r\n" terminator kept by ReceiveUntil and leaves the last
    // CRLF.
    sent.LoadFromBytes(text.substr(0, text.size() - 3));
    EXPECT_EQ(sent.Subject(), "Question to: Invoice");
    EXPECT_EQ(sent.Sender(), TmsMailAddress("alice@example.com", "Alice A"));
    ASSERT_EQ(sent.Recipients().Count(), 1u);
    EXPECT_EQ(sent.Recipients().Items(0), TmsMailAddress("mallory@example.org", "Mallory Sender"));
    EXPECT_EQ(sent.Attachments().Count(), 0u);
    EXPECT_THAT(sent.Body(), ElementsAre(Letter1, " ", "Thanks and Regards: " + TwoReceivers));
    // Busy is switched on once and off once around the send.
    EXPECT_THAT(busy, ElementsAre(true, false));
    ASSERT_GE(dialogs_.Calls().size(), 2u);
    // A beep comes first, then the success message.
    EXPECT_EQ(dialogs_.Calls()[0].Kind, "Beep");
    EXPECT_THAT(dialogs_.Texts("MessageDlg"),
                ElementsAre("eMail sent successful\rTerminate connection at Status-Bar!"));
    EXPECT_EQ(rules.SMTPClientSend.TimeOut(), 10);
    // After sending, the SMTP client keeps the configured timeout but no longer points to a
    // message, and without SMTPIdent the POP3 client is never connected.
    EXPECT_EQ(rules.SMTPClientSend.MailMessage(), nullptr);
    EXPECT_FALSE(pop_.Connected());
}

TEST_F(QuarRulesTest, WithSmtpIdentificationThePop3LoginComesFirstAndIsEndedAfterwards)
{
    nettest::FakeServer pop;
    // The POP3 script logs in, answers STAT, and here ends with QUIT.
    pop.Send("+OK ready\r\n").Expect("USER alice").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n");
    pop.Expect("STAT").Send("+OK 0 0\r\n").Expect("QUIT").Send("+OK bye\r\n").Start();
    nettest::FakeServer smtp;
    AcceptOneMessage(smtp, "alice@example.com", "mallory@example.org");
    smtp.Start();
    pop_.SetHost("127.0.0.1");
    pop_.SetPort(pop.Port());
    pop_.SetUserName("alice");
    pop_.SetPassword("secret");
    state_.Client.SMTPPort = smtp.Port();
    // With SMTPIdent set, SendMail logs in over POP3 before talking to the SMTP server.
    state_.Client.SMTPIdent = true;
    std::vector<std::string> order;
    // Both OnConnected handlers append to order, so its first entry shows which connection came
    // first.
    pop_.OnConnected = [&order](TmsSocket&) { order.push_back("POP3"); };
    TQuarRules& rules = Rules(held_.string());
    rules.SMTPClientSend.OnConnected = [&order](TmsSocket&) { order.push_back("SMTP"); };
    rules.Activate();

    EXPECT_TRUE(rules.SendMail());
    ASSERT_TRUE(pop.Wait());
    ASSERT_TRUE(smtp.Wait());
    EXPECT_THAT(pop.Errors(), IsEmpty());
    EXPECT_THAT(smtp.Errors(), IsEmpty());
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "POP3");
    // The POP3 login opened for the identification is closed again after the send.
    EXPECT_FALSE(pop_.Connected());
}

TEST_F(QuarRulesTest, AFailureIsToldAndThenItsOwnTextAndEndsTheOwnPop3Session)
{
    nettest::FakeServer pop;
    pop.Send("+OK ready\r\n").Expect("USER alice").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n");
    // After STAT this script expects the connection to close instead of receiving QUIT.
    pop.Expect("STAT").Send("+OK 0 0\r\n").ExpectClosed().Start();
    nettest::FakeServer smtp;
    smtp.Send("220 fake\r\n").ExpectAnyLine().Send("250 fine\r\n");
    smtp.Expect("MAIL FROM:<alice@example.com>").Send("250 ok\r\n");
    // The server refuses the receiver at RCPT, so no DATA follows.
    smtp.Expect("RCPT TO:<mallory@example.org>").Send("550 no such user\r\n");
    smtp.Expect("QUIT").Send("221 bye\r\n").Start();
    pop_.SetHost("127.0.0.1");
    pop_.SetPort(pop.Port());
    pop_.SetUserName("alice");
    pop_.SetPassword("secret");
    state_.Client.SMTPPort = smtp.Port();
    state_.Client.SMTPIdent = true;
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();

    EXPECT_FALSE(rules.SendMail());
    ASSERT_TRUE(smtp.Wait());
    ASSERT_TRUE(pop.Wait());
    EXPECT_THAT(smtp.Errors(), IsEmpty());
    EXPECT_THAT(pop.Errors(), IsEmpty());
    EXPECT_EQ(dialogs_.Calls()[0].Kind, "Beep");
    EXPECT_THAT(dialogs_.Texts("MessageDlg"),
                ElementsAre("eMail sending failed\rTerminate connection at Status-Bar!", "550 no such user"));
    EXPECT_FALSE(pop_.Connected());
}

// The own POP3 session of the identification spoke unasked while the letter went out: it ends
// without QUIT, and the failure is told with its text.
TEST_F(QuarRulesTest, AnOwnPop3SessionThatSpokeUnaskedEndsWithoutQuit)
{
    nettest::FakeServer pop;
    pop.Send("+OK ready\r\n").Expect("USER alice").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n");
    pop.Expect("STAT").Send("+OK 0 0\r\n").Sleep(300).Send("+OK surprise\r\n").ExpectClosed().Start();
    nettest::FakeServer smtp;
    smtp.Send("220 fake\r\n").ExpectAnyLine().Send("250 fine\r\n");
    smtp.Expect("MAIL FROM:<alice@example.com>").Send("250 ok\r\n");
    smtp.Expect("RCPT TO:<mallory@example.org>").Send("250 ok\r\n");
    // The 800 ms wait before "250 queued" keeps the SMTP send running while the unasked POP3 line
    // arrives.
    smtp.Expect("DATA").Send("354 go\r\n").ReceiveUntil("\r\n.\r\n").Sleep(800).Send("250 queued\r\n");
    smtp.Expect("QUIT").Send("221 bye\r\n").Start();
    pop_.SetHost("127.0.0.1");
    pop_.SetPort(pop.Port());
    pop_.SetUserName("alice");
    pop_.SetPassword("secret");
    state_.Client.SMTPPort = smtp.Port();
    state_.Client.SMTPIdent = true;
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();

    // The send counts as failed even though the SMTP server queued the letter, because the POP3
    // session went wrong.
    EXPECT_FALSE(rules.SendMail());
    ASSERT_TRUE(smtp.Wait());
    ASSERT_TRUE(pop.Wait());
    EXPECT_THAT(smtp.Errors(), IsEmpty());
    EXPECT_THAT(pop.Errors(), IsEmpty());
    // Nothing is left unread on the POP3 server, so no QUIT was sent after STAT.
    EXPECT_EQ(pop.Unread(), "");
    ASSERT_EQ(dialogs_.Texts("MessageDlg").size(), 2u);
    // The second message explains that the server's replies no longer match the commands.
    EXPECT_THAT(dialogs_.Texts("MessageDlg")[1], testing::HasSubstr("no longer match the commands"));
    EXPECT_FALSE(pop_.Connected());
}

TEST_F(QuarRulesTest, AnUnreachableServerIsAFailureNotASuccess)
{
    // With no server name, the send fails before any connection, with "Host property must be
    // assigned" as its text.
    state_.Client.SMTPServer = "";
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();
    EXPECT_FALSE(rules.SendMail());
    EXPECT_THAT(dialogs_.Texts("MessageDlg"),
                ElementsAre("eMail sending failed\rTerminate connection at Status-Bar!",
                            "Host property must be assigned"));
}

TEST_F(QuarRulesTest, ASavedMessageReloadsIntoTheDialogAndBecomesTheCurrentFile)
{
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();
    const fs::path saved = outside_ / "Quarantine1";
    // The answer has no extension; the saved file gets ".eml" added.
    dialogs_.Answer(saved.string());
    ASSERT_TRUE(rules.SaveExternally());
    ASSERT_TRUE(fs::exists(outside_ / "Quarantine1.eml"));

    // A fresh TQuarRules without a held file loads the saved message through Reload.
    TQuarRules& fresh = Rules("");
    fresh.Activate();
    dialogs_.Answer((outside_ / "Quarantine1.eml").string());
    ASSERT_TRUE(fresh.Reload());
    // Reload makes the reloaded file the current mail file of the application state.
    EXPECT_EQ(state_.CurrentMailFile, (outside_ / "Quarantine1.eml").string());
    EXPECT_EQ(fresh.Display().EditTo, TwoReceivers);
    EXPECT_THAT(fresh.Display().Attach, ElementsAre("setup.exe"));
    EXPECT_EQ(fresh.Display().Caption, "eMail Quarantine - Subject: Invoice / File: Quarantine1.eml");
    // The save and open dialogs are each shown once, with their own titles.
    EXPECT_THAT(dialogs_.Texts("SaveFileName"), ElementsAre("Save eMail"));
    EXPECT_THAT(dialogs_.Texts("OpenFileName"), ElementsAre("Reload eMail"));

    // A cancelled choice changes nothing; a failed save is reported.
    EXPECT_FALSE(fresh.Reload());
    // No answer was queued for the reload above, so it acted as a cancel; a save into a missing
    // folder fails and gives the one MessageDlg.
    dialogs_.Answer((outside_ / "no-such-folder/x.eml").string());
    EXPECT_FALSE(fresh.SaveExternally());
    EXPECT_EQ(dialogs_.Texts("MessageDlg").size(), 1u);
}

TEST_F(QuarRulesTest, ThePrintMenuGivesHeaderTextOrBoth)
{
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();
    // Choice 0 gives the header ending in the Date line, 1 only the body, and 2 the header, a
    // blank line, "BODY:" and the body.
    EXPECT_THAT(rules.PrintText(0), testing::EndsWith("Date: Monday 5 February 2001 10:12\r\n"));
    EXPECT_EQ(rules.PrintText(1), "Please open the attachment.\r\n");
    EXPECT_THAT(rules.PrintText(2), testing::EndsWith("Date: Monday 5 February 2001 10:12\r\n"
                                                      "\r\nBODY:\r\nPlease open the attachment.\r\n"));
}

TEST_F(QuarRulesTest, TheDisplayViewDestroysTheFileForGoodOnlyAfterDestroy)
{
    // The trash must never be created: destroying removes the file outright instead of trashing
    // it.
    const fs::path trash = test_.Folder() / "home/.local/share/Trash";
    for (int result : {qrKeep, qrCancel, qrDestroy}) {
        SCOPED_TRACE(result);
        state_.CurrentMailFile = held_.string();
        int listings = 0;
        // The callback counts how often the view is told to list its files again.
        const bool gone = QuarantineEndedInView(result, state_, dialogs_, [&listings] { ++listings; });
        EXPECT_EQ(gone, result == qrDestroy);
        EXPECT_EQ(fs::exists(held_), result != qrDestroy);
        EXPECT_EQ(listings, result == qrDestroy ? 1 : 0);
        // The current mail file is cleared only after qrDestroy.
        EXPECT_EQ(state_.CurrentMailFile.empty(), result == qrDestroy);
    }
    EXPECT_FALSE(fs::exists(trash));
}

TEST_F(QuarRulesTest, KeepFromTheMainWindowPutsTheFileIntoThePostofficeUnderAnEName)
{
    // Each case sets the result, whether the outside file exists, whether its Postoffice name is
    // taken, and where the file ends up.
    struct Case {
        const char* Name;
        int Result;
        bool Exists;
        bool Taken;
        const char* Placed;  // in the Postoffice; empty: stays outside
        bool Cleared;
    } const cases[] = {
        {"keep", qrKeep, true, false, "EQuarantine1.EML", true},
        {"keep, name taken", qrKeep, true, true, "EQuarantine1 (2).EML", true},
        {"keep, file gone", qrKeep, false, false, "", false},
        {"cancel", qrCancel, true, false, "", true},
        {"destroy", qrDestroy, true, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path source = outside_ / "Quarantine1.EML";
        // Every case starts with a fresh Postoffice and no outside file.
        fs::remove_all(postoffice_);
        fs::create_directories(postoffice_);
        fs::remove(source);
        if (c.Exists)
            WriteFile(source, SuspiciousMail);
        if (c.Taken)
            WriteFile(postoffice_ / "EQuarantine1.EML", "older");
        state_.CurrentMailFile = source.string();
        int listings = 0;

        // Keep moves the outside file into the Postoffice under an E-prefixed name and lists once;
        // cancel and destroy leave the source where it is.
        const std::string placed = QuarantineEndedInMain(c.Result, state_, dialogs_, postoffice_.string(),
                                                         [&listings] { ++listings; });
        if (*c.Placed) {
            EXPECT_EQ(placed, (postoffice_ / c.Placed).string());
            EXPECT_EQ(ReadFile(postoffice_ / c.Placed), SuspiciousMail);
            EXPECT_FALSE(fs::exists(source));
            EXPECT_EQ(listings, 1);
        } else {
            EXPECT_EQ(fs::exists(source), c.Exists);
            EXPECT_EQ(listings, 0);
        }
        if (c.Taken) {
            EXPECT_EQ(ReadFile(postoffice_ / "EQuarantine1.EML"), "older");
        }
        // A kept file that has vanished leaves the current file set; every other case clears it.
        EXPECT_EQ(state_.CurrentMailFile.empty(), c.Cleared);
    }
    // No case opens a dialog, not even when the file is gone.
    EXPECT_THAT(dialogs_.Calls(), IsEmpty());
}

TEST_F(QuarRulesTest, KeepOfAFileAlreadyInThePostofficeLeavesItThere)
{
    state_.CurrentMailFile = held_.string();
    int listings = 0;
    // A file already in the Postoffice is returned unchanged, not renamed, and the listing still
    // runs once.
    EXPECT_EQ(QuarantineEndedInMain(qrKeep, state_, dialogs_, postoffice_.string(), [&listings] { ++listings; }),
              held_.string());
    EXPECT_THAT(FolderNames(postoffice_), ElementsAre("E1000.EML"));
    EXPECT_EQ(listings, 1);
}

TEST_F(QuarRulesTest, AMoveThatFailsIsReportedAndTheFileStays)
{
    const fs::path source = outside_ / "Quarantine1.EML";
    WriteFile(source, SuspiciousMail);
    state_.CurrentMailFile = source.string();
    const std::string missing = (test_.Folder() / "no-postoffice").string();
    // An empty callback is passed because a failed move never lists; the source path comes back
    // unchanged.
    EXPECT_EQ(QuarantineEndedInMain(qrKeep, state_, dialogs_, missing, {}), source.string());
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(state_.CurrentMailFile, source.string());
    ASSERT_EQ(dialogs_.Texts("MessageDlg").size(), 1u);
    // The single message reports the failed move.
    EXPECT_THAT(dialogs_.Texts("MessageDlg")[0], HasSubstr("Cannot move"));
}

TEST_F(QuarRulesTest, DamagedHeldFilesStillShow)
{
    struct Case {
        const char* Name;
        std::string Bytes;
    } const cases[] = {
        {"empty", ""},
        {"NUL bytes", std::string("From: a\0b@x\r\nSubject: \0\r\n\r\n\0\0", 29)},
        {"a 100 KB header line", "Subject: " + std::string(100000, 'x') + "\r\n\r\nbody\r\n"},
        {"no colon, no blank line", "garbage\r\nmore garbage"},
        {"cut in an attachment", std::string(SuspiciousMail).substr(0, 600)},
        {"date out of range", "Date: Mon, 5 Feb 99999 10:12:00\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(held_, c.Bytes);
        TQuarRules& rules = Rules(held_.string());
        rules.Activate();
        // However damaged the file, the letter keeps its three lines.
        EXPECT_EQ(rules.Display().Letter.size(), 3u);
        // A Date line is always shown, even when the file has no usable date.
        EXPECT_THAT(rules.Display().Header.back(), testing::StartsWith("Date: "));
    }
}

// Without a held message (or with one that names no sender) there is nobody to ask: the send
// is refused with a text that says so, and no server is ever contacted.
TEST_F(QuarRulesTest, SendingWithoutASenderToAskIsRefused)
{
    const fs::path noSender = postoffice_ / "E1001.EML";
    // A held message with no From header, so no sender to ask.
    WriteFile(noSender, "To: alice@example.com\r\nSubject: Who?\r\n\r\ntext\r\n");
    for (const std::string& file : {std::string(), noSender.string()}) {
        SCOPED_TRACE(file);
        dialogs_.Clear();
        // Port 1: a connection attempt would fail and be reported as a sending failure.
        state_.Client.SMTPPort = 1;
        TQuarRules& rules = Rules(file);
        rules.Activate();
        EXPECT_FALSE(rules.SendMail());
        // The refusal text QuarNoSenderText is the only message shown.
        EXPECT_THAT(dialogs_.Texts("MessageDlg"), ElementsAre(QuarNoSenderText));
        // The SMTP client never connected, which the port set above would have turned into a
        // sending failure instead.
        EXPECT_FALSE(rules.SMTPClientSend.Connected());
    }
}

// The letter is UTF-8 and labelled so, also when the held message mixes decoded words with
// raw bytes of another charset.
TEST_F(QuarRulesTest, TheLetterIsUtf8AndLabelledSo)
{
    // The header mixes raw 8-bit bytes in the From name and the Date comment with a UTF-8 encoded
    // word in the subject.
    WriteFile(held_, "From: \"M\xFCller\" <mueller@example.org>\r\n"
                     "To: Alice A <alice@example.com>\r\n"
                     "Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
                     "Date: Mon, 5 Feb 2001 10:12:00 +0100 (Mitteleurop\xE4ische Zeit)\r\n"
                     "\r\n"
                     "Text.\r\n");
    nettest::FakeServer smtp;
    AcceptOneMessage(smtp, "alice@example.com", "mueller@example.org");
    smtp.Start();
    state_.Client.SMTPPort = smtp.Port();
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();

    EXPECT_TRUE(rules.SendMail());
    ASSERT_TRUE(smtp.Wait());
    ASSERT_EQ(smtp.Received().size(), 1u);
    const std::string text = smtp.Received()[0];
    TmsMessage sent;
    sent.LoadFromBytes(text.substr(0, text.size() - 3));
    // The letter's body is labelled as UTF-8.
    EXPECT_EQ(sent.BodyCharset(), "utf-8");
    // The string is split before "e" because "\x9Fe" would be read as one hex escape.
    EXPECT_EQ(sent.Subject(), "Question to: Gr\xC3\xBC\xC3\x9F" "e");
    std::string body;
    for (const std::string& line : sent.Body())
        body += line + "\n";
    // The whole body must be valid UTF-8, including the text taken from raw header bytes.
    EXPECT_TRUE(IsValidUtf8(body));
    EXPECT_THAT(body, HasSubstr("subject \"Gr\xC3\xBC\xC3\x9F" "e\""));
    // The raw 8-bit bytes of the header come out as two-byte UTF-8 sequences in the letter.
    EXPECT_THAT(body, HasSubstr("M\xC3\xBCller"));
    EXPECT_THAT(body, HasSubstr("Mitteleurop\xC3\xA4ische"));
}

// The letter goes out through the set's SMTP login like every other message. (Here the set
// allows the password without TLS, which a scripted server cannot speak.)
TEST_F(QuarRulesTest, TheLetterLogsInWithTheSetsSmtpUser)
{
    nettest::FakeServer smtp;
    // The EHLO reply offers AUTH PLAIN, and the script expects the AUTH PLAIN line built from the
    // set's SMTP user and password.
    smtp.Send("220 fake\r\n")
        .ExpectAnyLine()
        .Send("250-fake\r\n250 AUTH PLAIN\r\n")
        .Expect("AUTH PLAIN AGFsaWNlAHNtdHAtc2VjcmV0")
        .Send("235 ok\r\n");
    smtp.Expect("MAIL FROM:<alice@example.com>").Send("250 ok\r\n");
    smtp.Expect("RCPT TO:<mallory@example.org>").Send("250 ok\r\n");
    smtp.Expect("DATA").Send("354 go\r\n").ReceiveUntil("\r\n.\r\n").Send("250 queued\r\n");
    smtp.Expect("QUIT").Send("221 bye\r\n");
    smtp.Start();
    state_.Client.SMTPPort = smtp.Port();
    state_.Client.SMTPUser = "alice";
    state_.Client.SMTPPassword = "smtp-secret";
    // Allows the password without TLS, as the scripted server cannot speak TLS.
    state_.Client.SMTPAuthWithoutTLS = true;
    TQuarRules& rules = Rules(held_.string());
    rules.Activate();

    EXPECT_TRUE(rules.SendMail());
    ASSERT_TRUE(smtp.Wait());
    EXPECT_THAT(smtp.Errors(), IsEmpty());
    // Because a login is configured, the client greets with EHLO rather than HELO.
    EXPECT_THAT(smtp.Lines()[0], testing::StartsWith("EHLO "));
    EXPECT_EQ(smtp.Received().size(), 1u);
}
