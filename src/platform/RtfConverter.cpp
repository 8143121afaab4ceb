/*
 * Converts between HTML and RTF, both as text and as files. HTML bytes are decoded by DecodeHtml
 * and laid out in a TSafeHtmlDocument, which WriteRtf turns into RTF. RTF goes through ReadRtf
 * into a QTextDocument, whose HTML is returned as UTF-8. The file functions only add reading the
 * source and replacing the target in one step.
 */
#include "RtfConverter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QStringDecoder>
#include <QTextDocument>

#include "AtomicFile.h"
#include "RtfCodePages.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "SafeHtmlDocument.h"
#include "mime/msExceptions.h"

namespace {
// A byte order mark decides first. Otherwise the input is read as stateless UTF-8, and on any
// invalid sequence the whole input is decoded again as windows-1252.
QString DecodeHtml(const std::string& bytes)
{
    QByteArrayView data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        return decoder(data);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    RtfTextDecoder windows1252;
    return windows1252.Decode(1252, bytes);
}
}  // namespace

bool ConverterAvailable()
{
    return true;
}

std::string HtmlToRtf(const std::string& html)
{
    TSafeHtmlDocument document;
    document.setHtml(TSafeHtmlDocument::Layable(DecodeHtml(html)));
    return WriteRtf(document);
}

std::string RtfToHtml(const std::string& rtf)
{
    QTextDocument document;
    ReadRtf(rtf, document);
    return document.toHtml().toStdString();
}

bool ImportWithConverter(const std::string& sourceFile, std::string& rtf)
{
    std::error_code error;
    // The error_code overload keeps a failed check from throwing; such a failure reads as a
    // missing file.
    if (!std::filesystem::exists(sourceFile, error))
        return false;
    std::ifstream file(sourceFile, std::ios::binary);
    // A directory can open as a stream, so it is checked separately.
    if (!file || std::filesystem::is_directory(sourceFile, error))
        throw EFOpenError("Cannot open file \"" + sourceFile + "\". " + std::strerror(errno));
    std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw EFOpenError("Cannot read file \"" + sourceFile + "\".");
    rtf = HtmlToRtf(html);
    return true;
}

bool ExportWithConverter(const std::string& targetFile, const std::string& rtf)
{
    ReplaceFileAtomically(targetFile, RtfToHtml(rtf));
    return true;
}
