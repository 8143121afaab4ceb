// A program run with an argument vector, never through a shell, its output collected without
// blocking the caller.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts argv[0] (looked up on the PATH) with English messages and no input; 0 when it
    // started, else the system's error number.
    int Start(const std::vector<std::string>& argv);
    // Collects the output that has arrived; true once the program has ended.
    bool Poll();
    // Waits up to timeoutMs for output or the end, then polls.
    bool Wait(int timeoutMs);
    bool Running() const { return pid_ > 0; }
    // The exit status, or 128 + the signal that ended the program.
    int ExitCode() const { return exitCode_; }
    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errors_; }
    // Ends a running program and waits for it.
    void Kill();

private:
    void Drain();
    void CloseFds();

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int exitCode_ = -1;
    std::string output_;
    std::string errors_;
};

struct TCommandResult {
    int exitCode = -1;  // -1 when the program could not start or ran out of time
    std::string output;
    std::string errors;
};

// Runs argv to its end, allowing it timeoutMs, and processes the window's events meanwhile;
// a program that takes longer is killed.
TCommandResult RunCommand(const std::vector<std::string>& argv, int timeoutMs);
