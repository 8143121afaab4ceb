// Sounds never hold up the caller: a player is started and left running, and without a
// player or sound file the call still returns at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/Sound.h"
#include "TestHome.h"

namespace fs = std::filesystem;

namespace {
void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A sound theme and a PATH of the test's own: no real player, no real sound files.
class SoundTest : public ::testing::Test {
protected:
    fs::path Root() const { return test_.Folder(); }

    // A stand-in player that notes the file it was given, then takes its time like a sound.
    void InstallPlayer(const char* name)
    {
        WriteFile(Root() / "bin" / name, "#!/bin/sh\nprintf '%s' \"$1\" > '" + Played().string() +
                                             ".part'\n/bin/mv '" + Played().string() + ".part' '" + Played().string() +
                                             "'\nexec /bin/sleep 3 </dev/null >/dev/null 2>&1\n");
        fs::permissions(Root() / "bin" / name, fs::perms::owner_all);
    }
    fs::path Played() const { return Root() / "played"; }
    std::string WaitForPlayed() const
    {
        for (int i = 0; i < 500 && !fs::exists(Played()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(Played(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TestHome test_{"sound"};
    ScopedEnv dataHome_{"XDG_DATA_HOME", (Root() / "data").string()};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", (Root() / "system").string()};
    ScopedEnv path_{"PATH", (Root() / "bin").string()};
    TDesktopSoundPlayer player_;
};

// Generous: a blocking call would take the stand-in player's three seconds.
constexpr auto kAtOnce = std::chrono::milliseconds(1500);
}  // namespace

TEST_F(SoundTest, AWaveGoesToThePlayerWhichIsLeftRunning)
{
    InstallPlayer("paplay");
    const fs::path sound = Root() / "data/sounds/freedesktop/stereo/service-login.oga";
    WriteFile(sound, "OggS");

    const auto start = std::chrono::steady_clock::now();
    player_.PlayWave(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_EQ(WaitForPlayed(), sound.string());
}

TEST_F(SoundTest, AplayIsGivenOnlyWaveFiles)
{
    InstallPlayer("aplay");
    WriteFile(Root() / "system/sounds/freedesktop/stereo/service-logout.oga", "OggS");
    const fs::path wave = Root() / "system/sounds/freedesktop/stereo/service-logout.wav";
    WriteFile(wave, "RIFF");

    player_.PlayWave(2);
    EXPECT_EQ(WaitForPlayed(), wave.string());
}

TEST_F(SoundTest, WithoutPlayerOrSoundEveryCallReturnsAtOnce)
{
    WriteFile(Root() / "data/sounds/freedesktop/stereo/bell.oga", "OggS");
    const auto start = std::chrono::steady_clock::now();
    for (int index : {-1, 0, 1, 2, 3, 4, 5, 99})
        player_.PlayWave(index);
    InstallPlayer("paplay");
    player_.PlayWave(3);  // no sound file for it
    for (int sound : {0, 1, 4, 5, 12, 77})
        player_.PlayStandard(sound);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_FALSE(fs::exists(Played()));
}
