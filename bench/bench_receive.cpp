// The receive view against its two workloads, with a 10 ms timer probe that records the
// longest gap between its ticks (the longest time the event loop was blocked):
//   bench_receive collect --host H --port P --user U [--mode M] [--tls yes]   (password: $BRISKO_PASSWORD)
//     runs "Collect all eMail" against a POP3 server into the Postoffice of $BRISKO_HOME;
//   bench_receive sessions --host H --port P --user U [--tls yes] [--count N]
//     opens N (100) POP3 sessions (connect, greeting, login, QUIT) one after the other, over
//     POP3S with --tls yes, and gives the time and processor time per session: beside the same
//     run without --tls it shows what the TLS handshake costs;
//   bench_receive rows --host H --port P --user U
//     runs "Get eMail list" against a POP3 server and prints the memory the listed rows took
//     (the growth of the resident set over the listing, per row);
//   bench_receive list
//     fills the receive list with the Postoffice of $BRISKO_HOME, then reads the same files
//     whole, in the same run, as the yardstick;
//   bench_receive check FILE...
//     reads every file whole and as the list reads it, and counts the files whose headers,
//     priority or attachment names differ (there must be none).
// Both print one "key value" line per figure so that bench_receive.sh can table them.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "platform/Sound.h"
#include "mime/msStreams.h"
#include "net/Mspop.h"
#include "postoffice/HeaderScan.h"
#include "postoffice/RowSource.h"
#include "postoffice/MailStore.h"
#include "postoffice/ReceiveUnit.h"
#include "postoffice/ReceiveWorkflow.h"
#include "session/ApplyConnectionSet.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"
#include "session/FakeMainWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

// The processor time of all threads so far: on a shared machine it shows the work apart from
// the waits for a processor.
// How often the main thread went to sleep waiting (voluntary context switches): every wake-up
// for a few bytes costs the processor a round trip through the scheduler.
long WakeUps()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double ProcessSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Ticks every 10 ms; a tick that comes late shows how long the loop could not run it.
class TBlockProbe {
public:
    TBlockProbe()
    {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        last_ = Clock::now();
        longest_ = {};
        timer_.start();
    }
    // The longest gap, the time since the last tick included.
    double Stop()
    {
        Tick();
        timer_.stop();
        return Seconds(longest_);
    }

private:
    void Tick()
    {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
};

class TSilentSounds : public TSoundPlayer {
public:
    void PlayWave(int) override {}
    void PlayStandard(int) override {}
};

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return fallback;
}

// The session pieces a receive view stands on, as the program builds them.
struct TReceiveSession {
    TAppState State;
    TFakeMainWindow Window;
    TScriptedDialogs Dialogs;
    TMailModule Mail{State, Window, Dialogs};
    TResources Resources{State, Window, Dialogs, Mail, std::make_unique<TFakeDialUp>(),
                         std::make_unique<TSilentSounds>()};
    TMailStore Store{State, Window};

    TReceiveSession() { Mail.AttachResources(&Resources); }
    ~TReceiveSession() { Mail.AttachResources(nullptr); }
    TReceiveSession(const TReceiveSession&) = delete;
    TReceiveSession& operator=(const TReceiveSession&) = delete;
};

long long FolderBytes(const std::vector<std::string>& paths)
{
    long long total = 0;
    std::vector<char> buffer(1 << 20);
    for (const std::string& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            continue;
        std::size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            total += static_cast<long long>(got);
        std::fclose(file);
    }
    return total;
}

// The resident set of the process now, in bytes.
long long ResidentBytes()
{
    long long pages = 0;
    long long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

void ConnectTo(TReceiveSession& session, int argc, char** argv)
{
    TClientRec& client = session.State.Client;
    client.LANClient = true;
    client.POPServer = Option(argc, argv, "--host", "127.0.0.1");
    client.POPPort = std::stoi(Option(argc, argv, "--port", "110"));
    client.UserName = Option(argc, argv, "--user", "bench");
    const char* password = std::getenv("BRISKO_PASSWORD");
    client.Password = password ? password : "";
    client.Timeout = 60;
    // POP3S; the caller points SSL_CERT_FILE at the authority of the server's certificate.
    if (Option(argc, argv, "--tls", "") == "yes")
        client.POPSecurity = ssSslTls;
    ApplyConnectionSet(client, session.Mail, session.Resources.DialUp(), session.Window);
    session.Resources.ApplySettings();
}

int Collect(int argc, char** argv)
{
    TReceiveSession session;
    ConnectTo(session, argc, argv);
    session.State.Prog.RtrvMode = std::stoi(Option(argc, argv, "--mode", "1"));
    session.State.MailMaxSize = 1 << 30;
    TReceiveWorkflow flow(session.State, session.Window, session.Dialogs, session.Mail, session.Resources,
                          session.Store);

    TBlockProbe probe;
    probe.Start();
    const Clock::time_point start = Clock::now();
    const double work = ProcessSeconds();
    const long sleeps = WakeUps();
    bool completed = false;
    try {
        completed = flow.CollectAll();
    } catch (const Exception& error) {
        std::cerr << "bench_receive: " << error.ClassName() << ": " << error.Message() << '\n';
    }
    const double total = Seconds(Clock::now() - start);
    const double processor = ProcessSeconds() - work;
    const long wakeUps = WakeUps() - sleeps;
    const double block = probe.Stop();
    const int filed = flow.RetrievedCount();
    std::cout << "collect_messages " << filed << '\n'
              << "collect_bytes " << FolderBytes(session.Store.IncomingList) << '\n'
              << "collect_seconds " << total << '\n'
              << "collect_processor_seconds " << processor << '\n'
              << "collect_wake_ups " << wakeUps << '\n'
              << "collect_msg_per_s " << filed / total << '\n'
              << "collect_max_block_ms " << block * 1000 << '\n'
              << "collect_list_rows " << flow.Rows.size() << '\n';
    return completed && filed > 0 ? 0 : 1;
}

int Sessions(int argc, char** argv)
{
    TmsPOPClient pop;
    pop.SetHost(Option(argc, argv, "--host", "127.0.0.1"));
    pop.SetPort(std::stoi(Option(argc, argv, "--port", "110")));
    pop.SetUserName(Option(argc, argv, "--user", "bench"));
    const char* password = std::getenv("BRISKO_PASSWORD");
    pop.SetPassword(password ? password : "");
    pop.SetTimeOut(60);
    if (Option(argc, argv, "--tls", "") == "yes")
        pop.SetSecurity(TmsSecurity::Implicit);
    const int count = std::stoi(Option(argc, argv, "--count", "100"));
    const Clock::time_point start = Clock::now();
    const double work = ProcessSeconds();
    int secure = 0;
    for (int i = 0; i < count; ++i) {
        pop.Login();
        secure += pop.Secure() ? 1 : 0;
        pop.Quit();
    }
    const double total = Seconds(Clock::now() - start);
    const double processor = ProcessSeconds() - work;
    std::cout << "sessions " << count << '\n'
              << "sessions_secure " << secure << '\n'
              << "session_ms " << total * 1000 / count << '\n'
              << "session_processor_ms " << processor * 1000 / count << '\n';
    return 0;
}

int Rows(int argc, char** argv)
{
    TReceiveSession session;
    ConnectTo(session, argc, argv);
    TReceiveWorkflow flow(session.State, session.Window, session.Dialogs, session.Mail, session.Resources,
                          session.Store);
    const long long before = ResidentBytes();
    const Clock::time_point start = Clock::now();
    flow.GetList();
    const double seconds = Seconds(Clock::now() - start);
    const long long listed = ResidentBytes();
    // The session ends as a user's would: its log block is written then.
    flow.SwitchReceiveConnection(false);
    const long long ended = ResidentBytes();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const std::size_t rows = std::max<std::size_t>(flow.Rows.size(), 1);
    std::cout << "rows_listed " << flow.Rows.size() << '\n'
              << "rows_seconds " << seconds << '\n'
              << "rows_bytes_per_row " << (listed - before) / static_cast<long long>(rows) << '\n'
              << "rows_bytes_per_row_after_session " << (ended - before) / static_cast<long long>(rows) << '\n'
              << "rows_peak_mb " << usage.ru_maxrss / 1024.0 << '\n';
    return flow.Rows.empty() ? 1 : 0;
}

int List()
{
    TReceiveSession session;
    TFormReceive form(session.State, session.Window, session.Dialogs, session.Mail, session.Resources,
                      session.Store);
    form.resize(1000, 700);
    form.show();
    QCoreApplication::processEvents();

    TBlockProbe probe;
    probe.Start();
    const Clock::time_point start = Clock::now();
    const double fillWork = ProcessSeconds();
    form.Workflow().ReloadPostoffice();
    // The rows are in the model; the view lays them out when the loop runs.
    QCoreApplication::processEvents();
    const double fill = Seconds(Clock::now() - start);
    const double fillProcessor = ProcessSeconds() - fillWork;
    const double block = probe.Stop();

    const std::vector<std::string>& paths = session.Store.IncomingList;
    const Clock::time_point readStart = Clock::now();
    const double readWork = ProcessSeconds();
    const long long bytes = FolderBytes(paths);
    const double read = Seconds(Clock::now() - readStart);
    const double readProcessor = ProcessSeconds() - readWork;

    std::size_t withNames = 0;
    for (const TReceiveRow& row : form.Workflow().Rows)
        if (row.Attachments != "None")
            ++withNames;
    std::cout << "list_files " << paths.size() << '\n'
              << "list_rows " << form.Workflow().Rows.size() << '\n'
              << "list_rows_with_attachments " << withNames << '\n'
              << "list_fill_seconds " << fill << '\n'
              << "list_fill_processor_seconds " << fillProcessor << '\n'
              << "list_max_block_ms " << block * 1000 << '\n'
              << "read_whole_bytes " << bytes << '\n'
              << "read_whole_seconds " << read << '\n'
              << "read_whole_processor_seconds " << readProcessor << '\n';
    return form.Workflow().Rows.size() == paths.size() ? 0 : 1;
}

int Check(int argc, char** argv)
{
    long long whole = 0;
    long long listed = 0;
    int differ = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string text = ReadFileBytes(argv[i]);
        const std::string reduced = ReadListingText(argv[i]);
        whole += static_cast<long long>(text.size());
        listed += static_cast<long long>(reduced.size());
        if (RowSource(text) != RowSource(reduced)) {
            ++differ;
            std::cerr << "differs: " << argv[i] << '\n';
        }
    }
    std::cout << "check_files " << argc - 2 << "\ncheck_differ " << differ << "\ncheck_whole_bytes " << whole
              << "\ncheck_listed_bytes " << listed << '\n';
    return differ == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "check")
        return Check(argc, argv);
    if (command == "sessions") {
        try {
            return Sessions(argc, argv);
        } catch (const Exception& error) {
            std::cerr << "bench_receive: " << error.ClassName() << ": " << error.Message() << '\n';
            return 1;
        }
    }
    if (command != "collect" && command != "rows" && command != "list") {
        std::cerr << "usage: bench_receive collect|rows --host H --port P --user U [--mode M] [--tls yes] | "
                     "sessions --host H --port P --user U [--tls yes] [--count N] | list | check FILE...\n";
        return 2;
    }
    QApplication application(argc, argv);
    SetPumpHook([] { QCoreApplication::processEvents(); });
    CreateMailFolders();
    const int result = command == "collect" ? Collect(argc, argv) : command == "rows" ? Rows(argc, argv) : List();
    SetPumpHook(nullptr);
    return result;
}
