// The mail search over a folder of message files, side by side in one run with grep -rl
// and rg -l on the same folder, warm page cache, median of several runs:
//   bench_search [DIR] [--runs N] [--dialog]   (DIR default /tmp/brisko-bench-search;
//                                              --dialog: the dialog's figures only)
// Then the search dialog offscreen over the same files: the time to the first row on screen,
// the time to the end, and the longest gap between the ticks of a 10 ms timer (the longest
// time the event loop was blocked) while the search ran.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "admin/EMLSearch.h"
#include "admin/EMLSearchEngine.h"
#include "session/FakeMainWindow.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figure {
    std::string Name;
    std::vector<double> Times;
    long Hits = -1;
};

// Runs a shell command and counts the lines it prints.
long CommandLines(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long lines = 0;
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe))
        if (c == '\n')
            ++lines;
    ::pclose(pipe);
    return lines;
}

long OwnSearch(const fs::path& folder, const TSearchOptions& options)
{
    TEMLSearch search(folder.parent_path().string() + "/", options, folder.filename().string() + "/");
    long hits = 0;
    search.OnFound = [&hits](const TSearchHit&) { ++hits; };
    const std::atomic<bool> never{false};
    search.Run(never);
    return hits;
}

void Print(const Figure& figure)
{
    std::vector<double> times = figure.Times;
    std::sort(times.begin(), times.end());
    std::printf("%-34s median %7.3f s  min %7.3f  max %7.3f  hits %ld\n", figure.Name.c_str(), times[times.size() / 2],
                times.front(), times.back(), figure.Hits);
}

// The dialog over a data root whose eMails folder is `folder`.
void DialogRun(const fs::path& folder, const std::string& text, bool decoded)
{
    const fs::path home = fs::temp_directory_path() / ("bench-search-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    fs::create_directory_symlink(fs::absolute(folder), home / "eMails");
    ::setenv("BRISKO_HOME", home.c_str(), 1);

    TAppState state;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    dialogs.SetDefaultResult(mrYes);
    TEMLSearchRules rules(state, window, dialogs);
    TFormSearchEML form(rules, dialogs);
    form.show();
    form.findChild<QLineEdit*>("EditContent")->setText(QString::fromStdString(text));
    form.findChild<QCheckBox*>("CBDecoded")->setChecked(decoded);
    auto* list = form.findChild<QTreeWidget*>("GrepListBox");

    QElapsedTimer clock;
    double firstRow = -1;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &form, [&] {
        if (firstRow < 0)
            firstRow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    });
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    probe.start();
    form.findChild<QPushButton*>("BtnStart")->click();
    while (form.Searching())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double total = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    std::printf("dialog %-27s first row %6.3f s  end %6.3f s  rows %d  longest event-loop gap %lld ms\n",
                ("\"" + text + "\"" + (decoded ? " decoded" : " raw")).c_str(), firstRow, total, list->topLevelItemCount(),
                static_cast<long long>(longestGap));
    fs::remove_all(home);
}
}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    fs::path folder = "/tmp/brisko-bench-search";
    int runs = 5;
    bool dialogOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dialog")
            dialogOnly = true;
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            folder = arg;
    }
    folder = fs::absolute(folder).lexically_normal();
    if (folder.filename().empty())
        folder = folder.parent_path();
    if (!fs::is_directory(folder)) {
        std::cerr << "bench_search: no folder " << folder << " (make one with gen_corpus.py --count 10000)\n";
        return 2;
    }
    const bool ripgrep = CommandLines("command -v rg") > 0;
    const std::string quoted = "'" + folder.string() + "'";

    for (const std::string needle : {"Xylophone-Quasar", "Kilimanjaro"}) {
        if (dialogOnly)
            break;
        std::vector<Figure> figures;
        std::vector<std::pair<std::string, std::string>> commands = {
            {"grep -rl", "grep -rl '" + needle + "' " + quoted},
            {"grep -rli", "grep -rli '" + needle + "' " + quoted},
        };
        if (ripgrep) {
            commands.push_back({"rg -l", "rg -l '" + needle + "' " + quoted});
            commands.push_back({"rg -li", "rg -li '" + needle + "' " + quoted});
        }
        const std::vector<std::pair<std::string, TSearchOptions>> own = {
            {"brisko raw, capital letters", {needle, true, false}},
            {"brisko raw", {needle, false, false}},
            {"brisko decoded, capital letters", {needle, true, true}},
            {"brisko decoded", {needle, false, true}},
        };
        for (const auto& command : commands)
            figures.push_back({command.first, {}, -1});
        for (const auto& search : own)
            figures.push_back({search.first, {}, -1});
        // One untimed round warms the page cache; the rounds then interleave the tools.
        for (int round = 0; round <= runs; ++round) {
            std::size_t index = 0;
            for (const auto& command : commands) {
                const auto start = Clock::now();
                const long hits = CommandLines(command.second);
                if (round > 0)
                    figures[index].Times.push_back(Seconds(start));
                figures[index++].Hits = hits;
            }
            for (const auto& search : own) {
                const auto start = Clock::now();
                const long hits = OwnSearch(folder, search.second);
                if (round > 0)
                    figures[index].Times.push_back(Seconds(start));
                figures[index++].Hits = hits;
            }
        }
        std::printf("search for \"%s\" in %s, %d runs\n", needle.c_str(), folder.c_str(), runs);
        for (const Figure& figure : figures)
            Print(figure);
    }
    DialogRun(folder, "Kilimanjaro", true);
    DialogRun(folder, "", true);
    return 0;
}
