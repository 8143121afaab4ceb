// Connection set files over a temporary data root: defaults, key order, cuts, the carried
// MailMaxSize, the dial entry index and the caption.
#include <gtest/gtest.h>

#include "TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/ConnectionSets.h"
#include "platform/ProgramSettings.h"

namespace fs = std::filesystem;

namespace {
// Fixture giving each test its own data root from TestHome. Set files live in its "home" folder,
// which is where ConnectionSetPath resolves, as the first test's expected path shows.
class ConnectionSetsTest : public testing::Test {
protected:
    // folder_ is initialised from home_, so home_ must stay declared first: members are built in
    // declaration order.
    TestHome home_{"sets"};
    const fs::path folder_ = home_.Folder();
    // The home folder must exist before a set is written or looked up, because Put does not create
    // directories.
    void SetUp() override { fs::create_directories(folder_ / "home"); }
    void Put(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps line ends exactly as given. The LF-only texts written here show that
        // the reader accepts them, while WriteConnectionSet produces CRLF.
        std::ofstream(ConnectionSetPath(name), std::ios::binary) << text;
    }
    std::string Get(const std::string& name) const
    {
        std::ifstream file(ConnectionSetPath(name), std::ios::binary);
        // Reads the whole file byte for byte. A missing file gives an empty string.
        return std::string((std::istreambuf_iterator<char>(file)), {});
    }
};

// Every field differs from its default, so a round trip that dropped or defaulted any key would
// show. The password holds '=' to prove it survives the key=value form.
TClientRec SampleSet()
{
    TClientRec client;
    client.Timeout = 90;
    client.IniDescript = "Office";
    client.RASService = 2;
    client.LANClient = true;
    client.POPServer = "pop.example.org:995";
    client.UserName = "jo";
    client.Password = "s3cr=t";
    client.POPPort = 1110;
    client.MailAddress = "jo@example.org";
    client.MailName = "Jo Example";
    client.CharSet = 1;
    client.Encoding = 1;
    client.SMTPServer = "smtp.example.org";
    client.SMTPPort = 587;
    client.SMTPIdent = true;
    client.ReturAddress = "reply@example.org";
    return client;
}
}  // namespace

TEST_F(ConnectionSetsTest, FirstStartWithAnEmptyRegistryReadsTheEmptySet)
{
    TProgRec prog;
    TProgComponents components;
    // With nothing stored, DFUIniName comes back empty, so the set path is just the extension in
    // the home folder.
    ReadProgramSettings(prog, components);
    EXPECT_EQ(ConnectionSetPath(prog.DFUIniName), (folder_ / "home" / ".Set").string());
    // Starting from the filled sample shows that reading a missing file resets every field to its
    // default rather than leaving the old values.
    TClientRec client = SampleSet();
    // A missing file leaves mailMaxSize as passed (see MailMaxSizeMissingKeepsThePreviousValue),
    // so the 25000 checked below is DefaultMailMaxSize itself.
    int mailMaxSize = DefaultMailMaxSize;
    ReadConnectionSet(ConnectionSetPath(prog.DFUIniName), client, mailMaxSize);
    EXPECT_EQ(client.IniDescript, "Empty");
    EXPECT_EQ(client.POPPort, 110);
    EXPECT_EQ(client.SMTPPort, 25);
    EXPECT_EQ(client.Timeout, 60);
    EXPECT_EQ(client.RASService, 0);
    EXPECT_FALSE(client.LANClient);
    EXPECT_EQ(client.POPServer, "");
    EXPECT_EQ(client.Password, "");
    EXPECT_EQ(mailMaxSize, 25000);
    // The caption is a fixed prefix followed by IniDescript.
    EXPECT_EQ(ConnectionSetCaption(client), "Brisko for: Empty");
    // Reading a set never creates its file.
    EXPECT_FALSE(fs::exists(ConnectionSetPath("")));
}

TEST_F(ConnectionSetsTest, WrittenSetReadsBackWithKeysInOrder)
{
    WriteConnectionSet(ConnectionSetPath("Office"), SampleSet(), 40000);
    TClientRec back;
    // Starting at 0 ensures the 40000 below can only have come from the file.
    int mailMaxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Office"), back, mailMaxSize);
    TClientRec sample = SampleSet();
    EXPECT_EQ(back.Timeout, sample.Timeout);
    EXPECT_EQ(back.IniDescript, sample.IniDescript);
    EXPECT_EQ(back.RASService, sample.RASService);
    EXPECT_EQ(back.LANClient, sample.LANClient);
    EXPECT_EQ(back.POPServer, "pop.example.org:995") << "host:port is kept as one text";
    EXPECT_EQ(back.POPPort, 1110) << "the port is a key of its own";
    EXPECT_EQ(back.UserName, sample.UserName);
    EXPECT_EQ(back.Password, sample.Password);
    EXPECT_EQ(back.MailAddress, sample.MailAddress);
    EXPECT_EQ(back.MailName, sample.MailName);
    EXPECT_EQ(back.CharSet, 1);
    EXPECT_EQ(back.Encoding, 1);
    EXPECT_EQ(back.SMTPServer, sample.SMTPServer);
    EXPECT_EQ(back.SMTPPort, 587);
    EXPECT_TRUE(back.SMTPIdent);
    EXPECT_EQ(back.ReturAddress, sample.ReturAddress);
    EXPECT_EQ(mailMaxSize, 40000);

    std::string text = Get("Office");
    // The password is stored in a scrambled form, so its plain text must not appear.
    EXPECT_EQ(text.find("s3cr=t"), std::string::npos) << "no plain password in the file";
    // Expected key order, with CRLF line ends and booleans as 1. MailMaxSize sits in [RASSet]
    // between RASService and LANClient. The text is split around the Password value because its
    // scrambled form is not fixed here.
    const char* order[] = {"[ProgSet]\r\nTimeout=90\r\nIniDescript=Office\r\n",
                           "[RASSet]\r\nRASService=2\r\nMailMaxSize=40000\r\nLANClient=1\r\n",
                           "[POPClient]\r\nServer=pop.example.org:995\r\nUserName=jo\r\nPassword=",
                           "\r\nDefPort=1110\r\nMailAddress=jo@example.org\r\nMailName=Jo Example\r\nCharSet=1\r\n"
                           "Encoding=1\r\n[SMTPClient]\r\nServer=smtp.example.org\r\nDefPort=587\r\nSMTPIdent=1\r\n"
                           "ReturAddress=reply@example.org\r\n"};
    size_t at = 0;
    for (const char* piece : order) {
        SCOPED_TRACE(piece);
        // Each piece is searched from where the previous one began, so the pieces must appear in
        // this order.
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
}

TEST_F(ConnectionSetsTest, RewritingKeepsCommentsAndUnknownKeys)
{
    // LF-only input with a leading comment, an unknown key inside a known section and a whole
    // unknown section.
    Put("Office", "; my office account\n[ProgSet]\nTimeout=30\nWindowColour=blue\n[Vigrel]\nInterval=5\n");
    TClientRec client;
    int mailMaxSize = DefaultMailMaxSize;
    ReadConnectionSet(ConnectionSetPath("Office"), client, mailMaxSize);
    client.Timeout = 45;
    WriteConnectionSet(ConnectionSetPath("Office"), client, mailMaxSize);
    std::string text = Get("Office");
    // rfind(..., 0) == 0 is a starts-with test. The comment stays first, Timeout is updated in
    // place ahead of the unknown key, and the lines are rewritten with CRLF.
    EXPECT_EQ(text.rfind("; my office account\r\n[ProgSet]\r\nTimeout=45\r\nWindowColour=blue\r\n", 0), 0u) << text;
    // The unknown section survives, in any position.
    EXPECT_NE(text.find("[Vigrel]\r\nInterval=5\r\n"), std::string::npos) << text;
}

TEST_F(ConnectionSetsTest, MailMaxSizeMissingKeepsThePreviousValue)
{
    Put("WithSize", "[RASSet]\nMailMaxSize=80000\n");
    Put("WithoutSize", "[ProgSet]\nIniDescript=Laptop\n");
    TClientRec client;
    int mailMaxSize = DefaultMailMaxSize;
    // A file without the key leaves the value passed in unchanged.
    ReadConnectionSet(ConnectionSetPath("WithoutSize"), client, mailMaxSize);
    EXPECT_EQ(mailMaxSize, 25000);
    // A file with the key replaces it: 25000 becomes 80000.
    ReadConnectionSet(ConnectionSetPath("WithSize"), client, mailMaxSize);
    EXPECT_EQ(mailMaxSize, 80000);
    ReadConnectionSet(ConnectionSetPath("WithoutSize"), client, mailMaxSize);
    EXPECT_EQ(mailMaxSize, 80000);
    // A missing file is treated like a file without the key.
    ReadConnectionSet(ConnectionSetPath("Missing"), client, mailMaxSize);
    EXPECT_EQ(mailMaxSize, 80000);
}

TEST_F(ConnectionSetsTest, LongTextsAreCutWhenRead)
{
    std::string umlauts;
    for (int i = 0; i < 30; ++i)
        umlauts += "\xC3\xA4";  // 60 bytes of two-byte characters
    // Each value is longer than its limit. Server has 50 bytes, UserName 41, MailName 45 bytes of
    // 0xE4 (not valid UTF-8), and IniDescript is 'x' plus 60 bytes of two-byte characters.
    Put("Long", "[ProgSet]\nIniDescript=x" + umlauts + "\n[POPClient]\nServer=" + std::string(50, 's') +
                    "\nUserName=" + std::string(41, 'u') + "\nMailName=" + std::string(45, '\xE4') + "\n");
    TClientRec client;
    int mailMaxSize = DefaultMailMaxSize;
    ReadConnectionSet(ConnectionSetPath("Long"), client, mailMaxSize);
    // 61 bytes in, 59 out: 'x' plus 29 whole characters, with the cut backed off to a character
    // boundary.
    EXPECT_EQ(client.IniDescript, "x" + umlauts.substr(0, 58)) << "a character is never split";
    EXPECT_EQ(client.POPServer, std::string(40, 's'));
    EXPECT_EQ(client.UserName, std::string(40, 'u'));
    // 45 bytes that are not UTF-8 are cut at byte 40 without any boundary search.
    EXPECT_EQ(client.MailName, std::string(40, '\xE4')) << "8-bit text that is not UTF-8 cuts at the limit";

    // A 30-character password comes back as 25 after a write and read.
    client.Password = std::string(30, 'p');
    WriteConnectionSet(ConnectionSetPath("Long"), client, mailMaxSize);
    ReadConnectionSet(ConnectionSetPath("Long"), client, mailMaxSize);
    EXPECT_EQ(client.Password, std::string(25, 'p'));
}

TEST_F(ConnectionSetsTest, UnreadableNumbersGiveDefaults)
{
    // Covers non-numeric, empty and trailing-junk numbers, plus an empty stored password.
    Put("Bad", "[ProgSet]\nTimeout=sixty\n[POPClient]\nDefPort=\nPassword=\n[SMTPClient]\nDefPort=25x\n[RASSet]\n"
               "MailMaxSize=big\n");
    TClientRec client;
    // 30000 is not the default, so keeping it proves an unreadable MailMaxSize is handled like a
    // missing one.
    int mailMaxSize = 30000;
    ReadConnectionSet(ConnectionSetPath("Bad"), client, mailMaxSize);
    // "sixty" gives the default timeout of 60.
    EXPECT_EQ(client.Timeout, 60);
    EXPECT_EQ(client.POPPort, 110);
    EXPECT_EQ(client.SMTPPort, 25);
    EXPECT_EQ(client.Password, "") << "an empty stored password is no password";
    EXPECT_EQ(mailMaxSize, 30000);
}

TEST(DialEntryIndex, OutOfRangeBecomesZeroAndALanSetMinusOne)
{
    struct Case {
        const char* name;
        int rasService;
        bool lan;
        int entries;
        int index;
    } cases[] = {
        {"in range", 2, false, 3, 2},
        {"beyond the entries", 7, false, 3, 0},
        {"negative", -1, false, 3, 0},
        {"no entries at all", 0, false, 0, 0},
        {"no entries, index 4", 4, false, 0, 0},
        {"LAN set", 1, true, 3, -1},
        {"LAN set without entries", 0, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientRec client;
        client.RASService = c.rasService;
        client.LANClient = c.lan;
        // A LAN set gives -1 in every case. Otherwise the index is kept only when 0 <= index <
        // entries, and anything else gives 0, even when there are no entries at all.
        EXPECT_EQ(DialEntryIndex(client, c.entries), c.index);
    }
}

TEST(ConnectionSetCaption, IsCutTo78Characters)
{
    TClientRec client;
    client.IniDescript = std::string(70, 'd');
    // The prefix is 12 characters, so a 70-character description is cut to 66 to make 78 in all.
    EXPECT_EQ(ConnectionSetCaption(client), "Brisko for: " + std::string(66, 'd'));
    client.IniDescript = "Home";
    EXPECT_EQ(ConnectionSetCaption(client), "Brisko for: Home");
}

TEST_F(ConnectionSetsTest, ASetFileIsFoundWhateverTheCaseOfItsName)
{
    // The file is written directly with a lower-case ".set", bypassing ConnectionSetPath.
    std::ofstream(folder_ / "home" / "Sample.set", std::ios::binary) << "[ProgSet]\r\nIniDescript=Lower case\r\n";
    TClientRec client;
    int mailMaxSize = DefaultMailMaxSize;
    ReadConnectionSet(ConnectionSetPath("Sample"), client, mailMaxSize);
    EXPECT_EQ(client.IniDescript, "Lower case");
    // The name is matched without regard to case, and the existing file's own spelling is
    // returned.
    EXPECT_EQ(ConnectionSetPath("sample"), (folder_ / "home" / "Sample.set").string());
    // When no file matches, the path is the name as given plus ".Set".
    EXPECT_EQ(ConnectionSetPath("Other"), (folder_ / "home" / "Other.Set").string());
}

// Sets written before the security keys existed are the plain connections they always were.
TEST_F(ConnectionSetsTest, ASetWithoutSecurityKeysReadsAsPlainConnectionsWithoutLogin)
{
    // The [Security] section holds only SMTPSecurity=7, which is not a valid choice.
    Put("Old", "[POPClient]\r\nServer=pop.example.org\r\n[SMTPClient]\r\nServer=smtp.example.org\r\n"
               "[Security]\r\nSMTPSecurity=7\r\n");
    TClientRec client;
    int mailMaxSize = DefaultMailMaxSize;
    ReadConnectionSet(ConnectionSetPath("Old"), client, mailMaxSize);
    EXPECT_EQ(client.POPSecurity, ssNone);
    // Every security field falls back to no security and an empty login.
    EXPECT_EQ(client.SMTPSecurity, ssNone) << "an unknown choice reads like a missing one";
    EXPECT_EQ(client.POPTrustedCert, "");
    EXPECT_EQ(client.SMTPUser, "");
    EXPECT_EQ(client.SMTPPassword, "");
    EXPECT_FALSE(client.SMTPAuthWithoutTLS);
}

TEST_F(ConnectionSetsTest, SecurityKeysReadBackAndTheSmtpPasswordIsScrambled)
{
    TClientRec sample = SampleSet();
    sample.POPSecurity = ssSslTls;
    sample.POPTrustedCert = "AB:CD:EF";
    sample.SMTPSecurity = ssStartTls;
    sample.SMTPTrustedCert = "01:02:03";
    sample.SMTPUser = "jo@example.org";
    sample.SMTPPassword = "an app password of some length";
    sample.SMTPAuthWithoutTLS = true;
    // Writes the sample with each security field set away from its default.
    WriteConnectionSet(ConnectionSetPath("Office"), sample, 40000);
    TClientRec back;
    int mailMaxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Office"), back, mailMaxSize);
    EXPECT_EQ(back.POPSecurity, ssSslTls);
    EXPECT_EQ(back.POPTrustedCert, "AB:CD:EF");
    EXPECT_EQ(back.SMTPSecurity, ssStartTls);
    EXPECT_EQ(back.SMTPTrustedCert, "01:02:03");
    EXPECT_EQ(back.SMTPUser, "jo@example.org");
    EXPECT_EQ(back.SMTPPassword, "an app password of some length");
    EXPECT_TRUE(back.SMTPAuthWithoutTLS);
    const std::string text = Get("Office");
    // The SMTP password must not appear in plain text, just like the POP one.
    EXPECT_EQ(text.find("app password"), std::string::npos) << "no plain password in the file";
    // The choices are written as numbers in [Security]: ssSslTls as 2 and ssStartTls as 1, each
    // followed by its certificate key.
    EXPECT_NE(text.find("[Security]\r\nPOPSecurity=2\r\nPOPTrustedCert=AB:CD:EF\r\nSMTPSecurity=1\r\n"),
              std::string::npos)
        << text;
}
