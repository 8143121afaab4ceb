// The .eml registration in a temporary home: brisko.desktop, mimeapps.list and the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mime/msExceptions.h"
#include "platform/EmlRegistration.h"
#include "platform/RegistrySettings.h"

namespace fs = std::filesystem;

namespace {
// Reads a whole file as bytes. A missing file gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content)
{
    // Creates the parent folders first, so writes into the fresh temporary home succeed.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string SavedHandler()
{
    return ReadRegistryText(BriskoRegistryKey, "OriFiles\\EML", "ProgrEML", "<none>");
}

std::string SavedFlag()
{
    // The unnamed value of OriFiles is the flag recording that the original handler was saved.
    return ReadRegistryText(BriskoRegistryKey, "OriFiles", "", "<none>");
}

class EmlRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new folder. HOME, both XDG variables and the registry file all point
        // into it, so TearDown removes everything a test wrote.
        std::string pattern = (fs::temp_directory_path() / "brisko-eml-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern's own buffer, so afterwards pattern holds the
        // real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        ::setenv("BRISKO_REGISTRY", (home_ / "Brisko.registry").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home_); }

    std::string MimeApps() const { return ReadFile(MimeAppsListPath()); }

    fs::path home_;
};
}  // namespace

TEST_F(EmlRegistrationTest, PathsFollowXdgThenHome)
{
    EXPECT_EQ(BriskoDesktopFilePath(), (home_ / "data/applications/brisko.desktop").string());
    EXPECT_EQ(MimeAppsListPath(), (home_ / "config/mimeapps.list").string());
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // With XDG_DATA_HOME unset and a relative XDG_CONFIG_HOME, both paths fall back under HOME; a
    // relative value is ignored.
    EXPECT_EQ(BriskoDesktopFilePath(), (home_ / ".local/share/applications/brisko.desktop").string());
    EXPECT_EQ(MimeAppsListPath(), (home_ / ".config/mimeapps.list").string());
}

TEST_F(EmlRegistrationTest, RegisterWritesTheDesktopFileAndKeepsOtherLines)
{
    // CRLF lines, a spaced rfc822 line under Default Applications, a same-type line under Added
    // Associations, and no final line end.
    const std::string before = "# my associations\r\n"
                               "[Added Associations]\r\n"
                               "message/rfc822=other.desktop;\r\n"
                               "\r\n"
                               "[Default Applications]\r\n"
                               "text/html=firefox.desktop\r\n"
                               "message/rfc822 = other.desktop;\r\n"
                               "image/png=viewer.desktop";
    WriteFile(MimeAppsListPath(), before);
    // The handler is the Default Applications value, read with the spaces around '=' trimmed and
    // its trailing semicolon kept.
    EXPECT_EQ(CurrentEmlHandler(), "other.desktop;");

    // The path holds a space, so Exec must quote it.
    RegisterEml("/opt/brisko 1/bin/brisko");

    EXPECT_EQ(ReadFile(BriskoDesktopFilePath()), "[Desktop Entry]\n"
                                                 "Type=Application\n"
                                                 "Name=TWL eMail\n"
                                                 "Exec=\"/opt/brisko 1/bin/brisko\" %f\n"
                                                 "MimeType=message/rfc822;\n"
                                                 "Terminal=false\n");
    // Only the rfc822 line under Default Applications changes, and it is rewritten without spaces.
    // CRLF ends, the other lines and the missing final line end all stay.
    EXPECT_EQ(MimeApps(), "# my associations\r\n"
                          "[Added Associations]\r\n"
                          "message/rfc822=other.desktop;\r\n"
                          "\r\n"
                          "[Default Applications]\r\n"
                          "text/html=firefox.desktop\r\n"
                          "message/rfc822=brisko.desktop;\r\n"
                          "image/png=viewer.desktop");
    EXPECT_TRUE(EmlRegisteredToBrisko());

    // RestoreEml writes the saved handler back into the same line.
    RestoreEml();
    EXPECT_EQ(MimeApps(), "# my associations\r\n"
                          "[Added Associations]\r\n"
                          "message/rfc822=other.desktop;\r\n"
                          "\r\n"
                          "[Default Applications]\r\n"
                          "text/html=firefox.desktop\r\n"
                          "message/rfc822=other.desktop;\r\n"
                          "image/png=viewer.desktop");
    EXPECT_FALSE(EmlRegisteredToBrisko());
}

// Exec escaping works in two layers. Inside the quotes, '"', '$' and '\' get a backslash, and
// every backslash is then doubled for the file. So '"' becomes \\", a backslash becomes four, '%'
// doubles and a newline becomes \n.
TEST_F(EmlRegistrationTest, ExecQuotesTheProgramPath)
{
    struct Case {
        const char* name;
        std::string path;
        std::string exec;
    } cases[] = {
        {"plain", "/usr/bin/brisko", "Exec=\"/usr/bin/brisko\" %f"},
        {"percent", "/opt/100%/brisko", "Exec=\"/opt/100%%/brisko\" %f"},
        {"quote and dollar", "/opt/a\"$b/brisko", "Exec=\"/opt/a\\\\\"\\\\$b/brisko\" %f"},
        {"backslash", "/opt/a\\b", "Exec=\"/opt/a\\\\\\\\b\" %f"},
        {"newline", "/opt/a\nb", "Exec=\"/opt/a\\nb\" %f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call overwrites the desktop file, so only the current case is checked.
        RegisterEml(c.path);
        EXPECT_NE(ReadFile(BriskoDesktopFilePath()).find("\n" + c.exec + "\n"), std::string::npos);
    }
}

TEST_F(EmlRegistrationTest, AddsTheSectionOrTheLineWhenMissing)
{
    struct Case {
        const char* name;
        std::string before, registered;
    } cases[] = {
        {"no file", "", "[Default Applications]\nmessage/rfc822=brisko.desktop;\n"},
        {"other section without final line end", "[Added Associations]\ntext/plain=a.desktop",
         "[Added Associations]\ntext/plain=a.desktop\n\n[Default Applications]\nmessage/rfc822=brisko.desktop;\n"},
        {"section without the type", "[Default Applications]\ntext/plain=a.desktop\n",
         "[Default Applications]\nmessage/rfc822=brisko.desktop;\ntext/plain=a.desktop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole home also clears the registry file, so every case starts with nothing
        // saved.
        fs::remove_all(home_);
        if (!c.before.empty())
            WriteFile(MimeAppsListPath(), c.before);
        RegisterEml("/usr/bin/brisko");
        EXPECT_EQ(MimeApps(), c.registered);
        EXPECT_EQ(SavedHandler(), "");

        RestoreEml();
        // Restoring an empty saved handler leaves no rfc822 handler.
        EXPECT_EQ(CurrentEmlHandler(), "");
        EXPECT_FALSE(EmlRegisteredToBrisko());
    }
}

TEST_F(EmlRegistrationTest, TheOriginalHandlerIsSavedOnlyOnce)
{
    WriteFile(MimeAppsListPath(), "[Default Applications]\nmessage/rfc822=first.desktop;\n");
    EXPECT_EQ(SavedFlag(), "<none>");
    // The first save records the current handler and sets the flag to "1".
    SaveOriginalEmlHandler();
    EXPECT_EQ(SavedFlag(), "1");
    EXPECT_EQ(SavedHandler(), "first.desktop;");

    WriteFile(MimeAppsListPath(), "[Default Applications]\nmessage/rfc822=second.desktop;\n");
    // With the flag set, neither a later save nor repeated registering replaces the first handler.
    SaveOriginalEmlHandler();
    RegisterEml("/usr/bin/brisko");
    RegisterEml("/usr/bin/brisko");
    EXPECT_EQ(SavedHandler(), "first.desktop;");

    RestoreEml();
    EXPECT_EQ(CurrentEmlHandler(), "first.desktop;");
}

TEST_F(EmlRegistrationTest, RestoreLeavesHandlersItDidNotSet)
{
    const std::string list = "[Default Applications]\nmessage/rfc822=mine.desktop;\n";
    WriteFile(MimeAppsListPath(), list);
    // Never registered: the list stays byte for byte the same.
    RestoreEml();
    EXPECT_EQ(MimeApps(), list);

    fs::remove(MimeAppsListPath());
    RegisterEml("/usr/bin/brisko");
    // The user set another handler after registering, so restore leaves it.
    WriteFile(MimeAppsListPath(), list);
    RestoreEml();
    EXPECT_EQ(MimeApps(), list);
}

TEST_F(EmlRegistrationTest, MailtoLinksGetADesktopFileOfTheirOwnAndTheOldHandlerBack)
{
    const std::string before = "[Default Applications]\nmessage/rfc822=other.desktop;\n"
                               "x-scheme-handler/mailto=webmail.desktop;\n";
    WriteFile(MimeAppsListPath(), before);
    RegisterMailto("/usr/bin/brisko");
    // Registering twice still keeps the first saved mailto handler. The rfc822 entry is untouched,
    // and the desktop file passes %u.
    RegisterMailto("/usr/bin/brisko");
    EXPECT_TRUE(MailtoRegisteredToBrisko());
    EXPECT_EQ(CurrentEmlHandler(), "other.desktop;");
    const std::string desktop = ReadFile(BriskoMailtoDesktopFilePath());
    EXPECT_NE(desktop.find("Exec=\"/usr/bin/brisko\" %u\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=x-scheme-handler/mailto;\n"), std::string::npos) << desktop;

    RestoreMailto();
    // The list comes back exactly as it was.
    EXPECT_EQ(MimeApps(), before);
}

TEST_F(EmlRegistrationTest, AListThatCannotBeOpenedIsNotOverwritten)
{
    // A link to itself cannot be opened, whatever rights the test runs with.
    fs::create_directories(fs::path(MimeAppsListPath()).parent_path());
    // A link to itself fails to open at once.
    fs::create_symlink(MimeAppsListPath(), MimeAppsListPath());
    // The failure throws before the list is replaced or the original handler is saved, so the link
    // and the flag stay as they were.
    EXPECT_THROW(RegisterEml("/usr/bin/brisko"), EFOpenError);
    EXPECT_TRUE(fs::is_symlink(MimeAppsListPath()));
    EXPECT_EQ(SavedFlag(), "<none>");
}

// Dotfile managers keep mimeapps.list elsewhere and link to it; desktops read it with the
// mode the user gave it. Both stay as they were.
TEST_F(EmlRegistrationTest, TheListKeepsItsModeAndALinkIsWrittenThrough)
{
    const struct {
        const char* name;
        bool viaLink;
        fs::perms mode;
    } cases[] = {
        {"plain file 0644", false, fs::perms(0644)},
        {"plain file 0640", false, fs::perms(0640)},
        {"link to a file 0644", true, fs::perms(0644)},
        {"no list yet", false, fs::perms::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only config and dotfiles are removed, keeping the registry between cases. RestoreEml at
        // the end of each case puts things back.
        fs::remove_all(home_ / "config");
        fs::remove_all(home_ / "dotfiles");
        const std::string list = MimeAppsListPath();
        const std::string target = c.viaLink ? (home_ / "dotfiles" / "mimeapps.list").string() : list;
        // perms::none marks the case where no list exists yet.
        if (c.mode != fs::perms::none) {
            WriteFile(target, "[Default Applications]\ntext/html=firefox.desktop\n");
            fs::permissions(target, c.mode);
        }
        if (c.viaLink) {
            fs::create_directories(fs::path(list).parent_path());
            fs::create_symlink(target, list);
        }

        RegisterEml("/usr/bin/brisko");

        // A link stays a link, and the write goes to its target.
        EXPECT_EQ(fs::is_symlink(list), c.viaLink);
        EXPECT_NE(ReadFile(target).find("message/rfc822=brisko.desktop;"), std::string::npos);
        // A newly created list gets 0644.
        const fs::perms expected = c.mode == fs::perms::none ? fs::perms(0644) : c.mode;
        // The mask drops everything but the permission bits before comparing.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, expected);
        RestoreEml();
    }
}
