// The column texts and pictures of the receive list.
#include "postoffice/ReceiveRows.h"

#include <ctime>

#include <QDateTime>
#include <QLocale>

#include "mime/msDate.h"
#include "mime/msText.h"
#include "mime/msaddred.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/ReceiveRules.h"

namespace {

// The moment as the system shows a local date-time: short date and long time. Formatted as
// one date-time, so a zone name in the time format is the one in force on that day.
std::string LocalText(long long moment)
{
    // QLocale::system() follows the user's regional settings, so this text can differ between
    // machines; the list sorts by Moment and never by this text.
    const QLocale locale = QLocale::system();
    const QString format = locale.dateFormat(QLocale::ShortFormat) + " " + locale.timeFormat(QLocale::LongFormat);
    return locale.toString(QDateTime::fromSecsSinceEpoch(moment), format).toStdString();
}

// The date columns of a row: the moment the header names, else that of `fallback` (a local
// date value), else now.
void SetDate(TReceiveRow& row, const std::string& header, TDateTime fallback)
{
    long long moment = 0;
    // HeaderMoment sets the moment from the Date header when it can read one. A missing or
    // unreadable header falls back to `fallback`, and a fallback of 0 means there is none, so the
    // current time is taken.
    if (!HeaderMoment(header, moment))
        moment = fallback != 0 ? DateMoment(fallback, {}) : static_cast<long long>(std::time(nullptr));
    row.Date = LocalText(moment);
    // Seconds become milliseconds for Moment: a moment of 1000000000 s is stored as 1000000000000.
    row.Moment = moment * 1000;
}

// Each entry is compared whole against the upper-cased extension, dot included.
const char* const kVideoExtensions[] = {".AVI", ".MPA", ".MPEG", ".MP2", ".RAM", ".RM", ".WMF"};

}  // namespace

std::string PriorityMarks(TmsPriority priority)
{
    // The mark count is one more than the enum's numeric value, so value 0 gives "!" and value 2
    // gives "!!!".
    return std::string(static_cast<std::size_t>(priority) + 1, '!');
}

std::string SenderText(const std::string& address, const std::string& name)
{
    return name.empty() ? address : name;
}

int LocalRowPicture(const std::string& firstAttachment, TmsPriority priority, const std::vector<std::string>& lockExt)
{
    // Upper-casing first makes the extension and FAX tests blind to the case of a to z: "scan.Jpg"
    // becomes "SCAN.JPG" with extension ".JPG".
    const std::string name = UpperAZ(firstAttachment);
    const std::size_t dot = name.find_last_of('.');
    // The extension keeps its dot. A name with no dot, such as "README", gives an empty extension
    // and keeps picture 1.
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    int picture = 1;
    // The tests run in order and each match overwrites picture, so a later match wins; a locked
    // extension gives 8 whatever matched before it.
    if (!extension.empty()) {
        // Example: "FAX0001.TIF" has ".TIF" and contains "FAX", so it gets 6, while "PHOTO.TIF"
        // gets 3.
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
    // Picture 9 for high priority replaces only the plain picture 1, never a picture chosen from
    // the attachment.
    return picture == 1 && priority == ptHigh ? 9 : picture;
}

std::string HeaderText(const std::vector<std::string>& lines)
{
    // Each line and its LF are counted first, so the text is built in one allocation.
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

TReceiveRow ServerRow(const TmsMessage& message, const std::string& sizeText, int mode)
{
    TReceiveRow row;
    row.Subject = ToUtf8(message.Subject());
    row.Sender = ToUtf8(SenderText(message.Sender().Address(), message.Sender().Name()));
    row.Priority = PriorityMarks(message.Priority());
    row.Size = sizeText;
    SetDate(row, GetHeaderValue(message.Headers(), "Date"), 0);
    // A server row's attachments are not known before the message is fetched.
    row.Attachments.assign(1, '?');
    row.Mode = mode;
    row.Header = HeaderText(message.Headers());
    // rfind from kMaxRowHeader - 1 finds the last LF within the first kMaxRowHeader bytes, so the
    // kept text ends at a line end. When there is no LF in that range, the text is cut at exactly
    // kMaxRowHeader bytes.
    if (row.Header.size() > kMaxRowHeader) {
        const std::size_t lineEnd = row.Header.rfind('\n', kMaxRowHeader - 1);
        row.Header.resize(lineEnd == std::string::npos ? kMaxRowHeader : lineEnd + 1);
        // HeaderText reserved the full size, so without shrinking the cut text would still hold
        // that memory for every row.
        row.Header.shrink_to_fit();
    }
    return row;
}

TReceiveRow LocalRow(const TmsMessage& message, const std::string& path, const std::string& sizeText,
                     const std::vector<std::string>& lockExt)
{
    TReceiveRow row;
    // A local row reads Subject and From from the raw headers, whereas a server row uses the
    // message's parsed Subject and Sender.
    row.Subject = ToUtf8(GetHeaderValue(message.Headers(), "Subject"));
    std::string address;
    std::string name;
    SplitAddress(GetHeaderValue(message.Headers(), "From"), address, name);
    row.Sender = ToUtf8(SenderText(address, name));
    row.Priority = PriorityMarks(message.Priority());
    row.Size = sizeText;
    // MailFileDate(path) supplies the fallback when the file's Date header cannot be read.
    SetDate(row, GetHeaderValue(message.Headers(), "Date"), MailFileDate(path));
    const TmsAttList& attachments = message.Attachments();
    // Names are joined with ", " in attachment order; a message with no attachments shows "None".
    for (std::size_t i = 0; i < attachments.Count(); ++i)
        row.Attachments += (i > 0 ? ", " : "") + ToUtf8(attachments.Items(i).FileName());
    if (row.Attachments.empty())
        row.Attachments = "None";
    row.FileName = path;
    // Only the first attachment chooses the picture. With no attachment, the empty name gives
    // picture 1, or 9 for high priority.
    row.Picture = LocalRowPicture(attachments.Count() > 0 ? attachments.Items(0).FileName() : std::string(),
                                  message.Priority(), lockExt);
    return row;
}
