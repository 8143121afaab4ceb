// The formatted and the unformatted message printouts.
#include "printing/MailPrint.h"

#include <cmath>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "mime/msDate.h"
#include "mime/msaddred.h"
#include "mime/msmsg.h"
#include "printing/RichEdit98Print.h"
#include "printing/TabuloPreview.h"
#include "printing/msMessagePrinter.h"
#include "session/Dialogs.h"
#include "session/TextControls.h"
#include "session/TextDecoding.h"
#include "session/TextFormats.h"
#include "session/TextHandOver.h"

namespace {

// Header bytes go through ToUtf8 and are then read as UTF-8 into the QString that every line of
// the printout is built from.
QString Text(std::string_view bytes) { return QString::fromStdString(ToUtf8(bytes)); }

// The header's moment in local time; when the header cannot be read, date stays 0 and the file
// date takes over, and without either the line reads just "Date: ".
QString DateLine(const TMailPrintSource& source)
{
    // The moment on this computer's clock, as the list and the display show it.
    long long moment = 0;
    TDateTime date = HeaderMoment(GetHeaderValue(source.Message->Headers(), "Date"), moment) ? LocalDateTime(moment) : 0;
    if (date == 0)
        date = source.FileDate;
    // Non-finite, non-positive or too large values give an empty text instead of being converted.
    if (!std::isfinite(date) || date <= 0 || date > 2958466)
        return {};
    // The whole part counts days from the base day and the fraction is the share of a day: 2.75
    // gives two days on at 18:00, as 0.75 × 86400000 = 64800000 ms.
    const double days = std::floor(date);
    const QDateTime when = QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(days)), QTime(0, 0))
                               .addMSecs(std::llround((date - days) * 86400000.0));
    return QLocale().toString(when, "dddd d MMMM yyyy hh:mm");
}

// The body of a rich-text or HTML message as a document, from TempHTML.
void InsertHandover(QTextCursor& cursor, int textType)
{
    QTextEdit body;
    if (textType == 1) {
        const std::optional<std::string> rtf = TakeHandoverFile(TempHtmlFile());
        // Without a hand-over file nothing is inserted, and the printout ends after the header
        // block.
        if (!rtf)
            return;
        PrepareTextControl(body, 1);
        LoadControlText(body, *rtf);
    } else if (!HtmlBodyToRtf(body)) {
        return;
    }
    cursor.insertFragment(QTextDocumentFragment(body.document()));
}

}  // namespace

void BuildMessageText(QTextDocument& document, const TMailPrintSource& source, bool withBcc)
{
    const TmsMessage& message = *source.Message;
    document.clear();
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontFamilies({"Arial"});
    bold.setFontPointSize(10);
    bold.setFontWeight(QFont::Bold);
    // The cleared document already holds one empty block, so only lines after the first open a new
    // block.
    bool first = true;
    const auto line = [&](const QString& text) {
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(text, bold);
    };
    const auto list = [&](const char* label, const TmsAddressList& addresses) {
        // The first address carries the label and the others get two tabs, so two To recipients
        // print as "To: \t\ta - [A ]" and "\t\tb - [B ]"; an empty list prints no line.
        for (std::size_t i = 0; i < addresses.Count(); ++i)
            line((i == 0 ? QString(label) : QString("\t\t")) + Text(addresses.Items(i).Address()) + " - [" +
                 Text(addresses.Items(i).Name()) + " ]");
    };
    line("From: \t\t" + Text(message.Sender().Address()) + " - [ " + Text(message.Sender().Name()) + " ]");
    list("To: \t\t", message.Recipients());
    line("Date: \t" + DateLine(source));
    line("Subject: \t" + Text(message.Subject()));
    list("Cc: \t\t", message.CC());
    if (withBcc)
        list("BCc: \t\t", message.BCC());
    line(QString(78, '_'));
    line({});
    // The character format is reset after the extra block so the body does not inherit the bold
    // header format.
    cursor.insertBlock();
    cursor.setCharFormat(QTextCharFormat());
    // Plain text: the body lines are joined with CR LF and decoded once by the body's charset.
    if (source.TextType == 0) {
        std::string bytes;
        for (const std::string& text : message.Body())
            bytes += text + "\r\n";
        QTextCharFormat plain;
        plain.setFontFamilies({"Arial"});
        plain.setFontPointSize(10);
        cursor.insertText(DecodeBodyText(bytes, message.BodyCharset()), plain);
    } else {
        InsertHandover(cursor, source.TextType);
    }
}

void PrintMessageText(TRichEdit98Print& printer, QTextEdit& richEdit, const TMailPrintSource& source, int mode,
                      bool withBcc, QWidget* parent)
{
    const TmsMessage& message = *source.Message;
    // The settings are loaded first, so the header, footer and title set below replace the stored
    // ones.
    printer.UseRegistry = true;
    printer.RegistryKey = MailPrintRegistryKey;
    printer.LoadSettings();
    const std::string& name = message.Sender().Name().empty() ? message.Sender().Address() : message.Sender().Name();
    printer.Settings().HeaderText = "eMail from: " + ToUtf8(name);
    printer.Settings().FooterText = "eMail file: " + QFileInfo(QString::fromStdString(source.MailFile)).fileName().toStdString();
    printer.Settings().PrintTitle = "eMail - " + ToUtf8(message.Subject());
    // The text is built before SetRichEdit, because SetRichEdit copies the control's document at
    // once; in the other order the previous contents would be printed.
    BuildMessageText(*richEdit.document(), source, withBcc);
    printer.SetRichEdit(&richEdit);
    if (mode == 2) {
        TTabuloPreview preview(printer, parent);
        preview.exec();
    } else {
        printer.Print(parent);
    }
}

bool PrintWithPrinter(TDialogs& dialogs, TmsMessagePrinter& printer, TmsMessage& message, const std::string& fontName,
                      int fontSize, bool withBcc, QWidget* parent)
{
    // This is checked before the hand-over file replaces the body, so a body that only comes from
    // that file is still asked about; any answer but Yes returns false.
    if (message.Body().empty() &&
        dialogs.MessageDlg("Print eMail without content?", mtWarning, mbYesNo) != mrYes)
        return false;
    // The hand-over text is split into lines, and utf-8 becomes the body's charset.
    if (const std::optional<std::string> handover = TakeHandoverFile(TempHtmlFile())) {
        message.SetBody(SplitLines(*handover));
        message.SetBodyCharset("utf-8");
    }
    printer.MailMessage = &message;
    printer.Username.SetName("eMail: " + message.Subject());
    printer.FontName = fontName;
    printer.FontSize = fontSize;
    printer.PrintDialog = true;
    printer.StatusWindow = true;
    printer.PrintBcc = withBcc;
    printer.Print(parent);
    return true;
}
