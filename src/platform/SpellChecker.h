// Spelling per language over Hunspell, with one user dictionary per language in the shared
// data folder: "<language id>.DIC", the language name without blanks as its first line, then
// one word a line. Texts are UTF-8; bytes that are not are read as windows-1252.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Hunspell;

// A language the editor can offer: its Windows language identifier, its display name and the
// base name of its Hunspell dictionary ("en_US" for en_US.aff and en_US.dic).
struct SpellLanguage {
    int id;
    std::string name;
    std::string dictionary;
};

// Every language we know a dictionary name for, installed or not.
const std::vector<SpellLanguage>& KnownSpellLanguages();
// The language `id`, or nullptr when we know none by that identifier.
const SpellLanguage* FindSpellLanguage(int id);

// $BRISKO_HUNSPELL_DIR when set, else /usr/share/hunspell/; always with a trailing "/".
std::string HunspellFolder();
// The identifiers of the known languages whose dictionary (.aff and .dic) is installed in
// `folder`, in table order.
std::vector<int> AvailableSpellLanguages(const std::string& folder = HunspellFolder());

// The user dictionary file of language `id` ("1033.DIC" in the shared data folder).
std::string UserDictionaryPath(int id);
// The first line of a new user dictionary: the language name with every blank removed.
std::string UserDictionaryHeader(const SpellLanguage& language);

class SpellChecker {
public:
    // Opens the Hunspell dictionary of language `id` from `folder` and adds the words of its
    // user dictionary when that exists. Raises EFOpenError when the language is unknown or its
    // dictionary is not installed.
    explicit SpellChecker(int id, const std::string& folder = HunspellFolder());
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    const SpellLanguage& Language() const { return language_; }

    bool Check(std::string_view word) const;
    // Hunspell's suggestions for `word`, best first; empty when it has none.
    std::vector<std::string> Suggest(std::string_view word) const;
    // Accepts `word` from now on and appends it to the user dictionary, which is created with
    // its header line when missing. A word that is empty or spans lines is not a word: raises
    // EConvertError and changes nothing. Raises EFCreateError when the file cannot be written.
    void AddWord(std::string_view word);

private:
    void LoadUserDictionary();

    SpellLanguage language_;
    std::unique_ptr<Hunspell> hunspell_;
};
