// Printing to a PDF file and reading it back with poppler's tools: the text of every page as
// pdftotext lays it out, and the page count pdfinfo reports.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

inline std::string RunTool(const char* program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput().toStdString();
}

// The pages of a PDF file as text, each page a string. The ligatures the fonts print ("ff",
// "fi", "fl") are read as their letters.
inline std::vector<std::string> PdfPages(const std::string& path)
{
    std::string text = RunTool(BRISKO_PDFTOTEXT, {"-layout", "-enc", "UTF-8", QString::fromStdString(path), "-"});
    for (const auto& [ligature, letters] : {std::pair<std::string, std::string>{"\uFB00", "ff"}, {"\uFB01", "fi"},
                                             {"\uFB02", "fl"}, {"\uFB03", "ffi"}, {"\uFB04", "ffl"}})
        for (auto at = text.find(ligature); at != std::string::npos; at = text.find(ligature, at))
            text.replace(at, ligature.size(), letters);
    std::vector<std::string> pages;
    std::string::size_type start = 0;
    for (std::string::size_type feed; (feed = text.find('\f', start)) != std::string::npos; start = feed + 1)
        pages.push_back(text.substr(start, feed - start));
    return pages;
}

inline int PdfPageCount(const std::string& path)
{
    const std::string info = RunTool(BRISKO_PDFINFO, {QString::fromStdString(path)});
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// A printer that writes a PDF file into a temporary folder.
struct TPdfPrinter {
    QTemporaryDir Folder;
    QPrinter Printer{QPrinter::HighResolution};
    std::string Path;

    explicit TPdfPrinter(const std::string& name = "out.pdf")
    {
        Path = QDir(Folder.path()).filePath(QString::fromStdString(name)).toStdString();
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QString::fromStdString(Path));
    }
};

// How many times `needle` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}
