// The POP3 client's test fixture: a client pointed at a scripted server, and the dialogue
// pieces of a login and a QUIT.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "FakeServer.h"
#include "mime/msmsg.h"
#include "net/Mspop.h"

inline std::string HostOf(const nettest::FakeServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }

// The steps of a login up to the STAT reply.
inline void LoginSteps(nettest::FakeServer& server, const std::string& statReply)
{
    server.Send("+OK POP3 ready\r\n")
        .Expect("USER tester")
        .Send("+OK\r\n")
        .Expect("PASS secret")
        .Send("+OK logged in\r\n")
        .Expect("STAT")
        .Send(statReply + "\r\n");
}

inline void QuitSteps(nettest::FakeServer& server) { server.Expect("QUIT").Send("+OK bye\r\n"); }

class Mspop : public testing::Test {
protected:
    void SetUp() override
    {
        pop.SetUserName("tester");
        pop.SetPassword("secret");
        pop.SetMailMessage(&message);
    }

    void StartServer()
    {
        server.Start();
        started_ = true;
        pop.SetHost(HostOf(server));
        pop.SetTimeOut(10);
    }

    void Login()
    {
        if (!started_)
            StartServer();
        pop.Login();
    }

    void TearDown() override
    {
        pop.Disconnect();
        if (started_ && checkServer_) {
            EXPECT_TRUE(server.Wait());
            EXPECT_THAT(server.Errors(), testing::IsEmpty());
        }
    }

    void IgnoreServer() { checkServer_ = false; }

    nettest::FakeServer server;
    TmsMessage message;
    TmsPOPClient pop;

private:
    bool started_ = false;
    bool checkServer_ = true;
};
