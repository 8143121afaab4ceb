// The address book with 100,000 entries and a mailing to 1,000 addresses:
//   bench_addressbook [DIR] [--entries N] [--mailing N]   (DIR default /tmp/brisko-bench-addressbook)
// 1. A vCard file of N cards (100,000) is imported into an empty book: cards per second.
// 2. The address book window offscreen over that book: opening it, filtering by a type,
//    sorting by name, and a search that finds a record near the end and one that finds
//    nothing; each the longest time the event loop was blocked (the action itself and the
//    paint that follows it). Target: at most 100 ms each.
// 3. A mailing to N addresses (1,000) over one connection to the tests' SMTP sink on
//    loopback (started here with tests/net/servers/smtp_sink.sh): messages per second and
//    the client's CPU time.
// Run offscreen (QT_QPA_PLATFORM=offscreen), from a Release build.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

#include "addressbook/AddressImport.h"
#include "addressbook/AdreUnit.h"
#include "send/Mailing.h"
#include "session/MailTables.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const char* const types[] = {"Friend", "Work", "Family", "Club", "Customer", "Supplier", "Press", "School"};

std::string VCardFile(int count)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 120);
    char card[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(card, sizeof card,
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Name %06d\r\nEMAIL;TYPE=INTERNET:user%06d@example.com\r\n"
                      "CATEGORIES:%s\r\nNOTE:remark %d\r\nEND:VCARD\r\n",
                      (i * 7919) % count, i, types[i % 8], i);
        text += card;
    }
    return text;
}

// The time one action blocks the event loop: the action and the paint it causes.
template <class F>
double Blocked(F action)
{
    const Clock::time_point start = Clock::now();
    action();
    QApplication::processEvents();
    return Milliseconds(start);
}

std::map<std::string, std::string> ReadEnv(const fs::path& file)
{
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

void Report(const char* what, double ms)
{
    std::printf("%-44s %8.1f ms %s\n", what, ms, ms <= 100 ? "(<= 100 ms)" : "(OVER 100 ms)");
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path dir = "/tmp/brisko-bench-addressbook";
    int entries = 100000;
    int mailingCount = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--entries" && i + 1 < argc)
            entries = std::atoi(argv[++i]);
        else if (arg == "--mailing" && i + 1 < argc)
            mailingCount = std::atoi(argv[++i]);
        else
            dir = arg;
    }
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    ::setenv("BRISKO_HOME", (dir / "home").c_str(), 1);
    ::setenv("BRISKO_REGISTRY", (dir / "Brisko.registry").c_str(), 1);
    QApplication application(argc, argv);

    TScriptedDialogs dialogs;
    TMailTables tables(dialogs);
    if (!tables.OpenTables().empty()) {
        std::cerr << "bench_addressbook: the tables cannot be opened\n";
        return 1;
    }
    TAddressTable table(tables);
    for (const char* type : types)
        table.InsertType(type);

    // 1. Import.
    const std::string vcards = VCardFile(entries);
    Clock::time_point start = Clock::now();
    const TImportReport report = ImportEntries(table, ReadAddressFile(vcards));
    const double importMs = Milliseconds(start);
    std::printf("vCard import: %d cards (%.1f MB) in %.0f ms: %.0f cards/s (%d added, %zu refused)\n", entries,
                static_cast<double>(vcards.size()) / 1e6, importMs, entries / (importMs / 1000), report.Added,
                report.Refused.size());

    // 2. The window.
    std::unique_ptr<TFormAdrBook> book;
    Report("opening the window (100,000 entries)", Blocked([&] {
               book = std::make_unique<TFormAdrBook>(table, dialogs, abTo);
               book->show();
           }));
    auto* filter = book->findChild<QComboBox*>("CBFilter");
    Report("filtering by type", Blocked([&] { filter->setCurrentIndex(3); }));
    Report("all addresses again", Blocked([&] { filter->setCurrentIndex(0); }));
    auto* grid = book->findChild<QTableView*>("DBGridAdr");
    Report("sorting by name", Blocked([&] { grid->horizontalHeader()->sectionClicked(TAddressModel::colName); }));
    dialogs.Answer(std::string("user09999"));
    Report("search for an address near the end", Blocked([&] { book->Rules().Search(afAddress); }));
    dialogs.Answer(std::string("nobody-has-this"));
    Report("search that finds nothing (whole table)", Blocked([&] { book->Rules().Search(afName); }));
    Report("scrolling to the last row", Blocked([&] { book->NavigatorClick("Last"); }));
    book.reset();

    // 3. The mailing.
    const fs::path sink = fs::path(BRISKO_BENCH_SOURCE) / ".." / "tests" / "net" / "servers" / "smtp_sink.sh";
    const std::string servers = (dir / "servers").string();
    if (std::system((sink.string() + " start " + servers + " >/dev/null").c_str()) != 0) {
        std::cerr << "bench_addressbook: the SMTP sink does not start (python3-aiosmtpd?)\n";
        return 1;
    }
    const std::map<std::string, std::string> env = ReadEnv(fs::path(servers) / "smtp.env");
    TmsSMTPClient smtp;
    TmsPOPClient pop;
    TClientRec client;
    smtp.SetHost(env.at("SMTP_HOST"));
    smtp.SetPort(std::stoi(env.at("SMTP_PORT")));
    smtp.SetTimeOut(60);
    TmsMessage composed;
    TmsMessage transfer;
    composed.Sender().SetAddress("bench@example.org");
    composed.SetSubject("Newsletter");
    composed.SetBody({"Dear reader,", "", "this is the newsletter of the month.", "", "Regards"});
    std::vector<std::string> to;
    for (int i = 0; i < mailingCount; ++i)
        to.push_back("reader" + std::to_string(i) + "@example.com, Reader " + std::to_string(i));
    TMailing mailing(smtp, pop, client, composed, transfer);
    fs::create_directories(dir / "Sent");
    mailing.SentFolder = (dir / "Sent").string() + "/";
    int connections = 0;
    smtp.OnConnecting = [&connections](TmsSocket&) { ++connections; };
    const double cpu = CpuSeconds();
    start = Clock::now();
    int status = 0;
    try {
        mailing.Run(to);
    } catch (const Exception& error) {
        std::cerr << "bench_addressbook: the mailing failed: " << error.Message() << '\n';
        status = 1;
    }
    const double mailingMs = Milliseconds(start);
    const double cpuUsed = CpuSeconds() - cpu;
    std::printf("mailing: %d of %d sent over %d connection(s) in %.0f ms: %.0f messages/s, client CPU %.2f s "
                "(%.2f ms per message)\n",
                mailing.Result().Sent, mailingCount, connections, mailingMs, mailing.Result().Sent / (mailingMs / 1000),
                cpuUsed, cpuUsed * 1000 / std::max(1, mailing.Result().Sent));
    std::system((sink.string() + " stop " + servers + " >/dev/null").c_str());
    return status;
}
