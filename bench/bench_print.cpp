// The list printer on a 10,000-line address list, offscreen:
//   bench_print [LINES]   (default 10000)
// Prepares the preview (every page laid out, as the preview window does) and prints all pages
// to a PDF file. For each: the time, pages per second, and the longest time the event loop
// was blocked (the longest gap between two event pumps, start and end included). Then the
// peak memory of the process.
#include <algorithm>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <sys/resource.h>

#include "printing/Tabulo.h"
#include "session/ScriptedDialogs.h"

namespace {

// Times the gaps between the pumps of one run.
struct TBlockWatch {
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 Longest = 0;

    void Start()
    {
        Clock.start();
        Last = 0;
        Longest = 0;
    }
    void Pump()
    {
        const qint64 now = Clock.nsecsElapsed();
        Longest = std::max(Longest, now - Last);
        Last = now;
        QCoreApplication::processEvents();
    }
    void Stop() { Pump(); }
};

void Report(const char* what, int pages, const TBlockWatch& watch)
{
    const double seconds = watch.Clock.nsecsElapsed() / 1e9;
    std::printf("%-22s %6d pages %8.2f s %8.1f pages/s   longest block %6.1f ms\n", what, pages, seconds,
                pages / seconds, watch.Longest / 1e6);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;

    TScriptedDialogs dialogs;
    TCustomTabulo tabulo(dialogs);
    tabulo.Settings().ShowProgress = false;
    tabulo.Settings().PrintTitle = "Address list";
    tabulo.Settings().HeaderText = "Addresses of the club";
    tabulo.Settings().FooterText = "{$DATE}";
    tabulo.Settings().PageBorders = pbTop | pbBottom;
    tabulo.Settings().WordWrap = true;
    tabulo.Settings().ColumnFormat = "<40|<55|<35|>30";
    tabulo.ColumnTitles = "Name|Street|Town|Phone";
    for (int i = 1; i <= lines; ++i)
        tabulo.AddLine("Member " + std::to_string(i) + ", Anna-Maria|Lindenstraße " + std::to_string(i % 300) +
                       "|" + std::to_string(50000 + i % 900) + " Köln-Ehrenfeld|+49 221 " + std::to_string(100000 + i));

    TBlockWatch watch;
    tabulo.PumpEvents = [&watch] { watch.Pump(); };
    watch.Start();
    tabulo.Prepare();
    watch.Stop();
    Report("preview (all pages)", tabulo.PageCount(), watch);

    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("list.pdf"));
    watch.Start();
    tabulo.PrintPages(printer);
    watch.Stop();
    Report("print to PDF", tabulo.PageCount(), watch);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory            %6.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
