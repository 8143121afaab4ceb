#include "app/DisplayText.h"

#include "mime/msText.h"

QString DisplayText(const std::string& text)
{
    QString result = QString::fromStdString(ToUtf8(text));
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
