// One instance per user: the first start listens, a later one hands over its message and
// learns to end; a socket left by a crash does not lock the program out.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/SingleInstance.h"

namespace {
const std::string kMessage = "Tarnwel Brisko";

// Every test its own name, so tests that run side by side never meet.
std::string TestName()
{
    return std::string("Brisko Test ") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + " " +
           std::to_string(::getpid());
}

// Runs the event loop until `done` or three seconds have passed.
bool PumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A socket file with nobody listening, as a killed instance leaves it.
void MakeStaleSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    ASSERT_TRUE(S_ISSOCK(info.st_mode));
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        first_.OnMessage = [this](const std::string& message) { received_.push_back(message); };
    }

    std::string name_ = TestName();
    TSingleInstance first_{name_};
    std::vector<std::string> received_;
};
}  // namespace

TEST_F(SingleInstanceTest, TheFirstStartClaimsAndLaterStartsHandOverTheirMessage)
{
    ASSERT_TRUE(first_.Claim(kMessage));
    EXPECT_EQ(first_.ListenError(), "");

    TSingleInstance second(name_);
    EXPECT_FALSE(second.Claim(kMessage));
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 1; }));
    EXPECT_EQ(received_[0], kMessage);

    TSingleInstance third(name_);
    EXPECT_FALSE(third.Claim(kMessage));
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 2; }));
    EXPECT_EQ(received_[1], kMessage);
}

TEST_F(SingleInstanceTest, TheSocketIsPerUserAndPrivate)
{
    const std::string path = first_.SocketPath();
    EXPECT_NE(path.find("Brisko-Test-"), std::string::npos) << path;
    EXPECT_TRUE(path.ends_with("-" + std::to_string(::getuid()))) << path;

    ASSERT_TRUE(first_.Claim(kMessage));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashDoesNotBlockTheNextStart)
{
    MakeStaleSocket(first_.SocketPath());

    ASSERT_TRUE(first_.Claim(kMessage));
    EXPECT_EQ(first_.ListenError(), "");

    // The taken-over socket really listens.
    TSingleInstance second(name_);
    EXPECT_FALSE(second.Claim(kMessage));
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 1; }));
    EXPECT_EQ(received_[0], kMessage);
}

TEST_F(SingleInstanceTest, AfterTheFirstInstanceEndsTheNextStartClaims)
{
    {
        TSingleInstance earlier(name_);
        ASSERT_TRUE(earlier.Claim(kMessage));
    }
    EXPECT_TRUE(first_.Claim(kMessage));
}
