// Connection set files: private-profile reading rules, rewrites that keep what they do not
// change, CR LF output, mode 0600.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "mime/msExceptions.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {
// Each test gets an empty folder named after the process id, with path_ inside it naming Home.Set.
// That file does not exist until a test writes it, and the whole folder is removed afterwards with
// whatever the test left.
class IniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("brisko-ini-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = (folder_ / "Home.Set").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes in binary so line ends reach the file exactly as given, letting the tests mix LF and
    // CR LF.
    void Put(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::string Get() const
    {
        std::ifstream file(path_, std::ios::binary);
        // Reads the whole file in binary so the CR LF that Save writes can be compared byte for
        // byte.
        return std::string((std::istreambuf_iterator<char>(file)), {});
    }

    fs::path folder_;
    std::string path_;
};
}  // namespace

TEST_F(IniFileTest, ReadsLikeThePrivateProfileFunctions)
{
    // Lines end in LF or CR LF, and a line starting with ';' is a comment. The first key comes
    // before any section, the RASSet header has blanks inside its brackets, and Quoted's value is
    // wrapped in quotes around inner blanks.
    Put("; comment=1\n[ProgSet]\nTimeout=90\r\n  iniDESCRIPT =  Office Set  \n;Skip=1\n"
        "[ RASSet ]\nRASService=x7\nLANClient=1\nQuoted=\"  kept  \"\n[Empty]\n");
    struct Case {
        const char *name, *section, *key, *value;
    } cases[] = {
        {"LF and CR LF lines", "ProgSet", "Timeout", "90"},
        {"names without case, blanks trimmed", "progset", "IniDescript", "Office Set"},
        {"commented key is absent", "ProgSet", "Skip", "default"},
        {"key before any section is absent", "", "comment", "default"},
        {"blanks around the section name", "RASSet", "LANClient", "1"},
        {"matching quotes removed", "RASSet", "Quoted", "  kept  "},
        {"missing key", "Empty", "Timeout", "default"},
        {"missing section", "POPClient", "Server", "default"},
    };
    IniFile ini(path_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.value);
    }
    EXPECT_EQ(ini.ReadInteger("ProgSet", "Timeout", 60), 90);
    // x7 is not a decimal integer, so ReadInteger returns its default 0 rather than a partial
    // number.
    EXPECT_EQ(ini.ReadInteger("RASSet", "RASService", 0), 0) << "not a number gives the default";
    EXPECT_TRUE(ini.ReadBool("RASSet", "LANClient", false));
    EXPECT_TRUE(ini.ReadBool("RASSet", "Missing", true));
}

TEST(ParseInteger, AcceptsOnlyDecimalIntegers)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"0", 0}, {"25000", 25000}, {"-1", -1}, {"+7", 7}, {"2147483647", 2147483647},
        {"2147483648", -99}, {"", -99}, {"-", -99}, {"12a", -99}, {" 12", -99}, {"0x10", -99}, {"1.5", -99},
    };
    // 2147483648 is one beyond the largest int, so it gives the default -99 like the malformed
    // texts. A leading sign is accepted, but leading blanks, hex and fractions are not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInteger(c.text, -99), c.value);
    }
}

TEST_F(IniFileTest, RewriteKeepsCommentsAndUnknownKeysAndWritesCrLf)
{
    Put("; written by hand\n[ProgSet]\nTimeout=60\nColour=blue\n\n[Unknown]\nA=1\n");
    IniFile ini(path_);
    // Section and key match without case. The existing Timeout line is rewritten in place with
    // this call's spelling. A new key goes to the end of its section, before the blank line. An
    // unknown section is appended at the end of the file.
    ini.WriteInteger("PROGSET", "timeout", 120);
    ini.WriteString("ProgSet", "IniDescript", "Office");
    ini.WriteBool("RASSet", "LANClient", true);
    ini.Save();
    EXPECT_EQ(Get(), "; written by hand\r\n[ProgSet]\r\ntimeout=120\r\nColour=blue\r\nIniDescript=Office\r\n\r\n"
                     "[Unknown]\r\nA=1\r\n[RASSet]\r\nLANClient=1\r\n");
}

TEST_F(IniFileTest, ALineBreakInAValueCannotForgeAKey)
{
    IniFile ini(path_);
    // The CR and the LF each come back as a blank, so the value stays on one line and no
    // SMTPClient section appears on reading.
    ini.WriteString("POPClient", "MailName", "Eve\r\n[SMTPClient]\r\nServer=evil.example");
    ini.Save();
    IniFile back(path_);
    EXPECT_EQ(back.ReadString("SMTPClient", "Server", "none"), "none");
    EXPECT_EQ(back.ReadString("POPClient", "MailName", ""), "Eve  [SMTPClient]  Server=evil.example");
}

TEST_F(IniFileTest, SaveCreatesTheFileWithMode0600AndReplacesIt)
{
    EXPECT_FALSE(fs::exists(path_));
    IniFile ini(path_);
    EXPECT_FALSE(fs::exists(path_)) << "reading creates nothing";
    ini.WriteInteger("ProgSet", "Timeout", 60);
    ini.Save();
    struct stat first {};
    ASSERT_EQ(::stat(path_.c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 0777, 0600u);
    ::chmod(path_.c_str(), 0644);
    // The second Save replaces the file with a new one rather than rewriting it: the inode
    // changes, the mode set by chmod is back to 0600, and only Home.Set is left in the folder.
    ini.Save();
    struct stat second {};
    ASSERT_EQ(::stat(path_.c_str(), &second), 0);
    EXPECT_NE(first.st_ino, second.st_ino);
    EXPECT_EQ(second.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1) << "no temporary file left";
}

TEST_F(IniFileTest, GarbageNeverBreaksReading)
{
    // The inputs are truncated headers, a NUL inside a value (the length 16 keeps it), a
    // 100000-digit number, 100000 brackets, bare CRs and a lone quote. Each must read as the
    // default 60 or as 5, and a value written afterwards must read back.
    const std::string files[] = {
        "", "[", "]", "=", "[ProgSet", "[ProgSet]\n=\n", std::string("[ProgSet]\nTimeout=\0" "5\n", 16),
        "[ProgSet]\nTimeout=" + std::string(100000, '7'), std::string(100000, '['), "\r\r\r\n\n",
        "[ProgSet]\nTimeout=\"\n", "[ProgSet]]\nTimeout=5\n",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
        Put(text);
        IniFile ini(path_);
        int timeout = ini.ReadInteger("ProgSet", "Timeout", 60);
        EXPECT_TRUE(timeout == 60 || timeout == 5);
        ini.WriteInteger("ProgSet", "Timeout", 30);
        EXPECT_EQ(ini.ReadInteger("ProgSet", "Timeout", 60), 30);
    }
}

TEST_F(IniFileTest, AFileThatCannotBeOpenedIsNotOverwritten)
{
    // A link to itself cannot be opened, whatever rights the test runs with.
    fs::create_symlink(path_, path_);
    // The path is a link to itself, so opening fails. Reading falls back to defaults, and Save
    // must throw EFOpenError and leave the link where it was.
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("ProgSet", "Timeout", 60), 60);
    ini.WriteInteger("ProgSet", "Timeout", 30);
    EXPECT_THROW(ini.Save(), EFOpenError);
    EXPECT_TRUE(fs::is_symlink(path_));
}
