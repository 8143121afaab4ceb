// Option parsing and the password prompt of brisko-cli.
#include "CliOptions.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

CliOptions::CliOptions(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                       const std::set<std::string>& flagOptions)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with "--", including a single-dash word such as "-x", is a plain
        // argument and keeps its order.
        if (!arg.starts_with("--")) {
            arguments_.push_back(arg);
        } else if (valueOptions.count(arg)) {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            // The next word is taken as the value even if it starts with "--". A repeated option
            // keeps its last value.
            values_[arg] = args[++i];
        } else if (flagOptions.count(arg)) {
            flags_.insert(arg);
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
}

const std::string& CliOptions::Required(const std::string& name) const
{
    auto found = values_.find(name);
    if (found == values_.end())
        throw UsageError(name + " is required");
    return found->second;
}

std::string CliOptions::Value(const std::string& name, const std::string& fallback) const
{
    auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second;
}

int CliOptions::Number(const std::string& name, int fallback, int min, int max) const
{
    auto found = values_.find(name);
    if (found == values_.end())
        return fallback;
    const std::string& text = found->second;
    // Nine digits at most keeps the value below 10^9, which fits in int, so stoi cannot overflow.
    // Signs are refused, so "-1" fails here, not at the range check.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(name + " takes a whole number");
    int value = std::stoi(text);
    if (value < min || value > max)
        throw UsageError(name + " must lie between " + std::to_string(min) + " and " + std::to_string(max));
    return value;
}

std::string ReadPassword(const std::string& prompt)
{
    // The environment variable takes precedence, and the terminal is never touched when it is set.
    if (const char* fromEnvironment = std::getenv("BRISKO_PASSWORD"))
        return fromEnvironment;
    // Opening /dev/tty directly makes the prompt work even when standard input and output are
    // redirected.
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        throw UsageError("no password: set BRISKO_PASSWORD or run on a terminal");
    termios saved{};
    // Echo is switched off only when the terminal settings could be read, and the same flag
    // decides whether they are restored.
    bool restore = ::tcgetattr(tty, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    (void)!::write(tty, prompt.data(), prompt.size());
    std::string password;
    char c = 0;
    // Bytes are read one at a time until a newline, a CR, end of input or an error. The terminator
    // is not kept.
    while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r')
        password += c;
    if (restore)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return password;
}
