// Searching and replacing in a document: the options, and replace-all counting that ends
// after one pass even when the replace text holds the search text.
#include <QTextDocument>
#include <gtest/gtest.h>

#include "editor/SearchReplace.h"

namespace {

// The case names show the option order: whole word, match case, upward. HitStart -1 means no hit
// is expected.
struct TFindCase {
    const char* Name;
    const char* Text;
    const char* Search;
    int From;
    TSearchOptions Options;
    int HitStart;  // -1: no hit
};
void PrintTo(const TFindCase& c, std::ostream* out) { *out << c.Name; }

class FindTextTest : public ::testing::TestWithParam<TFindCase> {};

TEST_P(FindTextTest, FindsByTheOptions)
{
    const TFindCase& c = GetParam();
    QTextDocument document;
    document.setPlainText(QString::fromUtf8(c.Text));
    // From is a document position; a null cursor means nothing was found.
    const QTextCursor hit = FindText(document, QString::fromUtf8(c.Search), c.From, c.Options);
    EXPECT_EQ(hit.isNull() ? -1 : hit.selectionStart(), c.HitStart);
}

// From 3, the next "one" is at 8. Upward from 11 finds the hit at 8, while upward from 8 finds 0,
// so a hit starting at From itself is not taken. An empty search finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    ::testing::Values(TFindCase{"DownFromStart", "one two one", "one", 0, {}, 0},
                      TFindCase{"DownFromBehindFirst", "one two one", "one", 3, {}, 8},
                      TFindCase{"UpFromEnd", "one two one", "one", 11, {false, false, true}, 8},
                      TFindCase{"UpFromMiddle", "one two one", "one", 8, {false, false, true}, 0},
                      TFindCase{"IgnoresCase", "One", "one", 0, {}, 0},
                      TFindCase{"MatchesCase", "One one", "one", 0, {false, true, false}, 4},
                      TFindCase{"PartOfWord", "someone one", "one", 0, {}, 4},
                      TFindCase{"WholeWordOnly", "someone one", "one", 0, {true, false, false}, 8},
                      TFindCase{"Miss", "abc", "x", 0, {}, -1},
                      TFindCase{"EmptySearch", "abc", "", 0, {}, -1}),
    [](const auto& info) { return std::string(info.param.Name); });

// Count is the expected return value of ReplaceAll and Result the text afterwards.
struct TReplaceCase {
    const char* Name;
    const char* Text;
    const char* Search;
    const char* Replace;
    int From;
    TSearchOptions Options;
    int Count;
    const char* Result;
};
void PrintTo(const TReplaceCase& c, std::ostream* out) { *out << c.Name; }

class ReplaceAllTest : public ::testing::TestWithParam<TReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesEveryHitOnceFromThePosition)
{
    const TReplaceCase& c = GetParam();
    QTextDocument document;
    document.setPlainText(QString::fromUtf8(c.Text));
    const int count =
        ReplaceAll(document, QString::fromUtf8(c.Search), QString::fromUtf8(c.Replace), c.From, c.Options);
    EXPECT_EQ(count, c.Count);
    EXPECT_EQ(document.toPlainText().toStdString(), c.Result);
}

// "a banana" gives 4 hits and ends without looping, because replacing goes on after each inserted
// text. From 1 skips the cat starting at 0, and the upward option still replaces forward. An empty
// replace text deletes the hits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(
        TReplaceCase{"Simple", "cat dog cat", "cat", "cow", 0, {}, 2, "cow dog cow"},
        TReplaceCase{"LetterDoubled", "a banana", "a", "aa", 0, {}, 4, "aa baanaanaa"},
        TReplaceCase{"ReplaceStartsWithSearch", "word word", "word", "wordy", 0, {}, 2, "wordy wordy"},
        TReplaceCase{"ReplaceEndsWithSearch", "ab ab", "ab", "xab", 0, {}, 2, "xab xab"},
        TReplaceCase{"FromThePosition", "cat dog cat", "cat", "cow", 1, {}, 1, "cat dog cow"},
        TReplaceCase{"UpwardStillGoesDown", "cat cat", "cat", "cow", 0, {false, false, true}, 2, "cow cow"},
        TReplaceCase{"WholeWords", "cat concat cat", "cat", "dog", 0, {true, false, false}, 2, "dog concat dog"},
        TReplaceCase{"CaseSensitive", "Cat cat", "cat", "dog", 0, {false, true, false}, 1, "Cat dog"},
        TReplaceCase{"AcrossLines", "x\nx\nx", "x", "yx", 0, {}, 3, "yx\nyx\nyx"},
        TReplaceCase{"Delete", "a-b-c", "-", "", 0, {}, 2, "abc"},
        TReplaceCase{"Nothing", "abc", "x", "y", 0, {}, 0, "abc"}),
    [](const auto& info) { return std::string(info.param.Name); });

// All three replacements must come back with a single undo.
TEST(ReplaceAllUndoTest, IsOneUndoStep)
{
    QTextDocument document;
    document.setPlainText("a a a");
    ReplaceAll(document, "a", "b", 0, {});
    ASSERT_EQ(document.toPlainText(), "b b b");
    document.undo();
    EXPECT_EQ(document.toPlainText(), "a a a");
}

// The replacement takes the hit's character format, so "strong" stays bold.
TEST(ReplaceAllFormatTest, KeepsTheHitsFormatting)
{
    QTextDocument document;
    document.setHtml("<p>plain <b>bold</b> plain</p>");
    ReplaceAll(document, "bold", "strong", 0, {});
    const QTextCursor hit = FindText(document, "strong", 0, {});
    ASSERT_FALSE(hit.isNull());
    EXPECT_EQ(hit.charFormat().fontWeight(), QFont::Bold);
}

}  // namespace
