#include "platform/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mime/msPump.h"

extern char** environ;

namespace {
// More than any answer of the tools we run; a runaway program cannot exhaust memory.
constexpr std::size_t maxOutput = 4 * 1024 * 1024;

// Reads what the pipe holds; closes it at its end.
void ReadAvailable(int& fd, std::string& into)
{
    char buffer[4096];
    while (fd >= 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            if (into.size() < maxOutput)
                into.append(buffer, std::min(static_cast<std::size_t>(got), maxOutput - into.size()));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        ::close(fd);
        fd = -1;
    }
}

// The caller's environment with messages in English, so that texts shown to the user and
// parsed here do not depend on the desktop's language.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0)
            result.emplace_back(*entry);
    result.emplace_back("LC_ALL=C");
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}
}  // namespace

TChildProcess::~TChildProcess()
{
    Kill();
}

int TChildProcess::Start(const std::vector<std::string>& argv)
{
    Kill();
    output_.clear();
    errors_.clear();
    exitCode_ = -1;
    if (argv.empty())
        return EINVAL;
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return errno;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        return error;
    }
    // Only our ends may be non-blocking: the flag belongs to the pipe end, and a program whose
    // output blocks must wait for us, not fail.
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (error != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return error;
    }
    pid_ = pid;
    outFd_ = out[0];
    errFd_ = err[0];
    return 0;
}

bool TChildProcess::Poll()
{
    if (pid_ <= 0)
        return true;
    Drain();
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0)
        return false;
    if (done == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    Drain();
    CloseFds();
    return true;
}

bool TChildProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0)
        return true;
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ >= 0 || errFd_ >= 0)
        ::poll(fds, 2, timeoutMs);
    else
        ::usleep(static_cast<useconds_t>(std::min(timeoutMs, 10)) * 1000);
    return Poll();
}

void TChildProcess::Kill()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // A program that ignores the request is not allowed to hang the caller.
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 100 && done == 0; ++i) {
            done = ::waitpid(pid_, &status, WNOHANG);
            if (done == 0)
                ::usleep(10000);
        }
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        exitCode_ = 128 + SIGTERM;
        pid_ = -1;
    }
    CloseFds();
}

void TChildProcess::Drain()
{
    ReadAvailable(outFd_, output_);
    ReadAvailable(errFd_, errors_);
}

void TChildProcess::CloseFds()
{
    for (int* fd : {&outFd_, &errFd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

TCommandResult RunCommand(const std::vector<std::string>& argv, int timeoutMs)
{
    TChildProcess child;
    TCommandResult result;
    if (child.Start(argv) != 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    // The window goes on meanwhile: taking a dial-up connection down may take nmcli seconds.
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = child.Wait(20);
        if (!ended)
            ProcessMessages();
    }
    if (!ended) {
        child.Kill();
        return result;
    }
    result.exitCode = child.ExitCode();
    result.output = child.Output();
    result.errors = child.Errors();
    return result;
}
