// The editor's rules without widgets: indent steps, link targets, commands by text type, the
// insert-file choices and the scroll line of a search hit.
#include <gtest/gtest.h>

#include "editor/EditorRules.h"
#include "session/TextTypes.h"

namespace {

// One row of the indent table. FirstLine and Increase are the inputs; Applies says whether
// IndentStep is expected to return a step at all, and NewFirstLine and NewOffset are only compared
// when it does.
struct TIndentCase {
    const char* Name;
    int FirstLine;
    bool Increase;
    bool Applies;
    int NewFirstLine;
    int NewOffset;
};
// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TIndentCase& c, std::ostream* out) { *out << c.Name; }

class IndentStepTest : public ::testing::TestWithParam<TIndentCase> {};

TEST_P(IndentStepTest, FollowsTheFifteenPointRule)
{
    const TIndentCase& c = GetParam();
    // IndentStep gives an empty optional when no step applies; the assertion below compares that
    // with Applies first.
    const std::optional<TIndent> step = IndentStep(c.FirstLine, c.Increase);
    // ASSERT rather than EXPECT, so a mismatch ends the test here and the expected values are
    // never compared against a step that should not exist.
    ASSERT_EQ(step.has_value(), c.Applies);
    if (step) {
        EXPECT_EQ(step->FirstLine, c.NewFirstLine);
        EXPECT_EQ(step->Offset, c.NewOffset);
    }
}

// The expected numbers: an increase adds 15 to FirstLine (0 to 15, 7 to 22, 23 to 38). Offset is 0
// from a multiple of 15, 7 from 7 and -7 from 23. A decrease subtracts 15 (30 to 15, 10 to -5 with
// Offset -5). From 9 or 0 a decrease yields no step.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndentStepTest,
    ::testing::Values(TIndentCase{"IncreaseFromZero", 0, true, true, 15, 0},
                      TIndentCase{"IncreaseTwice", 15, true, true, 30, 0},
                      TIndentCase{"IncreaseFromOddIndent", 7, true, true, 22, 7},
                      TIndentCase{"IncreaseRoundsUpPastHalf", 23, true, true, 38, -7},
                      TIndentCase{"DecreaseFromThirty", 30, false, true, 15, 0},
                      TIndentCase{"DecreaseFromTen", 10, false, true, -5, -5},
                      TIndentCase{"DecreaseBelowTenDoesNothing", 9, false, false, 0, 0},
                      TIndentCase{"DecreaseFromZeroDoesNothing", 0, false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Text is what the user clicked in the editor; Url is what EditorLinkUrl is expected to make of
// it.
struct TLinkCase {
    const char* Name;
    const char* Text;
    const char* Url;
};
void PrintTo(const TLinkCase& c, std::ostream* out) { *out << c.Name; }

class EditorLinkTest : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(EditorLinkTest, OpensByTheTextsBeginning)
{
    // Both sides are turned into std::string so gtest compares text, not a QString against a char
    // pointer.
    EXPECT_EQ(EditorLinkUrl(QString::fromUtf8(GetParam().Text)).toStdString(), GetParam().Url);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorLinkTest,
    ::testing::Values(TLinkCase{"MailAddress", "anna@example.org", "mailto:anna@example.org"},
                      TLinkCase{"Https", "https://example.org/a", "https://example.org/a"},
                      TLinkCase{"HttpAnyCase", "HTTP://Example.org", "http://Example.org"},
                      TLinkCase{"Ftp", "ftp://files.example.org", "ftp://files.example.org"},
                      TLinkCase{"File", "file://home/anna/a.txt", "file://home/anna/a.txt"},
                      TLinkCase{"News", "news://news.example.org", "news://news.example.org"},
                      TLinkCase{"BareHostIsHttp", "www.example.org", "http://www.example.org"},
                      TLinkCase{"OtherSchemeBecomesHttp", "gopher://example.org", "http://example.org"},
                      TLinkCase{"MailWinsOverScheme", "http://anna@example.org", "mailto:http://anna@example.org"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A mailto target loses its prefix, and https is matched in any case. A '?' splits a file target
// from its parameters: "setup.exe?-quiet -all" gives target "setup.exe" and parameters "-quiet
// -all". In the FILE: case the blank ends the target, so "a b" keeps only "a".
TEST(HtmlLinkTest, SortsTargetsByKind)
{
    EXPECT_EQ(ClassifyHtmlLink("mailto:anna@example.org").Kind, hlMailto);
    EXPECT_EQ(ClassifyHtmlLink("mailto:anna@example.org").Target, "anna@example.org");
    EXPECT_EQ(ClassifyHtmlLink("http://example.org").Kind, hlWeb);
    EXPECT_EQ(ClassifyHtmlLink("HTTPS://example.org").Kind, hlWeb);
    EXPECT_EQ(ClassifyHtmlLink("news:comp.lang").Kind, hlOther);
    const THtmlLink file = ClassifyHtmlLink("setup.exe?-quiet -all");
    EXPECT_EQ(file.Kind, hlFile);
    EXPECT_EQ(file.Target, "setup.exe");
    EXPECT_EQ(file.Parameters, "-quiet -all");
    EXPECT_EQ(ClassifyHtmlLink("c:\\sound.wav").Kind, hlFile);
    EXPECT_EQ(ClassifyHtmlLink("FILE:///tmp/a b").Target, "FILE:///tmp/a");
}

// Plain text loses the formatting commands but keeps Insert file. Only HTML gets the HTML display.
TEST(TextTypeActionsTest, PlainTextKeepsOnlyInsertFile)
{
    const TTypeActions plain = ActionsForTextType(ttPlainText);
    EXPECT_FALSE(plain.Formatting);
    EXPECT_TRUE(plain.InsertFile);
    EXPECT_FALSE(plain.HtmlDisplay);
    const TTypeActions rich = ActionsForTextType(ttRichText);
    EXPECT_TRUE(rich.Formatting);
    EXPECT_FALSE(rich.HtmlDisplay);
    const TTypeActions html = ActionsForTextType(ttHtml);
    EXPECT_TRUE(html.Formatting);
    EXPECT_TRUE(html.HtmlDisplay);
}

TEST(InsertFileTest, OffersTheTypesOwnFilterFirst)
{
    // rfind(prefix, 0) == 0 is a starts-with test: the filter list has to open with the entry for
    // the current text type.
    EXPECT_EQ(InsertFileFilter(ttPlainText).rfind("Plain- + HTML-Quelltext", 0), 0u);
    EXPECT_EQ(InsertFileFilter(ttRichText).rfind("Rich Edit Formatiert", 0), 0u);
    EXPECT_EQ(InsertFileFilter(ttHtml).rfind("HTML Text", 0), 0u);
    // The HTML filter list also ends up offering every file, not only its own type.
    EXPECT_NE(InsertFileFilter(ttHtml).find("Alle Dateien (*)"), std::string::npos);
}

TEST(InsertFileTest, HtmlTakesOnlyHtmlExtensions)
{
    for (const char* name : {"/a/b.htm", "/a/B.HTML", "x.shtm", "x.SHTML"})
        EXPECT_TRUE(IsHtmlFileName(name)) << name;
    for (const char* name : {"/a/b.txt", "/a.htm/b", "html", "/a/b.htmx", "/a/b.ht"})
        EXPECT_FALSE(IsHtmlFileName(name)) << name;
}

// The top line is the hit line minus 3, never below 0: 3 gives 0, 4 gives 1 and 100 gives 97.
TEST(SearchScrollTest, HitStandsThreeLinesBelowTheTop)
{
    EXPECT_EQ(TopLineForHit(0), 0);
    EXPECT_EQ(TopLineForHit(3), 0);
    EXPECT_EQ(TopLineForHit(4), 1);
    EXPECT_EQ(TopLineForHit(100), 97);
}

// Each number is right-aligned in a field of four after a blank: 1 becomes "   1". A wider number
// such as 12345 takes the room it needs and is not cut, while 1234 exactly fills the field.
TEST(StatusTextTest, RowAndColumnArePadded)
{
    EXPECT_EQ(RowColumnText(1, 1), "Row:    1 \xC3\xB7   1");
    EXPECT_EQ(RowColumnText(12345, 1234), "Row: 12345 \xC3\xB7 1234");
}

}  // namespace
