// Hunspell does the checking; the user dictionary is our own file so that it keeps the format
// the editor's import and export expect, and it is read again by every new checker.
#include "platform/SpellChecker.h"

#include <hunspell.hxx>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {
// Joins the folder and the base name with the extension, so "/usr/share/hunspell/" and en_US with
// ".aff" give "/usr/share/hunspell/en_US.aff".
std::string DictionaryFile(const std::string& folder, const SpellLanguage& language, const char* extension)
{
    return (fs::path(folder) / (language.dictionary + extension)).string();
}

bool IsInstalled(const std::string& folder, const SpellLanguage& language)
{
    // The error_code overloads turn a missing or unreadable folder into false instead of an
    // exception; both files must be regular files.
    std::error_code error;
    return fs::is_regular_file(DictionaryFile(folder, language, ".aff"), error) &&
           fs::is_regular_file(DictionaryFile(folder, language, ".dic"), error);
}

// The whole file, or nothing when it does not exist; raises EFOpenError when it exists and
// cannot be read, so that it is never rewritten from nothing.
std::optional<std::string> ReadWholeFile(const std::string& path)
{
    CheckReadable(path);
    // After that check, a stream that fails to open is taken as a missing file and yields nullopt.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

const std::vector<SpellLanguage>& KnownSpellLanguages()
{
    // Built once on first use; the table lives for the whole program, so FindSpellLanguage can
    // hand out pointers into it.
    static const std::vector<SpellLanguage> languages = {
        {1033, "English (United States)", "en_US"},
        {2057, "English (United Kingdom)", "en_GB"},
        {3081, "English (Australia)", "en_AU"},
        {4105, "English (Canada)", "en_CA"},
        {1031, "German (Germany)", "de_DE"},
        {3079, "German (Austria)", "de_AT"},
        {2055, "German (Switzerland)", "de_CH"},
        {1036, "French (France)", "fr_FR"},
        {1040, "Italian (Italy)", "it_IT"},
        {1034, "Spanish (Spain)", "es_ES"},
        {1043, "Dutch (Netherlands)", "nl_NL"},
        {1053, "Swedish (Sweden)", "sv_SE"},
        {1030, "Danish (Denmark)", "da_DK"},
        {1044, "Norwegian Bokmal (Norway)", "nb_NO"},
        {1035, "Finnish (Finland)", "fi_FI"},
        {2070, "Portuguese (Portugal)", "pt_PT"},
        {1046, "Portuguese (Brazil)", "pt_BR"},
        {1045, "Polish (Poland)", "pl_PL"},
        {1029, "Czech (Czech Republic)", "cs_CZ"},
        {1038, "Hungarian (Hungary)", "hu_HU"},
        {1049, "Russian (Russia)", "ru_RU"},
    };
    return languages;
}

const SpellLanguage* FindSpellLanguage(int id)
{
    const auto& languages = KnownSpellLanguages();
    auto found = std::find_if(languages.begin(), languages.end(),
                              [id](const SpellLanguage& language) { return language.id == id; });
    // The first entry with a matching id wins; the pointer stays valid because the table is
    // static.
    return found == languages.end() ? nullptr : &*found;
}

std::string HunspellFolder()
{
    const char* folder = std::getenv("BRISKO_HUNSPELL_DIR");
    // An empty variable counts as unset, so path is never empty and back() below always has a
    // character to read.
    std::string path = folder && *folder ? folder : "/usr/share/hunspell";
    if (path.back() != '/')
        path += '/';
    return path;
}

std::vector<int> AvailableSpellLanguages(const std::string& folder)
{
    std::vector<int> ids;
    // Keeps table order; a language with only one of its two files is left out.
    for (const auto& language : KnownSpellLanguages())
        if (IsInstalled(folder, language))
            ids.push_back(language.id);
    return ids;
}

std::string UserDictionaryPath(int id)
{
    return SharedDataFile(std::to_string(id) + ".DIC");
}

std::string UserDictionaryHeader(const SpellLanguage& language)
{
    // Only blanks are removed: "English (United States)" becomes "English(UnitedStates)".
    std::string header = language.name;
    std::erase(header, ' ');
    return header;
}

SpellChecker::SpellChecker(int id, const std::string& folder)
{
    const SpellLanguage* language = FindSpellLanguage(id);
    // An unknown id throws before any file is looked at.
    if (!language)
        throw EFOpenError("No dictionary for language " + std::to_string(id));
    language_ = *language;
    if (!IsInstalled(folder, language_))
        throw EFOpenError("Cannot open file \"" + DictionaryFile(folder, language_, ".dic") + "\".");
    // Hunspell takes the affix file first, then the word list.
    hunspell_ = std::make_unique<Hunspell>(DictionaryFile(folder, language_, ".aff").c_str(),
                                           DictionaryFile(folder, language_, ".dic").c_str());
    // User words are added after the main dictionary is loaded.
    LoadUserDictionary();
}

SpellChecker::~SpellChecker() = default;

bool SpellChecker::Check(std::string_view word) const
{
    // Words pass through the same ToUtf8 conversion as AddWord and LoadUserDictionary, so an added
    // word matches when checked.
    return hunspell_->spell(ToUtf8(word));
}

std::vector<std::string> SpellChecker::Suggest(std::string_view word) const
{
    return hunspell_->suggest(ToUtf8(word));
}

void SpellChecker::AddWord(std::string_view word)
{
    std::string text = ToUtf8(word);
    // The test runs on the converted text and throws before the file is read or written.
    if (text.empty() || text.find_first_of("\r\n") != std::string::npos)
        throw EConvertError("\"" + ShortText(text) + "\" is not a word");
    std::string path = UserDictionaryPath(language_.id);
    // A missing file starts as the header line; a read failure propagates, so an existing file is
    // never replaced by a new one.
    std::string content = ReadWholeFile(path).value_or(UserDictionaryHeader(language_) + "\n");
    TStringList lines = SplitLines(content);
    // Skips the first line as the header; std::min keeps an empty list from being stepped past its
    // end.
    auto words = lines.begin() + std::min<std::size_t>(lines.size(), 1);
    // A word already listed is not written again, but Hunspell still gets it below.
    if (std::find(words, lines.end(), text) == lines.end()) {
        // A file without a final line feed would otherwise glue the new word onto its last line.
        if (!content.empty() && content.back() != '\n')
            content += '\n';
        ReplaceFileAtomically(path, content + text + "\n");
    }
    hunspell_->add(text);
}

void SpellChecker::LoadUserDictionary()
{
    // No file means no user words; an unreadable one throws from ReadWholeFile.
    auto content = ReadWholeFile(UserDictionaryPath(language_.id));
    if (!content)
        return;
    TStringList lines = SplitLines(*content);
    std::string header = UserDictionaryHeader(language_);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && !(i == 0 && lines[i] == header))
            hunspell_->add(ToUtf8(lines[i]));
}
