// Spelling with the installed en_US dictionary and user dictionaries in a temporary shared
// data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "platform/SpellChecker.h"

namespace fs = std::filesystem;

namespace {
// Language id that the table test maps to the en_US dictionary.
constexpr int kEnglishUs = 1033;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The shared data folder is <temp>/ (the data root <temp>/Brisko/ sits in it).
class SpellCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's with a unique name and makes the folder, so tests running
        // side by side get separate dictionaries.
        std::string pattern = (fs::temp_directory_path() / "brisko-spell-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // HOME and BRISKO_HOME point into the new folder, and the Hunspell folder variable is
        // cleared so the default system folder is searched.
        folder_ = pattern;
        ::setenv("BRISKO_HOME", (folder_ / "Brisko").c_str(), 1);
        ::setenv("HOME", folder_.c_str(), 1);
        ::unsetenv("BRISKO_HUNSPELL_DIR");
        // Every test in this fixture needs en_US; without it each one is skipped rather than
        // failed.
        if (!HasDictionary(AvailableSpellLanguages(), "en_US"))
            GTEST_SKIP() << "the en_US Hunspell dictionary is not installed";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The result of FindSpellLanguage is used without a null check, so every id that
    // AvailableSpellLanguages returns has to be in the language table.
    static bool HasDictionary(const std::vector<int>& ids, const std::string& dictionary)
    {
        return std::any_of(ids.begin(), ids.end(),
                           [&](int id) { return FindSpellLanguage(id)->dictionary == dictionary; });
    }

    fs::path folder_;
};
}  // namespace

TEST_F(SpellCheckerTest, UserDictionaryLivesInTheSharedDataFolder)
{
    // The user dictionary is named after the language id, as 1033.DIC, and sits directly in the
    // shared data folder.
    EXPECT_EQ(UserDictionaryPath(kEnglishUs), (folder_ / "1033.DIC").string());
    // The shared data folder is given with a trailing separator.
    EXPECT_EQ(SharedDataFolder(), (folder_ / "").string());
}

TEST_F(SpellCheckerTest, ChecksWords)
{
    SpellChecker checker(kEnglishUs);
    struct Case {
        const char* word;
        bool correct;
    } cases[] = {
        {"house", true}, {"receive", true}, {"Tuesday", true},   {"houze", false},
        {"recieve", false}, {"", true},    {"xqzvbnm", false},
    };
    // An empty word counts as correct.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(checker.Check(c.word), c.correct);
    }
}

TEST_F(SpellCheckerTest, SuggestsTheIntendedWordForATypo)
{
    SpellChecker checker(kEnglishUs);
    EXPECT_TRUE(Contains(checker.Suggest("recieve"), "receive"));
    EXPECT_TRUE(Contains(checker.Suggest("langauge"), "language"));
}

TEST_F(SpellCheckerTest, HostileInputNeitherCrashesNorHangs)
{
    SpellChecker checker(kEnglishUs);
    // The inputs are a 5000-character word, a string with a zero byte kept by its explicit length
    // 4, a non-ASCII byte, and a CR LF pair. The results are ignored; only returning matters.
    std::string inputs[] = {std::string(5000, 'a'), std::string("\xff\xfe\x00\x01", 4), "caf\xe9", "a\r\nb"};
    for (const auto& input : inputs) {
        checker.Check(input);
        checker.Suggest(input);
    }
}

TEST_F(SpellCheckerTest, AddedWordsAreWrittenInTheDicFormatAndPersist)
{
    {
        SpellChecker checker(kEnglishUs);
        ASSERT_FALSE(checker.Check("Brisko"));
        // Check accepts the added word at once, without reopening.
        checker.AddWord("Brisko");
        EXPECT_TRUE(checker.Check("Brisko"));
        checker.AddWord("Tarnwel");
        // Adding a word twice writes it once, as the expected file shows.
        checker.AddWord("Brisko");
    }
    // Read after the checker is gone: the language's header line comes first, then one word per
    // line, each ending in LF.
    EXPECT_EQ(ReadFile(UserDictionaryPath(kEnglishUs)), "English(UnitedStates)\nBrisko\nTarnwel\n");

    SpellChecker reopened(kEnglishUs);
    EXPECT_TRUE(reopened.Check("Brisko"));
    EXPECT_TRUE(reopened.Check("Tarnwel"));
}

TEST_F(SpellCheckerTest, ReadsAnExistingDictionaryWithWindowsLinesAndWindows1252)
{
    WriteFile(UserDictionaryPath(kEnglishUs), "English(UnitedStates)\r\nZorblat\r\n\r\nFr\xe4nkel");
    SpellChecker checker(kEnglishUs);
    EXPECT_TRUE(checker.Check("Zorblat"));
    // The word is accepted in both byte forms the test uses: the UTF-8 one and the one stored in
    // the file.
    EXPECT_TRUE(checker.Check("Fr\xc3\xa4nkel"));
    EXPECT_TRUE(checker.Check("Fr\xe4nkel"));

    checker.AddWord("Quibblet");
    // Existing lines are kept byte for byte, CR LF and blank line included. The unterminated last
    // line gets an LF before the new word, and new lines end in LF only.
    EXPECT_EQ(ReadFile(UserDictionaryPath(kEnglishUs)),
              "English(UnitedStates)\r\nZorblat\r\n\r\nFr\xe4nkel\nQuibblet\n");
}

TEST_F(SpellCheckerTest, RefusesWordsThatWouldBreakTheFile)
{
    SpellChecker checker(kEnglishUs);
    for (const char* word : {"", "two\nlines", "cr\rhere"}) {
        SCOPED_TRACE(word);
        // An empty word, or one holding CR or LF, would break the one-word-per-line file, so each
        // throws EConvertError.
        EXPECT_THROW(checker.AddWord(word), EConvertError);
    }
    // The refused adds create no file.
    EXPECT_FALSE(fs::exists(UserDictionaryPath(kEnglishUs)));
}

TEST_F(SpellCheckerTest, ADictionaryThatCannotBeOpenedIsNotOverwritten)
{
    // A link to itself cannot be opened, whatever rights the test runs with.
    std::string path = UserDictionaryPath(kEnglishUs);
    fs::create_symlink(path, path);
    // The constructor reads an existing dictionary and throws if it cannot open it.
    EXPECT_THROW(SpellChecker{kEnglishUs}, EFOpenError);
    fs::remove(path);
    SpellChecker checker(kEnglishUs);
    fs::create_symlink(path, path);
    // Adding a word also throws, and the link stays in place instead of being replaced by a new
    // file.
    EXPECT_THROW(checker.AddWord("Brisko"), EFOpenError);
    EXPECT_TRUE(fs::is_symlink(path));
}

TEST_F(SpellCheckerTest, UnknownOrMissingLanguagesRaise)
{
    // 9999 has no table entry; a dictionary folder that does not exist also throws.
    EXPECT_THROW(SpellChecker(9999), EFOpenError);
    EXPECT_THROW(SpellChecker(kEnglishUs, (folder_ / "nowhere").string()), EFOpenError);
}

TEST(SpellLanguages, OnlyInstalledDictionariesAreOffered)
{
    std::string pattern = (fs::temp_directory_path() / "brisko-dicts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path dicts = pattern;
    for (const char* file : {"de_DE.aff", "de_DE.dic", "en_GB.aff", "en_GB.dic", "fr_FR.aff", "xx_XX.aff",
                             "xx_XX.dic"})
        WriteFile((dicts / file).string(), "");
    // fr_FR lacks its .dic and xx_XX is not in the table, so only the two complete, known pairs
    // are offered, in exactly this order.
    EXPECT_EQ(AvailableSpellLanguages(dicts.string()), (std::vector<int>{2057, 1031}));
    fs::remove_all(dicts);
}

TEST(SpellLanguages, TableMapsLanguageIdsToDebianDictionaries)
{
    struct Case {
        int id;
        const char* dictionary;
        const char* header;
    } cases[] = {
        {1033, "en_US", "English(UnitedStates)"}, {2057, "en_GB", "English(UnitedKingdom)"},
        {1031, "de_DE", "German(Germany)"},       {1036, "fr_FR", "French(France)"},
        {1040, "it_IT", "Italian(Italy)"},        {1034, "es_ES", "Spanish(Spain)"},
        {1043, "nl_NL", "Dutch(Netherlands)"},    {1053, "sv_SE", "Swedish(Sweden)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const SpellLanguage* language = FindSpellLanguage(c.id);
        ASSERT_NE(language, nullptr);
        EXPECT_EQ(language->dictionary, c.dictionary);
        EXPECT_EQ(UserDictionaryHeader(*language), c.header);
    }
    // Id 0 has no entry and gives a null pointer.
    EXPECT_EQ(FindSpellLanguage(0), nullptr);
}

TEST(SpellLanguages, FolderFollowsTheEnvironment)
{
    ::setenv("BRISKO_HUNSPELL_DIR", "/opt/dicts", 1);
    // The environment value is used with a trailing separator added. When it is unset, the system
    // folder is the default.
    EXPECT_EQ(HunspellFolder(), "/opt/dicts/");
    ::unsetenv("BRISKO_HUNSPELL_DIR");
    EXPECT_EQ(HunspellFolder(), "/usr/share/hunspell/");
}

TEST_F(SpellCheckerTest, GermanUmlautsAsUtf8OrWindows1252)
{
    // Skipped, not failed, on systems without the German dictionary.
    if (!HasDictionary(AvailableSpellLanguages(), "de_DE"))
        GTEST_SKIP() << "the de_DE Hunspell dictionary is not installed";
    SpellChecker checker(1031);
    struct Case {
        const char* word;
        bool correct;
    } cases[] = {
        {"Stra\xc3\x9f" "e", true}, {"Stra\xdf" "e", true},   {"gr\xc3\xb6\xc3\x9f" "er", true},
        {"gr\xf6\xdf" "er", true},  {"Strasze", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(checker.Check(c.word), c.correct);
    }
    auto suggestions = checker.Suggest("Strasse");
    // The suggestion is expected in the same byte form as the first case.
    EXPECT_TRUE(Contains(suggestions, "Stra\xc3\x9f" "e")) << ::testing::PrintToString(suggestions);
}
