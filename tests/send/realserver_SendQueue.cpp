// The send commands against the SMTP sink of the network tests: what arrives is what was
// written and filed in "Sent", the queue's outcomes, and no message that exists only in the
// form or the queue is ever lost.
#include <gtest/gtest.h>

#include "../net/RealServers.h"
#include "SendQueueFixture.h"
#include "mime/msExceptions.h"
#include "postoffice/MailFileWriter.h"
#include "send/OutgoingLoad.h"
#include "send/SentBatches.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with an empty sink and the LAN set pointed at the network tests' SMTP server.
class SendOnRealServer : public testing::Test, public SendQueueFixture {
protected:
    SendOnRealServer() : SendQueueFixture("send-real") {}

    void SetUp() override
    {
        servers.ClearSink();
        UseServer(servers.Smtp().host, servers.Smtp().port);
    }

    // Every message the sink got equals a file of "Sent", in order.
    void ExpectSentFilesAreWhatArrived()
    {
        // Files sorts "Sent" by name, so this compares in order only while the file names sort in
        // the order the messages were sent.
        const std::vector<nettest::SinkMessage> arrived = servers.SinkMessages();
        const std::vector<fs::path> sent = Files(SentFolder());
        ASSERT_EQ(arrived.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(arrived[i].text, ReadFile(sent[i])) << sent[i];
    }

    nettest::RealServers servers;
};

struct OutcomeCase {
    const char* name;
    // One inner vector per queued message, each holding that message's To entries.
    std::vector<std::vector<std::string>> recipients;  // the To entries of each queued message
    int missingFile;                                    // the row whose file goes before sending, or -1
    // StatePicture of each row left after SendAll, in row order; empty when every row went.
    std::vector<int> remainingPictures;
    // A line that must appear in the session log after the run.
    std::string status;
    // How many messages the sink must have received.
    std::size_t arrived;
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class QueueOutcome : public SendOnRealServer, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(QueueOutcome, SendAll)
{
    const OutcomeCase& c = GetParam();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < c.recipients.size(); ++i) {
        // The message is made with the first entry and its To list then replaced by all entries;
        // subjects are numbered from 1.
        TOutgoingFields fields = Message(c.recipients[i].front(), "Message " + std::to_string(i + 1));
        fields.To = c.recipients[i];
        files.push_back(Queue(fields));
    }
    ASSERT_EQ(c.recipients.size(), queue->Rows().size());
    // The file is removed after the row exists, so the queue holds a row whose file has gone.
    if (c.missingFile >= 0)
        fs::remove(files[c.missingFile]);

    queue->SendAll();

    std::vector<int> pictures;
    for (const TQueueRow& row : queue->Rows()) {
        pictures.push_back(row.StatePicture);
        // Any row left after the run still has its file on disk.
        EXPECT_TRUE(fs::exists(row.Path)) << row.Path;
    }
    EXPECT_EQ(c.remainingPictures, pictures);
    // The Postoffice folder holds exactly the remaining rows' files, so every sent message's file
    // was removed.
    EXPECT_EQ(c.remainingPictures.size(), Files(PostofficeFolder()).size());
    EXPECT_TRUE(Logged(c.status)) << c.status;
    EXPECT_EQ(c.arrived, servers.SinkMessages().size());
    ExpectSentFilesAreWhatArrived();
    EXPECT_FALSE(window.Busy);
}

// A refused address and a row with two To addresses both stay with qpFailed and still count in the
// total; a row whose file is missing is dropped and not counted, giving "2 eMail from 2".
INSTANTIATE_TEST_SUITE_P(
    Queue, QueueOutcome,
    testing::Values(
        OutcomeCase{"SecondRefused", {{"bob@example.org,Bob"}, {"refuse@example.org,Ref"}, {"carol@example.org,Carol"}},
                    -1, {qpFailed}, "2 eMail from 3 submitted", 2},
        OutcomeCase{"AllGo", {{"bob@example.org,Bob"}, {"carol@example.org,Carol"}, {"dave@example.org,Dave"}},
                    -1, {}, "3 eMail from 3 submitted", 3},
        OutcomeCase{"SecondForSeveralStaysQueued",
                    {{"bob@example.org,Bob"}, {"carol@example.org,Carol", "dave@example.org,Dave"}, {"erin@example.org,Erin"}},
                    -1, {qpFailed}, "2 eMail from 3 submitted", 2},
        OutcomeCase{"MissingFileDropsItsRow", {{"bob@example.org,Bob"}, {"carol@example.org,Carol"}, {"dave@example.org,Dave"}},
                    0, {}, "2 eMail from 2 submitted", 2}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(SendOnRealServer, ARefusedRowIsReportedAndTheOthersGo)
{
    Queue(Message("bob@example.org,Bob", "one"));
    Queue(Message("refuse@example.org,Ref", "two"));
    queue->SendAll();
    // The log names each row by its To name, and a refusal also logs the server's reply line.
    EXPECT_TRUE(Logged("Send: \"Bob\""));
    EXPECT_TRUE(Logged("Not sent: \"Ref\""));
    EXPECT_TRUE(Logged("550 5.1.1 <refuse@example.org>: Recipient address rejected"));
}

struct TextCase {
    const char* name;
    int textType;
    bool attachments;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SentText : public SendOnRealServer, public testing::WithParamInterface<TextCase> {};

TEST_P(SentText, ArrivesAsWrittenAndFiledInSent)
{
    TOutgoingFields fields = Message("bob@example.org,Bob", "Text type " + std::to_string(GetParam().textType));
    fields.Cc = {"carol@example.org,Carol"};
    fields.Bcc = {"hidden@example.org,Hidden"};
    // The rich and HTML bodies contain a line holding only ".", and the plain body adds a line
    // that begins with one; filed and received text must still be equal.
    if (GetParam().textType == 1)
        fields.Body = {"{\\rtf1\\ansi Hi {\\b Bob}\\par", ".", "}"};
    if (GetParam().textType == 2)
        fields.Body = {"<html><body>", "<p>Hi <b>Bob</b> \xC3\xBC</p>", ".", "</body></html>"};
    if (GetParam().textType == 0)
        fields.Body = {"Hi Bob", ".", ".hidden dot", "\xC3\xBC" "ber"};
    fields.TextType = GetParam().textType;
    if (GetParam().attachments) {
        const fs::path folder = home.Folder() / "files";
        fs::create_directories(folder);
        std::ofstream(folder / "notes.txt", std::ios::binary) << "line\r\n.\r\nend\r\n";
        // The length argument keeps the NUL byte, so the attachment holds four bytes including 0
        // and 0xff; the text attachment also has a lone "." line.
        std::ofstream(folder / "data.bin", std::ios::binary) << std::string("\0\1\2\xff", 4);
        fields.Attachments = {(folder / "notes.txt").string(), (folder / "data.bin").string()};
    }
    form->Current = fields;

    // With no method chooser given, the send reports mmMemo and sends one message to all
    // recipients.
    EXPECT_EQ(mmMemo, queue->SendFromForm(nullptr));

    const std::vector<nettest::SinkMessage> arrived = servers.SinkMessages();
    ASSERT_EQ(1u, arrived.size());
    ExpectSentFilesAreWhatArrived();
    const std::string& text = arrived[0].text;
    EXPECT_NE(std::string::npos, text.find("\r\nDate: ")) << text;
    EXPECT_NE(std::string::npos, text.find("\r\nMessage-ID: <")) << text;
    // Some header must end with a bracketed example.org address followed by CRLF.
    EXPECT_NE(std::string::npos, text.find("@example.org>\r\n")) << text;
    // The Bcc address goes out as a recipient below but never in the message text.
    EXPECT_EQ(std::string::npos, text.find("hidden@example.org"));
    // Recipients are given in To, Cc, Bcc order.
    EXPECT_EQ((std::vector<std::string>{"bob@example.org", "carol@example.org", "hidden@example.org"}),
              arrived[0].rcptTo);
    EXPECT_TRUE(Logged(SendSucceededText));
    EXPECT_TRUE(form->Current.To.empty()) << "the form is cleared";

    // Opened again, the sent message gives the form what it sent.
    fs::create_directories(home.Folder() / "again");
    // The filed message is read back into form fields, its attachments extracted under "again/",
    // to check that everything the form sent survives the round trip.
    std::optional<TOutgoingFields> again =
        LoadOutgoingFields(mail->MessageMail, Files(SentFolder()).front().string(), false,
                           (home.Folder() / "again/").string(), dialogs);
    ASSERT_TRUE(again);
    EXPECT_EQ(fields.TextType, again->TextType);
    EXPECT_EQ(fields.Body, again->Body);
    EXPECT_EQ(fields.Subject, again->Subject);
    ASSERT_EQ(fields.Attachments.size(), again->Attachments.size());
    for (std::size_t i = 0; i < fields.Attachments.size(); ++i)
        EXPECT_EQ(ReadFile(fields.Attachments[i]), ReadFile(again->Attachments[i]));
}

INSTANTIATE_TEST_SUITE_P(TextTypes, SentText,
                         testing::Values(TextCase{"Plain", 0, false}, TextCase{"PlainWithAttachments", 0, true},
                                         TextCase{"Rich", 1, false}, TextCase{"RichWithAttachments", 1, true},
                                         TextCase{"Html", 2, false}, TextCase{"HtmlWithAttachments", 2, true}),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(SendOnRealServer, AQueuedMessageReachesItsBccRecipientsWithoutShowingThem)
{
    TOutgoingFields fields = Message("bob@example.org,Bob", "queued with Bcc");
    // One Bcc entry has a name with a dot and non-ASCII bytes, the other an empty name after the
    // comma.
    fields.Bcc = {"hidden@example.org,Hidden H. \xC3\xBC", "second@example.org,"};
    const std::string file = Queue(fields);
    queue->ReloadForEditing({0});
    // Reloading returns the entries in "address, name" form, with a space after the comma.
    EXPECT_EQ((std::vector<std::string>{"hidden@example.org, Hidden H. \xC3\xBC", "second@example.org, "}),
              form->Current.Bcc);
    form->ClearForm();
    // The form is emptied and its link to the file dropped, after which the row is sent like any
    // other queued file.
    queue->ForgetFormFile();
    // The stored text is read now because sending removes the file.
    const std::string stored = ReadFile(file);

    queue->SendAll();

    const std::vector<nettest::SinkMessage> arrived = servers.SinkMessages();
    ASSERT_EQ(1u, arrived.size());
    // What arrives is the stored text without its Bcc field, behind a fresh Date and Message-ID.
    const std::size_t bccEnd = stored.find("\r\n", stored.find("second@example.org")) + 2;
    const std::size_t storedText = arrived[0].text.find("From:");
    EXPECT_TRUE(arrived[0].text.starts_with("Date: "));
    EXPECT_EQ(stored.substr(bccEnd), arrived[0].text.substr(storedText));
    EXPECT_EQ((std::vector<std::string>{"bob@example.org", "hidden@example.org", "second@example.org"}),
              arrived[0].rcptTo);
    EXPECT_EQ(std::string::npos, arrived[0].text.find("hidden@example.org"));
    EXPECT_EQ(std::string::npos, arrived[0].text.find("Hidden"));
    ExpectSentFilesAreWhatArrived();
}

TEST_F(SendOnRealServer, AQueuedFileOfAnotherSenderGoesWithTheSetsSender)
{
    // A file written straight into the Postoffice folder with another sender and an old Date, not
    // through the form.
    const std::string file = WriteNewMailFile(PostofficeFolder(), "S",
                                              "From: Old <old@example.net>\r\nTo: Bob <bob@example.org>\r\n"
                                              "Subject: added\r\nDate: Mon, 1 Jan 2024 00:00:00 +0000\r\n\r\nold text\r\n",
                                              std::time(nullptr));
    // The queue is read again from disk so the new file becomes a row.
    queue->ReloadQueue();
    queue->SendAll();

    const std::vector<nettest::SinkMessage> arrived = servers.SinkMessages();
    ASSERT_EQ(1u, arrived.size());
    EXPECT_EQ("alice@example.org", arrived[0].mailFrom);
    // The stored From is replaced by the set's sender, written with the padding shown, and the old
    // Date is gone, since "2024" appears nowhere.
    EXPECT_TRUE(arrived[0].text.starts_with("From:     Alice <alice@example.org>\r\n")) << arrived[0].text;
    EXPECT_EQ(std::string::npos, arrived[0].text.find("2024"));
    EXPECT_NE(std::string::npos, arrived[0].text.find("\r\n\r\nold text\r\n"));
    EXPECT_FALSE(fs::exists(file));
    ExpectSentFilesAreWhatArrived();
}

// A queue file much larger than the pieces it is read and sent in, with lines that begin
// with "." throughout, of the set's sender (sent as stored) and of another (composed again).
class LargeQueueFile : public SendOnRealServer, public testing::WithParamInterface<const char*> {};

TEST_P(LargeQueueFile, ArrivesWhole)
{
    std::string body;
    // 4000 lines of about 75 bytes each, roughly 300 KB; every 37th line, 0, 37 and so on up to
    // 3996, begins with ".dot line ".
    for (int line = 0; line < 4000; ++line)
        body += (line % 37 == 0 ? ".dot line " : "line ") + std::to_string(line) + std::string(60, 'x') + "\r\n";
    const std::string stored = std::string("From: ") + GetParam() +
                               "\r\nTo: Bob <bob@example.org>\r\nSubject: large\r\n"
                               "Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n\r\n" + body;
    WriteNewMailFile(PostofficeFolder(), "S", stored, std::time(nullptr));
    queue->ReloadQueue();
    queue->SendAll();

    const std::vector<nettest::SinkMessage> arrived = servers.SinkMessages();
    ASSERT_EQ(1u, arrived.size());
    const std::string& text = arrived[0].text;
    // A file of the set's sender is sent as stored, so the body from the blank line on must match;
    // the other sender's file is composed again, so only the last dot line, 3996, is checked.
    if (std::string(GetParam()).starts_with("Alice"))
        EXPECT_EQ(stored.substr(stored.find("\r\n\r\n")), text.substr(text.find("\r\n\r\n")));
    else
        EXPECT_NE(std::string::npos, text.find("\r\n.dot line 3996" + std::string(60, 'x') + "\r\n"));
    EXPECT_TRUE(queue->Rows().empty());
    ExpectSentFilesAreWhatArrived();
}

INSTANTIATE_TEST_SUITE_P(Senders, LargeQueueFile,
                         testing::Values("Alice <alice@example.org>", "Old <old@example.net>"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Names come from the parameter's index: the first value is the set's
                             // sender.
                             return std::string(info.index == 0 ? "SetsSender" : "OtherSender");
                         });

TEST_F(SendOnRealServer, AQueueOfMoreThanOneBatchGoesWhole)
{
    // Two more files than one batch holds, so the run must cross a batch boundary.
    const std::size_t count = TSentBatches::kBatch + 2;
    for (std::size_t i = 0; i < count; ++i)
        WriteNewMailFile(PostofficeFolder(), "S",
                         "From: Alice <alice@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: " +
                             std::to_string(i) + "\r\n\r\ntext\r\n",
                         std::time(nullptr));
    queue->ReloadQueue();
    ASSERT_EQ(count, queue->Rows().size());
    queue->SendAll();

    EXPECT_EQ(count, servers.SinkMessages().size());
    EXPECT_TRUE(queue->Rows().empty());
    EXPECT_TRUE(Files(PostofficeFolder()).empty());
    // All files arrive, none stay queued, and the log counts all of them.
    EXPECT_TRUE(Logged(std::to_string(count) + " eMail from " + std::to_string(count) + " submitted"));
    ExpectSentFilesAreWhatArrived();
}

TEST_F(SendOnRealServer, SendSelectedSendsTheRowAndRemovesIt)
{
    Queue(Message("bob@example.org,Bob", "one"));
    const std::string second = Queue(Message("carol@example.org,Carol", "two"));
    // Row 1 is the second queued message; the remaining row is the first, captioned by its To
    // name.
    queue->SendSelected(1);
    ASSERT_EQ(1u, queue->Rows().size());
    EXPECT_EQ("Bob", queue->Rows()[0].Caption);
    EXPECT_FALSE(fs::exists(second));
    ASSERT_EQ(1u, servers.SinkMessages().size());
    ExpectSentFilesAreWhatArrived();
}

TEST_F(SendOnRealServer, SendSelectedForSeveralRecipientsKeepsTheFileUntilSent)
{
    TOutgoingFields fields = Message("bob@example.org,Bob", "for two");
    fields.To.push_back("carol@example.org,Carol");
    const std::string file = Queue(fields);

    // A row with two To addresses is not sent directly: the user is asked, and the message goes
    // into the form while its file stays and becomes the form's file.
    queue->SendSelected(0);

    EXPECT_TRUE(dialogs.Asked(SelectedMultipleText));
    EXPECT_TRUE(fs::exists(file)) << "the message is not only in the form";
    EXPECT_EQ(2u, form->Current.To.size());
    EXPECT_EQ(file, queue->FormFile());

    // Sending from the form with the chooser answering mmMemo sends one message and removes the
    // queue file the form came from.
    EXPECT_EQ(mmMemo, queue->SendFromForm([] { return mmMemo; }));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(1u, servers.SinkMessages().size());
    // Reading the queue from disk again confirms no file of the message remains.
    queue->ReloadQueue();
    EXPECT_TRUE(queue->Rows().empty());
}

TEST_F(SendOnRealServer, AFailedSendFromTheFormWaitsInTheQueue)
{
    form->Current = Message("refuse@example.org,Ref", "refused");
    // A refused send leaves the message in the form and also in the queue, and that row's file is
    // the form's file.
    queue->SendFromForm(nullptr);

    EXPECT_TRUE(Logged(SendFailedText));
    ASSERT_EQ(1u, queue->Rows().size());
    EXPECT_EQ(queue->Rows()[0].Path, queue->FormFile());
    EXPECT_EQ("refused", form->Current.Subject) << "the form keeps the message";

    // With a new To address the same form message is sent, and its queued copy's file is removed.
    form->Current.To = {"bob@example.org,Bob"};
    queue->SendFromForm(nullptr);
    EXPECT_FALSE(fs::exists(queue->Rows()[0].Path));
    EXPECT_EQ(1u, servers.SinkMessages().size());
}

TEST_F(SendOnRealServer, AReopenedMessageKeepsItsFileUntilStoredAgain)
{
    const std::string file = Queue(Message("bob@example.org,Bob", "draft"));
    // Opening a row for editing keeps its file, so the message exists outside the form.
    queue->ReloadForEditing({0});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ("draft", form->Current.Subject);

    form->Current.Subject = "draft 2";
    // Storing again writes a new file, removes the old one, and leaves a single row with the new
    // path and subject.
    const std::string stored = queue->StoreForm();
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(1u, queue->Rows().size());
    EXPECT_EQ(stored, queue->Rows()[0].Path);
    EXPECT_EQ("draft 2", queue->Rows()[0].Subject);
}

TEST_F(SendOnRealServer, ALineBreakInTheSubjectStoresAndSendsNothing)
{
    // A subject with CRLF and a header line after it is refused with EMessageError by both storing
    // and sending; nothing reaches the queue folder or the server.
    form->Current = Message("bob@example.org,Bob", "Hi\r\nBcc: spy@example.org");
    EXPECT_THROW(queue->StoreForm(), EMessageError);
    EXPECT_THROW(queue->SendFromForm(nullptr), EMessageError);
    EXPECT_TRUE(Files(PostofficeFolder()).empty());
    EXPECT_TRUE(servers.SinkMessages().empty());
}

}  // namespace
