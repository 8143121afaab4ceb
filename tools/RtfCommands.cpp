// The converter needs a QGuiApplication (fonts of the text document); it runs on the
// offscreen platform unless the caller chose one, so no display is needed.
#include "RtfCommands.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include <QGuiApplication>
#include <unistd.h>

#include "CliOptions.h"
#include "platform/RtfConverter.h"
#include "platform/RtfReader.h"

namespace {
std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

}  // namespace

std::unique_ptr<QGuiApplication> StartGui()
{
    if (QGuiApplication::instance())
        return nullptr;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt wants a private runtime folder and creates a missing one with mode 0700.
    const std::string runtime = "/tmp/brisko-cli-runtime-" + std::to_string(::getuid());
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    static int argc = 1;
    static char name[] = "brisko-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

int RunRtf(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 2)
        throw UsageError("give text, html or from-html and one file");
    const std::string& action = args[0];
    if (action != "text" && action != "html" && action != "from-html")
        throw UsageError("unknown action \"" + action + "\"");
    std::optional<std::string> input = ReadWholeFile(args[1]);
    if (!input) {
        std::cerr << "brisko-cli rtf: cannot read \"" << args[1] << "\"\n";
        return 1;
    }
    auto application = StartGui();
    if (action == "text")
        out << RtfToPlainText(*input).toStdString() << '\n';
    else if (action == "html")
        out << RtfToHtml(*input);
    else
        out << HtmlToRtf(*input);
    return out ? 0 : 1;
}
