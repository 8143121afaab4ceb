// Stop ends a send that waits for its server, the window keeps running meanwhile, and the
// message that did not go is not lost.
#include <QTimer>

#include <gtest/gtest.h>

#include "../net/FakeServer.h"
#include "SendQueueFixture.h"
#include "mime/msExceptions.h"

namespace {

class SendStop : public testing::Test, public SendQueueFixture {
protected:
    SendStop() : SendQueueFixture("send-stop") {}
};

TEST_F(SendStop, StopEndsASendThatWaitsForTheServer)
{
    nettest::FakeServer server;
    // The sending connection of a LAN set is a bare socket; the send greets on a new one.
    server.AcceptNext()
        .Send("220 fake\r\n")
        .ExpectAnyLine()
        .Send("250 fake\r\n")
        .Expect("MAIL FROM:<alice@example.org>")
        .Send("250 ok\r\n")
        .Expect("RCPT TO:<bob@example.org>")
        .Send("250 ok\r\n")
        .Expect("DATA")
        .Send("354 go on\r\n")
        .ReceiveUntil("\r\n.\r\n")
        .StaySilent(20000);
    server.Start();
    UseServer("127.0.0.1", server.Port());
    form->Current = Message("bob@example.org,Bob", "stopped");

    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(20);
    QTimer::singleShot(500, [&] { resources->ActionStop(); });
    EXPECT_THROW(queue->SendFromForm(nullptr), EmsCanceledError);

    EXPECT_GT(ticks, 10) << "the window ran while the send waited";
    EXPECT_FALSE(state.MessageSent);
    EXPECT_FALSE(window.Busy);
    EXPECT_EQ("stopped", form->Current.Subject) << "the form keeps the message";
    ASSERT_EQ(1u, queue->Rows().size()) << "and it waits in the queue";
    EXPECT_EQ(queue->FormFile(), queue->Rows()[0].Path);
    EXPECT_TRUE(Files(SentFolder()).empty());
}

}  // namespace
