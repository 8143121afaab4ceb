// The column texts and pictures of the receive list.
#include "postoffice/ReceiveRows.h"

#include <cmath>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "mime/msaddred.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/ReceiveRules.h"

namespace {

std::string LocalText(const QDateTime& moment)
{
    const QLocale locale = QLocale::system();
    const QDateTime local = moment.toLocalTime();
    return (locale.toString(local.date(), QLocale::ShortFormat) + " "
            + locale.toString(local.time(), QLocale::LongFormat))
        .toStdString();
}

// The zone's offset from UTC in seconds; false when the zone is not one we can read.
bool ZoneOffset(const std::string& zone, int& seconds)
{
    const std::string upper = UpperAZ(zone.substr(0, zone.find(' ')));
    if (upper == "GMT" || upper == "UT" || upper == "UTC" || upper == "Z") {
        seconds = 0;
        return true;
    }
    if (upper.size() != 5 || (upper[0] != '+' && upper[0] != '-'))
        return false;
    for (std::size_t i = 1; i < 5; ++i)
        if (upper[i] < '0' || upper[i] > '9')
            return false;
    const int hours = (upper[1] - '0') * 10 + (upper[2] - '0');
    const int minutes = (upper[3] - '0') * 10 + (upper[4] - '0');
    if (hours > 23 || minutes > 59)
        return false;
    seconds = (hours * 60 + minutes) * 60 * (upper[0] == '-' ? -1 : 1);
    return true;
}

QDateTime FromDateValue(TDateTime value, const QTimeZone& zone)
{
    const double days = std::floor(value);
    const qint64 msecs = std::llround((value - days) * 86400000.0);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    return QDateTime(date, QTime(0, 0), zone).addMSecs(msecs);
}

QDateTime ReceiveMoment(TDateTime value, const std::string& zone)
{
    int offset = 0;
    const QTimeZone timeZone = ZoneOffset(zone, offset) ? QTimeZone(offset) : QTimeZone::systemTimeZone();
    return FromDateValue(value, timeZone);
}

QDateTime HeaderMoment(const std::string& header, TDateTime fallback)
{
    std::string zone;
    const TDateTime value = header.empty() ? 0 : ParseDate(header, 40, zone);
    if (value != 0)
        return ReceiveMoment(value, zone);
    if (fallback != 0)
        return ReceiveMoment(fallback, {});
    return QDateTime::currentDateTime();
}

// The date columns of a row.
void SetDate(TReceiveRow& row, const std::string& header, TDateTime fallback)
{
    const QDateTime moment = HeaderMoment(header, fallback);
    row.Date = LocalText(moment);
    row.Moment = moment.toMSecsSinceEpoch();
}

const char* const kVideoExtensions[] = {".AVI", ".MPA", ".MPEG", ".MP2", ".RAM", ".RM", ".WMF"};

}  // namespace

std::string PriorityMarks(TmsPriority priority)
{
    return std::string(static_cast<std::size_t>(priority) + 1, '!');
}

std::string SenderText(const std::string& address, const std::string& name)
{
    return name.empty() ? address : name;
}

std::string ReceiveDateText(TDateTime value, const std::string& zone)
{
    return LocalText(ReceiveMoment(value, zone));
}

std::string HeaderDateText(const std::string& header, TDateTime fallback)
{
    return LocalText(HeaderMoment(header, fallback));
}

int LocalRowPicture(const std::string& firstAttachment, TmsPriority priority, const std::vector<std::string>& lockExt)
{
    const std::string name = UpperAZ(firstAttachment);
    const std::size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    int picture = 1;
    if (!extension.empty()) {
        if (std::string(".BMP.GIF.TIF.JPG.JPEG").find(extension) != std::string::npos)
            picture = name.find("FAX") != std::string::npos ? 6 : 3;
        for (const char* video : kVideoExtensions)
            if (extension == video)
                picture = 4;
        if (extension == ".WAV")
            picture = 5;
        if (extension == ".ZIP")
            picture = 7;
        for (const std::string& locked : lockExt)
            if (UpperAZ(locked) == extension)
                picture = 8;
    }
    return picture == 1 && priority == ptHigh ? 9 : picture;
}

TReceiveRow ServerRow(const TmsMessage& message, const std::string& sizeText, int mode)
{
    TReceiveRow row;
    row.Subject = message.Subject();
    row.Sender = SenderText(message.Sender().Address(), message.Sender().Name());
    row.Priority = PriorityMarks(message.Priority());
    row.Size = sizeText;
    SetDate(row, GetHeaderValue(message.Headers(), "Date"), 0);
    // A server row's attachments are not known before the message is fetched.
    row.Attachments.assign(1, '?');
    row.Mode = mode;
    return row;
}

TReceiveRow LocalRow(const TmsMessage& message, const std::string& path, const std::string& sizeText,
                     const std::vector<std::string>& lockExt)
{
    TReceiveRow row;
    row.Subject = GetHeaderValue(message.Headers(), "Subject");
    std::string address;
    std::string name;
    SplitAddress(GetHeaderValue(message.Headers(), "From"), address, name);
    row.Sender = SenderText(address, name);
    row.Priority = PriorityMarks(message.Priority());
    row.Size = sizeText;
    SetDate(row, GetHeaderValue(message.Headers(), "Date"), MailFileDate(path));
    const TmsAttList& attachments = message.Attachments();
    for (std::size_t i = 0; i < attachments.Count(); ++i)
        row.Attachments += (i > 0 ? ", " : "") + attachments.Items(i).FileName();
    if (row.Attachments.empty())
        row.Attachments = "None";
    row.FileName = path;
    row.Picture = LocalRowPicture(attachments.Count() > 0 ? attachments.Items(0).FileName() : std::string(),
                                  message.Priority(), lockExt);
    return row;
}
