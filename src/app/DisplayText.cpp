#include "app/DisplayText.h"

#include <QStringDecoder>

namespace {

QString Decode(const std::string& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError())
        return decoded;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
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
