// Typing and spelling in a 1 MB text in the compose editor, offscreen:
//   bench_editor [--chars N]
// 1. The editor holds 1 MB of text in paragraphs with the spelling underline on; N characters
//    (default 1,000) are typed one at a time as key events, first at the end, then in the
//    middle. Each key is one turn of the event loop (key handling, re-highlighting of the
//    changed paragraph, layout, paint); the longest turn is the longest time the window was
//    blocked. Target: at most 50 ms.
// 2. The spelling dialog's walk over the whole text (every issue ignored), words per second,
//    beside Hunspell's command-line checker (hunspell -l) on the same text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>

#include "editor/EditorUnit.h"
#include "editor/SpellCheck.h"
#include "editor/SpellHighlighter.h"
#include "session/FakeMainWindow.h"
#include "session/ScriptedDialogs.h"

namespace {
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The plain lower-case words of a Hunspell dictionary file (without their affix flags).
std::vector<QString> DictionaryWords(const std::string& path)
{
    std::vector<QString> words;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::string word = line.substr(0, line.find('/'));
        if (word.size() >= 3 && word.size() <= 12 &&
            std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            words.push_back(QString::fromStdString(word));
    }
    return words;
}

// About `bytes` of English prose in paragraphs of 300 to 900 characters: mostly common words,
// one word in five from the whole dictionary (so the speller meets thousands of different
// words), a misspelt word now and then; the same every run.
QString Prose(std::size_t bytes, const std::vector<QString>& dictionary)
{
    static const char* const Words[] = {
        "the", "message", "will", "arrive", "tomorrow", "and", "we", "can", "discuss", "plan", "with", "our",
        "colleagues", "before", "meeting", "in", "office", "please", "send", "me", "report", "about", "last",
        "quarter", "numbers", "were", "better", "than", "expected", "because", "customers", "ordered", "more",
        "products", "during", "summer", "holidays", "thank", "you", "for", "your", "patience", "regards",
        "mail", "server", "address", "attachment", "document", "question", "answer", "important", "between",
        "should", "would", "could", "friendly", "weather", "garden", "kitchen", "library", "language",
        "recieve", "adress", "wich", "teh", "seperate"};
    std::mt19937 random(20261213);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(Words) - 1);
    std::uniform_int_distribution<int> paragraph(300, 900);
    QString text;
    text.reserve(static_cast<qsizetype>(bytes + 1000));
    int left = paragraph(random);
    bool sentenceStart = true;
    while (static_cast<std::size_t>(text.size()) < bytes) {
        QString word = !dictionary.empty() && random() % 5 == 0 ? dictionary[random() % dictionary.size()]
                                                               : QString::fromLatin1(Words[pick(random)]);
        if (sentenceStart)
            word[0] = word[0].toUpper();
        text += word;
        left -= static_cast<int>(word.size()) + 1;
        sentenceStart = random() % 12 == 0;
        if (left <= 0) {
            text += ".\n";
            left = paragraph(random);
            sentenceStart = true;
        } else {
            text += sentenceStart ? ". " : " ";
        }
    }
    return text;
}

struct TTyping {
    double Longest = 0;
    double Median = 0;
    double Total = 0;
};

// Types `count` characters at the caret as key events, one turn of the event loop each.
TTyping Type(QTextEdit& editor, int count)
{
    const char* const keys = "the quick brown fox jumps over a lazy dog ";
    std::vector<double> turns;
    for (int i = 0; i < count; ++i) {
        const QChar c = QChar::fromLatin1(keys[i % std::strlen(keys)]);
        const auto start = Clock::now();
        const int key = c == ' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c);
        QApplication::sendEvent(editor.viewport()->parentWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, c);
        QApplication::sendEvent(editor.viewport()->parentWidget(), &release);
        QApplication::processEvents();
        turns.push_back(Milliseconds(start));
    }
    TTyping typing;
    for (double turn : turns)
        typing.Total += turn;
    std::sort(turns.begin(), turns.end());
    typing.Longest = turns.back();
    typing.Median = turns[turns.size() / 2];
    return typing;
}

// Runs a shell command, and gives its wall time in seconds.
double TimeCommand(const std::string& command)
{
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = Milliseconds(start) / 1000;
    return status == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    int chars = 1000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--chars") == 0)
            chars = std::atoi(argv[i + 1]);
    }

    TAppState state;
    state.Texts.CurrentTextType = ttRichText;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    TMailTables tables(dialogs);
    TEditForm form(state, window, dialogs, tables, {});
    form.resize(1000, 700);
    form.show();
    if (!form.Speller().Ready()) {
        std::fprintf(stderr, "no Hunspell dictionary installed\n");
        return 1;
    }
    QTextEdit& editor = form.RichEditor();

    const std::string dictionary = HunspellFolder() + FindSpellLanguage(form.Speller().LanguageId())->dictionary;
    const QString text = Prose(1024 * 1024, DictionaryWords(dictionary + ".dic"));
    auto start = Clock::now();
    editor.setPlainText(text);
    QApplication::processEvents();
    const double load = Milliseconds(start);
    start = Clock::now();
    form.Action("ActionSpellMark")->setChecked(true);
    double longestTurn = 0;
    while (form.Highlighter().Pending()) {
        const auto turn = Clock::now();
        QApplication::processEvents();
        longestTurn = std::max(longestTurn, Milliseconds(turn));
    }
    const double underline = Milliseconds(start);
    std::printf("text: %lld characters in %d paragraphs, language %s\n", static_cast<long long>(text.size()),
                editor.document()->blockCount(), form.Speller().LanguageName().c_str());
    std::printf("loading the text: %.0f ms; underlining it all: %.0f ms in turns of at most %.1f ms\n", load,
                underline, longestTurn);

    editor.moveCursor(QTextCursor::End);
    const TTyping atEnd = Type(editor, chars);
    QTextCursor middle(editor.document()->findBlockByNumber(editor.document()->blockCount() / 2));
    middle.movePosition(QTextCursor::EndOfWord);
    editor.setTextCursor(middle);
    const TTyping inMiddle = Type(editor, chars);
    std::printf("typing %d characters, one event-loop turn each (target: longest <= 50 ms)\n", chars);
    std::printf("  at the end:    longest %.1f ms, median %.2f ms, total %.0f ms\n", atEnd.Longest, atEnd.Median,
                atEnd.Total);
    std::printf("  in the middle: longest %.1f ms, median %.2f ms, total %.0f ms\n", inMiddle.Longest,
                inMiddle.Median, inMiddle.Total);

    // The walk with a speller of its own, so no word is remembered from the underline.
    TSpeller speller;
    speller.SetLanguage(form.Speller().LanguageId());
    QTextDocument document;
    document.setPlainText(text);
    start = Clock::now();
    TSpellCheck check(document, speller);
    long issues = 0;
    while (check.Next()) {
        ++issues;
        check.Ignore();
    }
    const double walk = Milliseconds(start) / 1000;
    std::printf("spelling walk (dialog's engine, fresh speller): %lld words checked, %ld issues, %.2f s, "
                "%.0f words/s\n",
                check.WordsChecked(), issues,
                walk, check.WordsChecked() / walk);

    const std::string file = "/tmp/brisko-bench-editor.txt";
    std::ofstream(file, std::ios::binary) << text.toStdString();
    const double words = static_cast<double>(text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).size());
    const double hunspell = TimeCommand("hunspell -d " + dictionary + " -l < " + file + " > /dev/null");
    if (hunspell < 0)
        std::printf("hunspell -l: not run (install the hunspell package)\n");
    else
        std::printf("hunspell -l on the same text: %.0f words, %.2f s, %.0f words/s\n", words, hunspell,
                    words / hunspell);
    std::remove(file.c_str());
    return 0;
}
