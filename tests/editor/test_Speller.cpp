// Spelling against the installed en_US and de_DE dictionaries: checks and suggestions, the
// user dictionary (created on request, added to, edited, imported), and the dialog's walk
// with ignore, change, change all and add.
#include <filesystem>
#include <fstream>

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "editor/SpellCheck.h"
#include "editor/Speller.h"
#include "editor/UserDictionary.h"
#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "platform/SpellChecker.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Windows language identifiers for en-US and de-DE; the user dictionary file is named after them.
constexpr int English = 1033;
constexpr int German = 1031;

class SpellerTest : public ::testing::Test {
protected:
    // A skip raised here skips the test body too, so every test of this fixture needs both
    // dictionaries.
    void SetUp() override
    {
        fs::create_directories(DataRoot());
        for (int id : {English, German}) {
            const auto available = AvailableSpellLanguages();
            if (std::find(available.begin(), available.end(), id) == available.end())
                GTEST_SKIP() << "dictionary " << id << " not installed (scripts/packages.txt)";
        }
    }
    std::string Read(const std::string& path)
    {
        // Binary mode keeps the CR LF ends, so files are compared byte for byte.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TestHome home_{"editor-speller"};
    // Records each dialog call and answers it with whatever Answer queued.
    TScriptedDialogs dialogs_;
};

struct TWordCase {
    int Language;
    const char* Word;
    bool Right;
    // Ignored when Right is true.
    const char* Suggestion;  // expected among the suggestions of a wrong word
};
void PrintTo(const TWordCase& c, std::ostream* out) { *out << c.Language << " " << c.Word; }

// Taking the fixture as base makes its dictionary check skip parameterised cases as well.
class SpellerWordTest : public SpellerTest, public ::testing::WithParamInterface<TWordCase> {};

TEST_P(SpellerWordTest, ChecksAndSuggests)
{
    const TWordCase& c = GetParam();
    TSpeller speller;
    speller.SetLanguage(c.Language);
    const QString word = QString::fromUtf8(c.Word);
    EXPECT_EQ(speller.Check(word), c.Right);
    // The same word is checked twice, so an answer the speller gives from memory must match the
    // dictionary's.
    EXPECT_EQ(speller.Check(word), c.Right) << "from memory";
    if (!c.Right) {
        const QStringList suggestions = speller.Suggest(word);
        EXPECT_TRUE(suggestions.contains(QString::fromUtf8(c.Suggestion))) << suggestions.join(",").toStdString();
    }
}

// German cases use UTF-8 escapes; "Huas" must offer "Haus".
INSTANTIATE_TEST_SUITE_P(Dictionaries, SpellerWordTest,
                         ::testing::Values(TWordCase{English, "house", true, ""},
                                           TWordCase{English, "recieve", false, "receive"},
                                           TWordCase{English, "speling", false, "spelling"},
                                           TWordCase{German, "Stra\xC3\x9F" "e", true, ""},
                                           TWordCase{German, "H\xC3\xA4user", true, ""},
                                           TWordCase{German, "Huas", false, "Haus"}));

TEST_F(SpellerTest, UnknownLanguageKeepsTheOneBefore)
{
    TSpeller speller;
    speller.SetLanguage(English);
    // 9999 names no installed language: the call throws and the speller stays on English.
    EXPECT_THROW(speller.SetLanguage(9999), Exception);
    EXPECT_EQ(speller.LanguageId(), English);
}

TEST_F(SpellerTest, NewUserDictionaryOnlyWhenTheUserSaysYes)
{
    const std::string path = UserDictionaryPath(English);
    // The first No must create nothing and raise exactly one question, whose text uses a bare CR
    // as line break.
    dialogs_.Answer(mrNo);
    EXPECT_FALSE(EnsureUserDictionary(English, dialogs_));
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(dialogs_.Texts("MessageDlg").size(), 1u);
    EXPECT_EQ(dialogs_.Texts("MessageDlg")[0],
              "User dictionary for \"" + FindSpellLanguage(English)->name + "\" not found.\rIssue a new dictionary?");
    dialogs_.Answer(mrYes);
    EXPECT_TRUE(EnsureUserDictionary(English, dialogs_));
    // On Yes the new file holds only the language header and a CR LF.
    EXPECT_EQ(Read(path), UserDictionaryHeader(*FindSpellLanguage(English)) + "\r\n");
    EXPECT_EQ(fs::path(path).filename(), "1033.DIC");
    // SharedDataFolder ends in a slash, hence the one appended to the parent path.
    EXPECT_EQ(fs::path(path).parent_path().string() + "/", SharedDataFolder());
    dialogs_.Clear();
    // After Clear, a second call on the existing file must make no dialog call at all.
    EXPECT_TRUE(EnsureUserDictionary(English, dialogs_));
    EXPECT_TRUE(dialogs_.Calls().empty()) << "an existing dictionary asks nothing";
}

TEST_F(SpellerTest, AddedWordIsRightNowAndAfterReload)
{
    TSpeller speller;
    speller.SetLanguage(German);
    ASSERT_FALSE(speller.Check(u"Briskomail"));
    // AddWord both changes the live speller and writes the file; the fresh speller below can only
    // know the word from the file.
    speller.AddWord("Briskomail");
    EXPECT_TRUE(speller.Check(u"Briskomail"));
    TSpeller again;
    again.SetLanguage(German);
    EXPECT_TRUE(again.Check(u"Briskomail"));
    EXPECT_NE(Read(UserDictionaryPath(German)).find("Briskomail"), std::string::npos);
}

TEST_F(SpellerTest, ImportMergesSortedWithoutDuplicates)
{
    const std::string path = UserDictionaryPath(English);
    // The existing file holds the header, a blank line and words out of order.
    SaveDictionaryLines(path, {"EnglishUS", "zebrafoo", "", "alphafoo"});
    const std::string import = (home_.Folder() / "User.DIC").string();
    // The import mixes CR LF and LF ends, has a blank line and repeats both existing words.
    std::ofstream(import, std::ios::binary) << "alphafoo\r\nbetafoo\n\nzebrafoo\r\n";
    ImportUserDictionary(English, import);
    // Merged result: header first, then the words sorted, blanks dropped, each word once.
    EXPECT_EQ(ReadDictionaryLines(path), (std::vector<std::string>{"EnglishUS", "alphafoo", "betafoo", "zebrafoo"}));
    TSpeller speller;
    speller.SetLanguage(English);
    EXPECT_TRUE(speller.Check(u"betafoo"));
    // A missing import file raises an Exception rather than importing nothing.
    EXPECT_THROW(ImportUserDictionary(English, (home_.Folder() / "missing.dic").string()), Exception);
}

TEST_F(SpellerTest, UserDictionaryWindowSavesTheEditedLines)
{
    const std::string path = UserDictionaryPath(English);
    SaveDictionaryLines(path, {"EnglishUS", "onefoo"});
    TFormUserDic form(path, dialogs_, nullptr);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Benutzerw\xC3\xB6rterbuch"));
    // Applying without edits must write the lines back exactly as loaded.
    form.Apply();
    EXPECT_EQ(ReadDictionaryLines(path), (std::vector<std::string>{"EnglishUS", "onefoo"}));
}

TEST_F(SpellerTest, WalkIgnoresChangesAndAdds)
{
    TSpeller speller;
    speller.SetLanguage(English);
    QTextDocument document;
    // Trace: both "recieve" go by one ChangeAll. Then "Glarbix" is ignored everywhere, "glarbix"
    // comes up as a case-blind repeat and is deleted by an empty change, leaving two blanks, and
    // "barqux" goes to the user dictionary. The replacements and the deletion make up the three
    // Changes.
    document.setPlainText("The recieve and the recieve. Glarbix glarbix barqux went home");
    TSpellCheck check(document, speller);

    ASSERT_TRUE(check.Next().has_value());
    EXPECT_EQ(check.CurrentWord(), "recieve");
    check.ChangeAll("receive");
    ASSERT_TRUE(check.Next().has_value());
    // The second "recieve" was already replaced, so the walk passes it without stopping.
    EXPECT_EQ(check.CurrentWord(), "Glarbix") << "the second recieve changed on the way";
    check.IgnoreAll();
    ASSERT_TRUE(check.Next().has_value());
    EXPECT_EQ(check.Current()->Kind, siRepeated);
    check.Change("");
    ASSERT_TRUE(check.Next().has_value());
    EXPECT_EQ(check.CurrentWord(), "barqux");
    check.Add();
    EXPECT_FALSE(check.Next().has_value());
    EXPECT_EQ(document.toPlainText(), "The receive and the receive. Glarbix  barqux went home");
    EXPECT_EQ(check.Changes(), 3);
    EXPECT_TRUE(document.isModified());
    EXPECT_TRUE(speller.Check(u"barqux"));
}

TEST_F(SpellerTest, WalkFollowsEditsMadeMeanwhile)
{
    TSpeller speller;
    speller.SetLanguage(English);
    QTextDocument document;
    document.setPlainText("Good wrodd here and tehre");
    TSpellCheck check(document, speller);
    ASSERT_TRUE(check.Next().has_value());
    EXPECT_EQ(check.CurrentWord(), "wrodd");
    // Ignore skips only this occurrence.
    check.Ignore();
    QTextCursor start(&document);
    // Inserting five characters ahead of the walk shifts every later position. Next still lands on
    // "tehre" without reporting "wrodd" again, so the walk follows the edited document rather than
    // stale offsets.
    start.insertText("Very ");
    ASSERT_TRUE(check.Next().has_value());
    EXPECT_EQ(check.CurrentWord(), "tehre");
}

}  // namespace
