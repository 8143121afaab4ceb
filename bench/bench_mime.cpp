// Reader and writer throughput over a generated corpus of realistic messages, and the
// peak memory for reading the largest message. Prints figures; it checks nothing.
//
// The corpus is made once by gen_corpus.py (deterministic) in $BRISKO_BENCH_DIR
// (default /tmp/brisko-bench): 1,000 messages, about 173 MB.
// "bench_mime --read DIR" reads one folder as a whole process, "--peak FILE" reports the
// peak memory of reading one file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "mime/msStreams.h"
#include "mime/msmsg.h"

// environ is handed to posix_spawn so the child runs with this process's environment,
// BRISKO_BENCH_DIR included.
extern char** environ;

namespace fs = std::filesystem;

namespace {
// Files strictly smaller than 64 KiB (65,536 bytes) count as small; a file of exactly 65,536 bytes
// does not.
constexpr std::size_t kSmallLimit = 64 * 1024;

// Filled once by TheCorpus: files holds every .eml path in sorted order, smallFiles the subset
// below kSmallLimit, and bytes and smallBytes their summed sizes, which the read benchmarks report
// as throughput.
struct Corpus {
    std::vector<std::string> files;
    std::vector<std::string> smallFiles;
    std::size_t bytes = 0;
    std::size_t smallBytes = 0;
    // Only a strictly greater size replaces it, so among equal sizes the first file in sorted
    // order wins; it stays empty if no file has a size above zero.
    std::string largest;
    std::size_t largestSize = 0;
};

fs::path BenchDir()
{
    const char* dir = std::getenv("BRISKO_BENCH_DIR");
    // An unset or empty variable falls back to the default folder.
    return dir && *dir ? fs::path(dir) : fs::path("/tmp/brisko-bench");
}

Corpus& TheCorpus()
{
    // As a function-local static, the lambda runs only on the first call, so generation and
    // scanning happen once per process for main, PrintPeakMemory and every benchmark.
    static Corpus corpus = [] {
        fs::path dir = BenchDir() / "corpus1k";
        // The presence of msg000999.eml alone is taken as a ready corpus; otherwise the generator
        // script runs.
        if (!fs::exists(dir / "msg000999.eml")) {
            // BRISKO_BENCH_SOURCE must be a string literal, joined to its neighbours at compile
            // time; the paths are single-quoted for the shell.
            std::string command = "/usr/bin/python3 '" BRISKO_BENCH_SOURCE "/gen_corpus.py' --count 1000 --seed 1 --out '" +
                                  dir.string() + "'";
            if (std::system(command.c_str()) != 0) {
                std::cerr << "could not generate the corpus with: " << command << '\n';
                std::exit(1);
            }
        }
        Corpus c;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".eml")
                c.files.push_back(entry.path().string());
        // directory_iterator gives no fixed order, so sorting keeps the file order the same from
        // run to run.
        std::sort(c.files.begin(), c.files.end());
        for (const std::string& file : c.files) {
            std::size_t size = fs::file_size(file);
            c.bytes += size;
            if (size < kSmallLimit) {
                c.smallFiles.push_back(file);
                c.smallBytes += size;
            }
            if (size > c.largestSize) {
                c.largestSize = size;
                c.largest = file;
            }
        }
        return c;
    }();
    return corpus;
}

void ReadFiles(benchmark::State& state, const std::vector<std::string>& files, std::size_t bytes)
{
    // Each iteration loads every file into a fresh message; handing the attachment count to
    // DoNotOptimize keeps the load from being optimised away.
    for (auto _ : state) {
        for (const std::string& file : files) {
            TmsMessage message;
            message.LoadFromFile(file);
            benchmark::DoNotOptimize(message.Attachments().Count());
        }
    }
    // With 5 iterations over a 173 MB corpus this reports 865 MB processed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

void BM_ReadCorpus1k(benchmark::State& state) { ReadFiles(state, TheCorpus().files, TheCorpus().bytes); }
void BM_ReadSmallMessages(benchmark::State& state) { ReadFiles(state, TheCorpus().smallFiles, TheCorpus().smallBytes); }

void BM_WriteCorpus1k(benchmark::State& state)
{
    // Messages are parsed before the timed loop, so only SaveToStream is measured.
    std::vector<std::unique_ptr<TmsMessage>> messages;
    for (const std::string& file : TheCorpus().files) {
        auto message = std::make_unique<TmsMessage>();
        message->LoadFromFile(file);
        messages.push_back(std::move(message));
    }
    std::size_t written = 0;
    for (auto _ : state) {
        // written is reset per iteration, so it ends as the output size of one pass, which is then
        // multiplied by the iteration count.
        written = 0;
        for (auto& message : messages) {
            TmsMemoryStream out;
            message->SaveToStream(out);
            written += out.Bytes().size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
}

// Each benchmark keeps running until at least 3 seconds have been measured.
BENCHMARK(BM_ReadCorpus1k)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ReadSmallMessages)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WriteCorpus1k)->Unit(benchmark::kMillisecond)->MinTime(3);

long MaxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark in kilobytes on Linux; it never goes down.
    return usage.ru_maxrss;
}

// Runs in a fresh process, so that the figure is the reading's own peak.
int ReportPeak(const std::string& file)
{
    // The message is destroyed before after is taken, but since the figure is a peak, freeing its
    // memory does not lower it.
    long before = MaxRssKb();
    {
        TmsMessage message;
        message.LoadFromFile(file);
    }
    long after = MaxRssKb();
    std::printf("%ld %ld\n", before, after);
    return 0;
}

void PrintPeakMemory(const char* self)
{
    const Corpus& corpus = TheCorpus();
    std::string out = (BenchDir() / "peak.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output, where ReportPeak prints its two numbers, goes into peak.txt.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string file = corpus.largest;
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--peak"), file.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    // The parent waits for the child so that peak.txt is complete before it is read.
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) < 0) {
        std::cerr << "peak memory: could not start " << self << '\n';
        return;
    }
    posix_spawn_file_actions_destroy(&actions);
    long before = 0, after = 0;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
        // If the two numbers cannot be read, both stay 0 and the report shows zeros.
        if (std::fscanf(f, "%ld %ld", &before, &after) != 2)
            before = after = 0;
        std::fclose(f);
    }
    // A 10,240 KB message whose reading peaked 30,720 KB above the baseline prints 3.00 x the
    // message size.
    double sizeKb = static_cast<double>(corpus.largestSize) / 1024.0;
    std::printf("Peak memory reading the largest message (%s, %.0f KB): process peak %ld KB, "
                "baseline %ld KB, reading's own peak %ld KB = %.2f x the message size\n",
                fs::path(file).filename().c_str(), sizeKb, after, before, after - before,
                static_cast<double>(after - before) / sizeKb);
}
}  // namespace

// Reads every .eml file of a folder once, as a whole process, for timing side by side with
// other readers (hyperfine).
int ReadFolder(const std::string& folder)
{
    std::size_t messages = 0, bytes = 0, decoded = 0;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".eml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        TmsMessage message;
        message.LoadFromFile(file.string());
        ++messages;
        bytes += fs::file_size(file);
        // decoded sums the sizes of the attachments' data over all messages.
        for (std::size_t i = 0; i < message.Attachments().Count(); ++i)
            decoded += message.Attachments().Items(i).Data().Bytes().size();
    }
    std::printf("%zu messages, %zu bytes, %zu attachment bytes\n", messages, bytes, decoded);
    return 0;
}

int main(int argc, char** argv)
{
    // --peak and --read return before TheCorpus, so these modes neither generate nor scan the
    // corpus.
    if (argc == 3 && std::string(argv[1]) == "--peak")
        return ReportPeak(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--read")
        return ReadFolder(argv[2]);
    const Corpus& corpus = TheCorpus();
    std::printf("Corpus: %zu messages, %.1f MB; below 64 KB: %zu messages, %.1f MB\n", corpus.files.size(),
                corpus.bytes / 1e6, corpus.smallFiles.size(), corpus.smallBytes / 1e6);
    // /proc/self/exe makes the child this same binary, which ReportPeak then handles through
    // --peak.
    PrintPeakMemory("/proc/self/exe");
    // The corpus line and the peak figure are printed before Google Benchmark parses the remaining
    // arguments and runs the registered benchmarks.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
