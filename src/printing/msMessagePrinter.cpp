// The message printer. Positions are in units of a 300-dpi printer, so the page looks the
// same on every printer resolution.
#include "printing/msMessagePrinter.h"

#include <cmath>
#include <string_view>

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "mime/msDate.h"
#include "mime/msaddred.h"
#include "mime/msmsg.h"
#include "session/TextDecoding.h"

namespace {

// Page coordinates are in these units; Print scales the painter by the printer's dots per inch
// divided by this value.
constexpr double UnitsPerInch = 300;

// Sizes are set in pixels of this unit space: 10 points becomes 10 * 300 / 72 + 0.5 ≈ 42.2, cut to
// 42, and never less than 1. Hinting is off so measurements stay proportional on any printer.
QFont UnitFont(const std::string& name, int points, bool bold)
{
    QFont font(QString::fromStdString(name));
    font.setPixelSize(std::max(1, static_cast<int>(points * UnitsPerInch / 72 + 0.5)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString Text(std::string_view bytes) { return QString::fromStdString(ToUtf8(bytes)); }

QString AddressLine(const TmsMailAddress& address)
{
    return Text(address.Address()) + ", [" + Text(address.Name()) + "]";
}

// Reads the value as days from the base date, with the fraction as time of day: 1.5 is one day on,
// at noon. Non-finite, non-positive or too large values give an invalid QDateTime, which sends the
// caller to its fallback text. The fraction is rounded to whole milliseconds.
QDateTime ToDateTime(TDateTime date)
{
    if (!std::isfinite(date) || date <= 0 || date > 2958466)
        return {};
    const double days = std::floor(date);
    const auto msecs = static_cast<qint64>(std::llround((date - days) * 86400000.0));
    return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(days)), QTime(0, 0)).addMSecs(msecs);
}

// The body wrapped to `width` in the font, one entry per printed line.
QStringList WrappedBody(const TmsMessage& message, const QFont& font, double width)
{
    // The lines are joined with CRLF before decoding with the body's charset.
    std::string bytes;
    for (const std::string& line : message.Body())
        bytes += line + "\r\n";
    QString text = DecodeBodyText(bytes, message.BodyCharset());
    text.replace('\t', QString(8, ' '));
    // The final line break is dropped, so splitting does not make a trailing empty paragraph.
    if (text.endsWith('\n'))
        text.chop(1);
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Each paragraph is laid out on its own at `width` and cut where it wraps; trimming drops the
    // spaces left at the breaks.
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // An empty paragraph adds an empty entry, so the blank line is printed.
        if (paragraph.isEmpty())
            lines << QString();
    }
    return lines;
}

}  // namespace

std::string MessagePrinterDateText(const TmsMessage& message)
{
    constexpr const char* format = "dddd d MMMM yyyy hh:mm";
    std::string zone;
    // A missing or unusable date falls through to the time of printing below.
    const QDateTime date = ToDateTime(ParseDate(GetHeaderValue(message.Headers(), "Date"), 255, zone));
    if (date.isValid())
        return QLocale().toString(date, format).toStdString();
    return "Geöffnet: " + QLocale().toString(QDateTime::currentDateTime(), format).toStdString();
}

TmsMessagePrinterStatus::TmsMessagePrinterStatus(QWidget* parent) : QDialog(parent)
{
    setObjectName("TmsMessagePrinterStatus");
    setWindowTitle("Drucke...");
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel("Drucke...", this);
    status_->setObjectName("LabelStatus");
    auto* cancel = new QPushButton("Abbruch", this);
    cancel->setObjectName("BtnCancel");
    // The button only sets the flag; Print polls Cancelled after each line.
    connect(cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    layout->addWidget(status_);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(240);
}

void TmsMessagePrinterStatus::SetStatus(const QString& text) { status_->setText(text); }

TmsMessagePrinter::TmsMessagePrinter()
{
    // Defaults that callers may replace, for example to print without the dialog or the event
    // loop.
    ExecPrintDialog = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    PumpEvents = [] { QCoreApplication::processEvents(); };
}

void TmsMessagePrinter::Cancel()
{
    if (status_)
        status_->Cancel();
}

void TmsMessagePrinter::Print(QWidget* parent)
{
    if (!MailMessage)
        throw ENoMailMessage();
    QPrinter printer(QPrinter::HighResolution);
    Print(printer, parent);
}

void TmsMessagePrinter::Print(QPrinter& printer, QWidget* parent)
{
    if (!MailMessage)
        throw ENoMailMessage();
    if (PrintDialog && !ExecPrintDialog(printer, parent))
        return;
    const TmsMessage& message = *MailMessage;
    TmsMessagePrinterStatus status(parent);
    // status_ points at this stack object only while the print runs; it is cleared before the
    // printer error below and at the end.
    status_ = &status;
    status.show();
    if (OnStart)
        OnStart(*this);

    QString sender = Text(message.Sender().Address());
    if (!message.Sender().Address().empty())
        sender += " [" + Text(message.Sender().Name()) + "]";
    const QString date = QString::fromStdString(MessagePrinterDateText(message));

    // A full page puts the origin at the paper's corner, so every position below is measured from
    // the paper's edge.
    printer.setFullPage(true);
    printer.setDocName("eMail - " + Text(message.Subject()));
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // Example: a 600-dpi printer gives scale 2, so a position of 150 units lands 300 device pixels
    // in; width and height are the paper's size in units.
    const double scale = printer.logicalDpiY() / UnitsPerInch;
    const double width = paper.width() / scale;
    const double height = paper.height() / scale;
    const QFont bodyFont = UnitFont(FontName, FontSize, false);
    // 250 units are the left indent of 150 plus the right margin of 100 used by the rules.
    const QStringList body = WrappedBody(message, bodyFont, width - 250);
    const int linesPerPage = static_cast<int>(height) / 48;
    // The estimate divides the count of source lines, not of wrapped lines, and is 0 when the
    // message is shorter than one page.
    const int estimate = linesPerPage > 0 ? static_cast<int>(message.Body().size()) / linesPerPage : 0;
    int page = 1;
    if (OnProgress)
        OnProgress(*this, page, estimate);

    QPainter painter;
    if (!painter.begin(&printer)) {
        status_ = nullptr;
        throw EmsError("Printer is not ready");
    }
    painter.scale(scale, scale);
    painter.setPen(QPen(Qt::black, 2));
    // `y` is the top of the text; drawText wants the baseline, so the ascent is added.
    const auto write = [&painter](double x, double y, const QString& text) {
        painter.drawText(QPointF(x, y + painter.fontMetrics().ascent()), text);
    };

    painter.setFont(UnitFont("Arial", 12, true));
    double h = QFontMetricsF(painter.font()).height();
    write(150, 3 * h, "eMail von: " + sender);
    painter.drawLine(QPointF(150, 4 * h + 10), QPointF(width - 100, 4 * h + 10));

    painter.setFont(UnitFont("Arial", 10, true));
    h = QFontMetricsF(painter.font()).height();
    write(150, 6 * h, "Von:");
    write(400, 6 * h, sender);
    write(150, 7 * h, "An:");
    const std::size_t to = message.Recipients().Count();
    for (std::size_t i = 0; i < to; ++i)
        write(400, static_cast<double>(7 + i) * h, AddressLine(message.Recipients().Items(i)));
    // Without recipients the "An:" line stays empty but keeps its place, so "Datum:" does not
    // print over it.
    const double k = static_cast<double>(std::max<std::size_t>(to, 1) + 4);
    // With two recipients k is 6: addresses on rows 7 and 8, then "Datum:" on row 9 and "Betreff:"
    // on row 10.
    write(150, (3 + k) * h, "Datum:");
    write(400, (3 + k) * h, date);
    write(150, (4 + k) * h, "Betreff:");
    write(400, (4 + k) * h, Text(message.Subject()));
    double row = 5 + k;
    // Writes the label, then one row per address or "Kein" when the list is empty, moving `row`
    // past each line written.
    const auto list = [&](const char* label, const TmsAddressList& addresses) {
        write(150, row * h, label);
        if (addresses.Count() == 0)
            write(400, row++ * h, "Kein");
        for (std::size_t i = 0; i < addresses.Count(); ++i)
            write(400, row++ * h, AddressLine(addresses.Items(i)));
    };
    list("Cc:", message.CC());
    if (PrintBcc)
        list("Bcc:", message.BCC());
    // Example: two recipients and one Cc address leave row at 12, so the rule falls at 15 * h +
    // 10.
    const double rule = (row - 1 + 4) * h + 10;
    painter.drawLine(QPointF(150, rule), QPointF(width - 100, rule));

    painter.setFont(bodyFont);
    const double lineHeight = QFontMetricsF(bodyFont).height();
    // Centres the user's name and the page number 300 units above the paper's bottom edge.
    const auto footer = [&] {
        const QString text = Text(Username.Name()) + QString("  -  Seite %1").arg(page);
        const double x = (width - QFontMetricsF(bodyFont).horizontalAdvance(text)) / 2;
        write(x, height - 300, text);
    };
    double y = rule + lineHeight;
    for (const QString& line : body) {
        // A page ends when the next line would reach the last 400 units; the new page starts at
        // 50, with no header block.
        if (y + lineHeight > height - 400) {
            footer();
            printer.newPage();
            ++page;
            y = 50;
            if (OnProgress)
                OnProgress(*this, page, estimate);
        }
        write(150, y, line);
        y += lineHeight;
        // Events are pumped after every line so the Abbruch click is seen. A cancel stops after
        // the line just drawn; the page still gets its footer, and OnEnd still runs.
        if (PumpEvents)
            PumpEvents();
        if (status.Cancelled()) {
            if (OnCancel)
                OnCancel(*this);
            break;
        }
    }
    footer();
    if (StatusWindow)
        status.SetStatus("Druck beendet");
    painter.end();
    status.close();
    status_ = nullptr;
    if (OnEnd)
        OnEnd(*this);
}
