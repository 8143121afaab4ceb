#include "app/DisplayText.h"

#include "mime/msText.h"

namespace {

// Sequence by sequence: a log holds UTF-8 texts of the program beside 8-bit
// lines of a server, and one such line must not turn every other one into windows-1252.
QString Decode(const std::string& text)
{
    return QString::fromStdString(ToUtf8(text));
}

}  // namespace

QString DisplayText(const std::string& text)
{
    QString result = Decode(text);
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString DisplayLine(const std::string& text)
{
    QString result = DisplayText(text);
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}
