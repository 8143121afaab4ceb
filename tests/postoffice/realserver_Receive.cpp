// The receive workflow against the private Dovecot of the network tests: the modes, the size
// question and the refusal when mail arrived between the list and the transfer.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "../net/RealServers.h"
#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "PostofficeFiles.h"
#include "ReceiveSessionTest.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "postoffice/ReceiveWorkflow.h"
#include "session/ScriptedDialogs.h"

namespace {

// Builds a message whose body has `lines` numbered lines and ends with the "." line. The large
// case gets 2000 lines of about 19 bytes each, roughly 38000 bytes, well over the 10000 limit the
// first test sets.
std::string Message(const std::string& subject, std::size_t lines = 1)
{
    std::string body;
    for (std::size_t i = 0; i < lines; ++i)
        body += "line " + std::to_string(i) + " of " + subject + "\r\n";
    // The final "." line is part of the text. Filed compares the stored files against whole texts,
    // dot included.
    return "From: Ann <ann@example.org>\r\nSubject: " + subject + "\r\n\r\n" + body + ".\r\n";
}

class ReceiveOnDovecot : public ReceiveSessionTest {
protected:
    ReceiveOnDovecot() : ReceiveSessionTest("receive-real") {}

    // The mailbox is cleared before the base SetUp, so every test starts with an empty server
    // mailbox. The workflow is made after the base SetUp because it needs mail, resources and
    // store.
    void SetUp() override
    {
        servers.ClearMailbox();
        ReceiveSessionTest::SetUp();
        flow = std::make_unique<TReceiveWorkflow>(state, window, dialogs, *mail, *resources, *store);
        TmsPOPClient& pop = mail->POPClient;
        pop.SetHost(servers.Pop().host);
        pop.SetPort(servers.Pop().port);
        pop.SetUserName(servers.Pop().user);
        pop.SetPassword(servers.Pop().password);
        pop.SetTimeOut(20);
    }

    void TearDown() override
    {
        // The workflow is ended before the base pieces it holds references to, as the base
        // TearDown requires.
        flow.reset();
        ReceiveSessionTest::TearDown();
    }

    // Gives the contents of the filed messages, in IncomingList order.
    std::vector<std::string> Filed() const
    {
        std::vector<std::string> texts;
        for (const std::string& path : store->IncomingList)
            texts.push_back(ReadFile(path));
        return texts;
    }

    nettest::RealServers servers;
    std::unique_ptr<TReceiveWorkflow> flow;
};

TEST_F(ReceiveOnDovecot, EachModeDoesItsWorkAtTheServer)
{
    const std::vector<std::string> texts = {Message("collect"), Message("copy"), Message("delete"),
                                            Message("neutral"), Message("large", 2000)};
    servers.LoadMessages(texts);
    state.MailMaxSize = 10000;
    // No is the answer to the size question for the large message.
    dialogs.Answer(mrNo);

    flow->GetList();
    ASSERT_EQ(5u, flow->Rows.size());
    // Row 1 keeps the mode GetList gave it. The checks below show that this mode files the letter
    // and leaves it on the server.
    flow->SetModes({0, 4}, rmCollectDelete);
    flow->SetModes({2}, rmDelete);
    flow->SetModes({3}, rmNeutral);
    EXPECT_TRUE(flow->ListTransfer());

    // Only the collect and copy letters are filed. Delete removes its letter unfiled, neutral does
    // nothing, and the large letter is refused.
    EXPECT_EQ((std::vector<std::string>{texts[0], texts[1]}), Filed());
    const std::vector<std::string> questions = dialogs.Texts("MessageDlg");
    ASSERT_EQ(1u, questions.size());
    // rfind at position 0 returns 0 only when the question starts with this text.
    EXPECT_EQ(0u, questions[0].rfind("Shall \"large\" with size of ", 0)) << questions[0];
    // Left: copy, neutral and the large one that was answered No.
    EXPECT_EQ(3, servers.MailboxCount());
}

TEST_F(ReceiveOnDovecot, MailArrivingBetweenListAndTransferStopsTheTransfer)
{
    servers.LoadMessages({Message("first"), Message("second")});
    state.Prog.RtrvMode = rmCollectDelete;
    flow->ListServerMail(false);
    ASSERT_EQ(2u, flow->Rows.size());
    // Listing leaves the connection closed, so the transfer must open a new session.
    ASSERT_FALSE(mail->POPClient.Connected());

    servers.ClearMailbox();
    // The same two texts come back in another order, with a third added. The transfer must see
    // this as a changed mailbox.
    servers.LoadMessages({Message("second"), Message("third"), Message("first")});
    EXPECT_FALSE(flow->TransferServerMail());

    EXPECT_EQ(kMailboxChangedText, window.Label);
    EXPECT_TRUE(Filed().empty());
    // The refusal files nothing and deletes nothing, so all three messages stay.
    EXPECT_EQ(3, servers.MailboxCount());
}

TEST_F(ReceiveOnDovecot, AnUnchangedMailboxIsTransferredInTheNewSession)
{
    const std::vector<std::string> texts = {Message("first"), Message("second")};
    servers.LoadMessages(texts);
    state.Prog.RtrvMode = rmCollectDelete;
    flow->ListServerMail(false);
    // With the mailbox unchanged, the new session transfers everything, and collect-delete empties
    // the server.
    EXPECT_TRUE(flow->TransferServerMail());
    EXPECT_EQ(texts, Filed());
    EXPECT_EQ(0, servers.MailboxCount());
}

}  // namespace
