// The registry file: any text round-trips, reading creates nothing, writes replace the file
// whole with mode 0600, and a damaged file still reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "mime/msExceptions.h"
#include "platform/RegistryStore.h"

namespace fs = std::filesystem;

namespace {
// A full section path used as the section name of the file, backslashes and all.
const std::string Key = "Software\\Tarnwel\\Brisko\\SET";

class RegistryStoreTest : public testing::Test {
protected:
    // The folder is per process and removed before and after each test. The file sits one
    // subfolder down, so the first Write must create that subfolder.
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("brisko-registry-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        path_ = (folder_ / "Tarnwel" / "Brisko.registry").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes raw bytes straight to the file, bypassing the store, so tests can set up damaged or
    // hand-made content.
    void Put(const std::string& text) const
    {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }

    fs::path folder_;
    std::string path_;
};
}  // namespace

// The store is a line-based file of sections and name=value lines, yet every case here must
// round-trip. So newlines, '=', brackets, ';', '%', NUL and 8-bit bytes must all survive writing.
TEST_F(RegistryStoreTest, AnyTextRoundTrips)
{
    struct Case {
        const char* name;
        std::string valueName, value;
    } cases[] = {
        {"plain", "DFUIniName", "Home"},
        {"empty value", "MailPath", ""},
        {"newlines", "Note", "line 1\r\nline 2\n"},
        {"leading and trailing blanks", "  padded  ", "  both ends  "},
        {"equals in the name", "a=b", "c=d"},
        {"percent", "100%", "%41 is not A"},
        {"section-like name", "[SET]", "]["},
        {"comment-like name", ";not a comment", "#"},
        {"8-bit bytes and NUL", std::string("\xE4\xF6", 2), std::string("x\0\xFFy", 4)},
        {"empty name", "", "default value"},
    };
    // One store takes every write, and each write replaces the whole file, so the reads check that
    // earlier values survive later writes.
    RegistryStore store(path_);
    for (const Case& c : cases)
        store.Write(Key, c.valueName, c.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.Read(Key, c.valueName), c.value);
    }
}

// The second write differs only in case, so it updates the same value. The file keeps the spelling
// of the first write.
TEST_F(RegistryStoreTest, NamesAndSectionsIgnoreCase)
{
    RegistryStore store(path_);
    store.Write(Key, "ShowMaxi", "1");
    store.Write("software\\tarnwel\\brisko\\set", "SHOWMAXI", "0");
    EXPECT_EQ(store.Read(Key, "showmaxi"), "0");
    std::ifstream file(path_);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text.find("SHOWMAXI"), std::string::npos) << "one value, written under its first name";
}

// A missing value reads as nullopt rather than an empty string.
TEST_F(RegistryStoreTest, ReadingCreatesNothing)
{
    RegistryStore store(path_);
    EXPECT_EQ(store.Read(Key, "DFUIniName"), std::nullopt);
    EXPECT_FALSE(fs::exists(folder_));
}

// The file must be 0600 and its folder 0700.
TEST_F(RegistryStoreTest, WriteReplacesTheFileWithMode0600InAFolderOf0700)
{
    RegistryStore store(path_);
    store.Write(Key, "DFUIniName", "Home");
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(fs::path(path_).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    store.Write(Key, "DFUIniName", "Office");
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    // A different inode after the second write shows the file was replaced by a rename rather than
    // rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file is renamed over the old one";
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    // The folder must hold only the registry file afterwards.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path_).parent_path()), {}), 1) << "no temporary file left";
}

// Making the folder read-only stops the store from creating its new file.
TEST_F(RegistryStoreTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    RegistryStore store(path_);
    store.Write(Key, "DFUIniName", "Home");
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(fs::path(path_).parent_path().c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_THROW(store.Write(Key, "DFUIniName", "Office"), EFCreateError);
    // Write rights are restored before the read and before TearDown, so the folder can be removed.
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_all);
    EXPECT_EQ(store.Read(Key, "DFUIniName"), "Home");
}

// In these cases, lines without '=' and lines before the first section are skipped, and an
// unterminated header opens no section. CR LF endings and very long lines read normally, and a
// section that appears again keeps collecting values.
TEST_F(RegistryStoreTest, ADamagedFileReadsAsFarAsItCan)
{
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> value;
    } cases[] = {
        {"empty file", "", std::nullopt},
        {"half-written last line", "[" + Key + "]\nRtrvMode=2\nFontNa", "2"},
        {"value before any section", "RtrvMode=3\n[" + Key + "]\n", std::nullopt},
        {"garbage lines skipped", "\x01\x02garbage\n[" + Key + "]\nno equals sign\nRtrvMode=2\n", "2"},
        {"CR LF lines", "[" + Key + "]\r\nRtrvMode=2\r\n", "2"},
        {"NUL bytes", std::string("[\0]\n", 4) + "[" + Key + "]\nRtrvMode=2\n", "2"},
        {"broken escape kept", "[" + Key + "]\nRtrvMode=%4\n", "%4"},
        {"repeated section continues", "[" + Key + "]\nA=1\n[Other]\n[" + Key + "]\nRtrvMode=2\n", "2"},
        {"unterminated section header", "[" + Key + "\nRtrvMode=2\n", std::nullopt},
        {"long line", "[" + Key + "]\nRtrvMode=" + std::string(100000, '9') + "\n", std::string(100000, '9')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.file);
        // A fresh store per case reads the file exactly as Put left it.
        EXPECT_EQ(RegistryStore(path_).Read(Key, "RtrvMode"), c.value);
    }
}

// Writing over the damaged file keeps the value it could read and drops the junk and the cut-off
// line.
TEST_F(RegistryStoreTest, WritingOverADamagedFileKeepsWhatItCouldRead)
{
    Put("[" + Key + "]\nRtrvMode=2\n\x01junk\nFontNa");
    RegistryStore store(path_);
    store.Write(Key, "FontSize", "12");
    EXPECT_EQ(store.Read(Key, "RtrvMode"), "2");
    EXPECT_EQ(store.Read(Key, "FontSize"), "12");
}

// BRISKO_REGISTRY wins outright. Otherwise the path uses an absolute XDG_CONFIG_HOME, and failing
// that HOME/.config. A relative or empty XDG_CONFIG_HOME counts as absent.
TEST(RegistryFilePath, FollowsTheEnvironment)
{
    std::string saved[3];
    const char* names[] = {"BRISKO_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    for (int i = 0; i < 3; ++i)
        saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "\x01";
    struct Case {
        const char *name, *registry, *config, *home, *path;
    } cases[] = {
        {"override", "/tmp/r.registry", "/cfg", "/home/u", "/tmp/r.registry"},
        {"XDG_CONFIG_HOME", "", "/cfg", "/home/u", "/cfg/Tarnwel/Brisko.registry"},
        {"relative XDG ignored", "", "cfg", "/home/u", "/home/u/.config/Tarnwel/Brisko.registry"},
        {"HOME", "", "", "/home/u", "/home/u/.config/Tarnwel/Brisko.registry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("BRISKO_REGISTRY", c.registry, 1);
        ::setenv("XDG_CONFIG_HOME", c.config, 1);
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(RegistryFilePath(), c.path);
    }
    // EXPECT failures do not leave the test, so this restore always runs.
    for (int i = 0; i < 3; ++i) {
        if (saved[i] == "\x01")
            ::unsetenv(names[i]);
        else
            ::setenv(names[i], saved[i].c_str(), 1);
    }
}

TEST_F(RegistryStoreTest, AFileThatCannotBeOpenedIsNotOverwritten)
{
    // A link to itself cannot be opened, whatever rights the test runs with.
    fs::create_directories(fs::path(path_).parent_path());
    // A link pointing at itself fails to open, so the store can neither read nor write through it.
    fs::create_symlink(path_, path_);
    RegistryStore store(path_);
    EXPECT_EQ(store.Read(Key, "DFUIniName"), std::nullopt);
    // Write must throw instead of replacing the link with a fresh file; the symlink is still there
    // afterwards.
    EXPECT_THROW(store.Write(Key, "FontSize", "12"), EFOpenError);
    EXPECT_TRUE(fs::is_symlink(path_));
}
