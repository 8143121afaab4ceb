// brisko-cli: Brisko's engine for scripts and tests.
#include <iostream>
#include <string>
#include <vector>

#include "DumpCommand.h"

namespace {
constexpr const char* kUsage =
    "Usage: brisko-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  dump FILE...   read message files and print what the reader makes of each,\n"
    "                 one JSON object per line\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when reading any file failed,\n"
    "2 on bad usage.\n";
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args.front();
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "dump") {
        if (args.size() < 2) {
            std::cerr << "brisko-cli dump: no file given\n\n" << kUsage;
            return 2;
        }
        return RunDump({args.begin() + 1, args.end()}, std::cout);
    }
    std::cerr << "brisko-cli: unknown command \"" << command << "\"\n\n" << kUsage;
    return 2;
}
