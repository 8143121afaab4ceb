// What the spelling walk reports without a dictionary: words, the ignore options, repeated
// words, sentence starts and blanks before punctuation.
#include <set>

#include <gtest/gtest.h>

#include "editor/SpellRules.h"

namespace {

// One row of the ignore table: the word as UTF-8 bytes and whether the default options leave it
// unchecked.
struct TIgnoreCase {
    const char* Word;
    bool Ignored;
};
// gtest picks this overload up to name a failing parameter by its word instead of dumping the
// struct's bytes.
void PrintTo(const TIgnoreCase& c, std::ostream* out) { *out << c.Word; }

class IgnoredWordTest : public ::testing::TestWithParam<TIgnoreCase> {};

TEST_P(IgnoredWordTest, FollowsTheOptions)
{
    // Per the table, default options skip all-capital words, words holding digits and capital
    // Roman numerals, even a non-canonical one such as "IIII". "I" is skipped but "A" is checked,
    // and mixed or lower case ("Xiv", "xiv") is checked.
    EXPECT_EQ(IgnoredWord(QString::fromUtf8(GetParam().Word), TSpellOptions{}), GetParam().Ignored);
}

INSTANTIATE_TEST_SUITE_P(Cases, IgnoredWordTest,
                         ::testing::Values(TIgnoreCase{"NASA", true}, TIgnoreCase{"\xC3\x84RGER", true},
                                           TIgnoreCase{"A", false}, TIgnoreCase{"abc1", true},
                                           TIgnoreCase{"2nd", true}, TIgnoreCase{"XIV", true},
                                           TIgnoreCase{"xiv", false}, TIgnoreCase{"mix", false},
                                           TIgnoreCase{"Xiv", false}, TIgnoreCase{"IIII", true}, TIgnoreCase{"I", true},
                                           TIgnoreCase{"MCMXCIX", true}, TIgnoreCase{"word", false},
                                           TIgnoreCase{"Word", false}));

// "NASA", "abc1" and "XIV" each stand for one of the three switches, so each switch is shown to
// matter.
TEST(IgnoredWordOptionsTest, SwitchedOffOptionsCheckEverything)
{
    TSpellOptions none;
    none.IgnoreCapitals = none.IgnoreDigits = none.IgnoreRomanNumerals = false;
    for (const char* word : {"NASA", "abc1", "XIV"})
        EXPECT_FALSE(IgnoredWord(QString::fromUtf8(word), none)) << word;
}

TEST(NextWordTest, KeepsApostrophesAndHyphensInside)
{
    // Apostrophes and hyphens are kept only inside a word; the leading hyphen of "-dash", the
    // trailing one of "end-" and the quotes around "quoted" are cut off.
    const QString text = "  don't well-known -dash end- 'quoted'";
    std::vector<QString> words;
    // A span with Length 0 ends the walk, and each search resumes right after the previous word,
    // so no word is read twice.
    for (TWordSpan w = NextWord(text, 0); w.Length; w = NextWord(text, w.Start + w.Length))
        words.push_back(text.mid(w.Start, w.Length));
    EXPECT_EQ(words, (std::vector<QString>{"don't", "well-known", "dash", "end", "quoted"}));
}

// Name becomes the test's suffix; Start and Length are QString positions of the first issue the
// walker should report.
struct TWalkCase {
    const char* Name;
    const char* Text;
    TSpellIssueKind Kind;
    int Start;
    int Length;
};
void PrintTo(const TWalkCase& c, std::ostream* out) { *out << c.Name; }

class SpellWalkerTest : public ::testing::TestWithParam<TWalkCase> {};

// Knows the lower-case words of a small list.
bool Known(QStringView word)
{
    // Built once; the lookup lowercases its input, so "The" and "It" count as known.
    static const std::set<QString> words = {"the", "cat", "sat", "on", "mat", "a", "and", "it", "is", "in"};
    return words.count(word.toString().toLower()) > 0;
}

TEST_P(SpellWalkerTest, ReportsTheFirstIssue)
{
    const TWalkCase& c = GetParam();
    TSpellWalker walker(Known, TSpellOptions{});
    // Next gives only the first issue from the start position, which is why each case holds one
    // fault.
    const std::optional<TSpellIssue> issue = walker.Next(QString::fromUtf8(c.Text), 0);
    ASSERT_TRUE(issue.has_value());
    EXPECT_EQ(issue->Kind, c.Kind);
    EXPECT_EQ(issue->Start, c.Start);
    EXPECT_EQ(issue->Length, c.Length);
}

// Traces: in "The cat szt on it." the bad word starts at 8. A repetition is reported at its second
// copy (12, or 4 in "The The", so case does not matter). A lower-case word after "." or "?" is
// flagged. A run of blanks before punctuation is reported whole, giving length 1 or 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellWalkerTest,
    ::testing::Values(TWalkCase{"Misspelt", "The cat szt on it.", siMisspelt, 8, 3},
                      TWalkCase{"Repeated", "The cat sat sat on it.", siRepeated, 12, 3},
                      TWalkCase{"RepeatedAnyCase", "The The cat", siRepeated, 4, 3},
                      TWalkCase{"LowerStartOfText", "the cat", siLowerSentenceStart, 0, 3},
                      TWalkCase{"LowerAfterFullStop", "The cat. it sat.", siLowerSentenceStart, 9, 2},
                      TWalkCase{"LowerAfterQuestion", "It is? the mat", siLowerSentenceStart, 7, 3},
                      TWalkCase{"BlankBeforeComma", "The cat , and it", siBlankBeforePunctuation, 7, 1},
                      TWalkCase{"BlanksBeforeFullStop", "The cat  .", siBlankBeforePunctuation, 7, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SpellWalkerCleanTest, CleanTextHasNoIssue)
{
    TSpellWalker walker(Known, TSpellOptions{});
    // Capitals are ignored, so "NASA" passes; more than ten counted words show the walk went past
    // each sentence end to the text's end.
    EXPECT_FALSE(walker.Next(QString("The cat sat on the mat. It is a cat, and NASA sat in 2024."), 0).has_value());
    EXPECT_GT(walker.WordsChecked(), 10);
}

TEST(SpellWalkerCleanTest, SwitchedOffRulesReportOnlyMisspelt)
{
    TSpellOptions options;
    options.SentenceCapital = options.RepeatedWords = options.BlankBeforePunctuation = false;
    TSpellWalker walker(Known, options);
    // The text breaks the three switched-off rules but holds only known words, so nothing is left
    // to report.
    EXPECT_FALSE(walker.Next(QString("the cat cat , sat."), 0).has_value());
}

TEST(SpellWalkerFromTest, StartsAtThePositionAndSeesTheWordBefore)
{
    TSpellWalker walker(Known, TSpellOptions{});
    const QString text = "The cat szt on on it.";
    // Starting at 11 skips "szt" at 8. The "on" at 12 is not taken as a lower-case sentence start,
    // and the second "on" at 15 is matched against it.
    const std::optional<TSpellIssue> repeated = walker.Next(text, 11);
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(repeated->Kind, siRepeated);
    EXPECT_EQ(repeated->Start, 15);
    // From 17 only " it." remains; "it" is neither a sentence start nor a repeat of "on".
    EXPECT_FALSE(walker.Next(text, 17).has_value());
}

}  // namespace
