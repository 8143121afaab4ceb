// The display view's rules without widgets: header texts, the locked-extension check, the
// scheme a clicked link gets, and what a hot spot of an HTML message may do.
#include "postoffice/ViewerRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/TestHome.h"

using testing::ElementsAre;

TEST(ViewerRules, LinkSchemeTable)
{
    // Each row pairs a clicked link text with the URL LinkUrl must build from it.
    struct Case {
        const char* Link;
        const char* Url;
    } cases[] = {
        {"bob@example.com", "mailto:bob@example.com"},
        {"mailto:bob@example.com", "mailto:bob@example.com"},
        {"http://user@host/x", "mailto:http://user@host/x"},
        {"HTTPS://secure.example.com/a", "https://secure.example.com/a"},
        {"https://secure.example.com/a", "https://secure.example.com/a"},
        {"http://www.example.com/", "http://www.example.com/"},
        {"HttP://www.example.com/", "http://www.example.com/"},
        {"ftp://ftp.example.com/pub", "ftp://ftp.example.com/pub"},
        {"file://c:/temp/a.txt", "file://c:/temp/a.txt"},
        {"news://news.example.com/group", "news:news.example.com/group"},
        {"gopher://g.example.com", "http://g.example.com"},
        {"www.example.com", "http://www.example.com"},
        {"news:comp.lang", "news:news:comp.lang"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        EXPECT_EQ(LinkUrl(c.Link), c.Url);
    }
}

TEST(ViewerRules, LockedExtensionsAreWholeEntriesWithoutCase)
{
    // The entries are compared as whole extensions without regard to case.
    const std::vector<std::string> locked{".EXE", ".vbs", ".Scr"};
    struct Case {
        const char* Name;
        bool Locked;
    } cases[] = {
        {"setup.exe", true},   {"SETUP.EXE", true},    {"love.VBS", true},   {"screen.scr", true},
        {"a.exe.txt", false},  {"setup.ex", false},    {"exe", false},       {"setup.exee", false},
        {"archive.tar.exe", true}, {"", false},         {"noextension", false}, {".exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsLockedExtension(c.Name, locked), c.Locked);
    }
    // An entry without its leading dot never matches, and an empty list locks nothing.
    EXPECT_FALSE(IsLockedExtension("setup.exe", {"EXE"}));
    EXPECT_FALSE(IsLockedExtension("setup.exe", {}));
}

TEST(ViewerRules, HotSpotTable)
{
    // Each row pairs a hot-spot link with the kind, target, parameters and extension
    // ClassifyHotSpot must give.
    struct Case {
        const char* Link;
        THotSpotKind Kind;
        const char* Target;
        const char* Parameters;
        const char* Extension;
    } cases[] = {
        {"sound.wav", hsLocalFile, "sound.wav", "", ".WAV"},
        {"C:\\Windows\\calc.exe /s now", hsLocalFile, "C:\\Windows\\calc.exe", "/s now", ".EXE"},
        {"file:///tmp/film.avi?x=1", hsLocalFile, "file:///tmp/film.avi", "x=1", ".AVI"},
        {"#top", hsLocalFile, "#top", "", ""},
        {"MAILTO:bob@example.com", hsMailTo, "bob@example.com", "", ""},
        {"http://www.example.com/a", hsWeb, "http://www.example.com/a", "", ""},
        {"https://www.example.com/a", hsWeb, "https://www.example.com/a", "", ""},
        {"ftp://ftp.example.com/", hsViewer, "ftp://ftp.example.com/", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        const THotSpot spot = ClassifyHotSpot(c.Link);
        EXPECT_EQ(spot.Kind, c.Kind);
        EXPECT_EQ(spot.Target, c.Target);
        EXPECT_EQ(spot.Parameters, c.Parameters);
        EXPECT_EQ(spot.Extension, c.Extension);
    }
}

TEST(ViewerRules, ProgramFilesByNameOrPermission)
{
    TestHome home("viewerrules");
    std::filesystem::create_directories(home.Folder());
    const std::string plain = (home.Folder() / "notes.txt").string();
    const std::string script = (home.Folder() / "run-me").string();
    std::ofstream(plain) << "text";
    std::ofstream(script) << "#!/bin/sh\n";
    // Only the execute bit sets the script apart from the plain file; its name has no extension.
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_FALSE(IsProgramFile(plain));
    EXPECT_TRUE(IsProgramFile(script));
    // These paths do not exist, so only their .EXE and .desktop names make them programs.
    EXPECT_TRUE(IsProgramFile("/nowhere/setup.EXE"));
    EXPECT_TRUE(IsProgramFile("/nowhere/start.desktop"));
    EXPECT_FALSE(IsProgramFile("/nowhere/song.wav"));
}

TEST(ViewerRules, RecipientEntriesAndTheSelectedOne)
{
    TmsAddressList to;
    to.AddAddress("a@x.org", "A");
    // The empty entry is left out of RecipientEntries, so the three entries have indexes 0 to 2.
    to.AddAddress("", "");
    to.AddAddress("Alice@Example.com", "Alice");
    to.AddAddress("c@x.org", "");
    const std::vector<std::string> entries = RecipientEntries(to);
    EXPECT_THAT(entries, ElementsAre(" a@x.org, A", " Alice@Example.com, Alice", " c@x.org, "));
    // The own address matches whatever its case. A miss falls back to entry 0, and only an empty
    // list gives -1.
    EXPECT_EQ(SelectedToEntry(entries, "alice@example.COM"), 1);
    EXPECT_EQ(SelectedToEntry(entries, "nobody@x.org"), 0);
    EXPECT_EQ(SelectedToEntry({" alice@example.com, "}, "zzz"), 0);
    EXPECT_EQ(SelectedToEntry({}, "alice@example.com"), -1);
    EXPECT_EQ(TimesText(3), "3 x");
}

TEST(ViewerRules, HeaderTexts)
{
    EXPECT_EQ(ViewCaption("Plan", "/data/eMails/Postoffice/E123.EML"), "eMail subject:Plan / File: E123.EML");
    EXPECT_EQ(NotFoundCaption("/data/E1.EML"), "eMail file: /data/E1.EML not found");
    EXPECT_EQ(SenderText(TmsMailAddress("c@x.org", "Carol")), " c@x.org - [ Carol ]");
    // The message file's base name is joined with the digits after the part name's last dot and
    // ".htm": "E783" and "_alt.2" give "E7832.htm".
    EXPECT_EQ(AlternativePartCopyName("/data/eMails/Postoffice/E783.EML", "_alt.2"), "E7832.htm");
    // The "_alt." form is recognised in any case.
    EXPECT_TRUE(IsAlternativePart("_ALT.1"));
    EXPECT_FALSE(IsAlternativePart("report.pdf"));
}

TEST(ViewerRules, DateTextShowsTheDateOrTheAlternative)
{
    const TDateTime date = EncodeDateTime(2001, 2, 5, 10, 12, 0);
    // The regex accepts any weekday and month names, so the check does not depend on the language
    // of those names.
    EXPECT_THAT(DateText(date), testing::MatchesRegex(" [A-Za-z]+ 5 [A-Za-z]+ 2001 10:12"));
    // A zero date shows the alternative text instead of a date.
    EXPECT_THAT(DateText(0), testing::StartsWith(" Alternative date"));
}
