// Command-line options of brisko-cli's network commands: "--name value" pairs, flags and
// plain arguments, and the password from the environment or a prompt without echo.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Bad usage: brisko-cli prints the text and the usage and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CliOptions {
public:
    // valueOptions take a value ("--host H"), flagOptions none ("--delete").
    CliOptions(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions);

    bool Has(const std::string& name) const { return values_.count(name) > 0 || flags_.count(name) > 0; }
    // The value of a required option; raises UsageError when it is missing.
    const std::string& Required(const std::string& name) const;
    std::string Value(const std::string& name, const std::string& fallback) const;
    // A whole number in [min, max]; raises UsageError otherwise.
    int Number(const std::string& name, int fallback, int min, int max) const;
    const std::vector<std::string>& Arguments() const { return arguments_; }

private:
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
    std::vector<std::string> arguments_;
};

// BRISKO_PASSWORD when set, else asked on the terminal without echo. Never an argument:
// those are visible to every user of the machine.
std::string ReadPassword(const std::string& prompt);
