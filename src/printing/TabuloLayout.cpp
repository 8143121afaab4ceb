// The list printer's text rules.
#include "printing/TabuloLayout.h"

#include <algorithm>

#include <QFileInfo>
#include <QLocale>

// Example: "<25|^12,5|>x" gives left 25, centre 12.5 (the comma read as a point) and right 0; an
// empty format still gives one left column of width 0.
std::vector<TTabColumn> ParseColumnFormat(const std::string& format)
{
    std::vector<TTabColumn> columns;
    for (const QString& entry : QString::fromStdString(format).split('|')) {
        TTabColumn column;
        QString width = entry.trimmed();
        if (!width.isEmpty()) {
            const QChar code = width.at(0);
            if (code == '<' || code == '^' || code == '>') {
                column.Align = code == '<' ? taLeft : code == '^' ? taCenter : taRight;
                width.remove(0, 1);
            }
        }
        bool ok = false;
        const double value = width.trimmed().replace(',', '.').toDouble(&ok);
        column.Width = ok && value > 0 ? value : 0;
        columns.push_back(column);
    }
    return columns;
}

std::vector<QString> SplitCells(const QString& line)
{
    // Every "|" splits, so "a||b" gives three cells with an empty middle one, and a line without
    // "|" gives one cell.
    const QStringList parts = line.split('|');
    return {parts.begin(), parts.end()};
}

std::string ComposeLayout(int left, int centre, int right, const std::string& text)
{
    // Example: (hfDate, hfText, hfPageNr, "Title") gives "&l&d&cTitle&rPage &p"; hfText in a side
    // column and unknown items give a blank.
    const auto piece = [&text](int item, bool middle) -> std::string {
        switch (item) {
        case hfDate:
            return "&d";
        case hfPageNr:
            return "Page &p";
        case hfTime:
            return "&t";
        case hfText:
            return middle ? text : " ";
        default:
            return " ";
        }
    };
    return "&l" + piece(left, false) + "&c" + piece(centre, true) + "&r" + piece(right, false);
}

QString ShortDateText(const QDateTime& when) { return QLocale().toString(when.date(), QLocale::ShortFormat); }
QString LongDateText(const QDateTime& when) { return QLocale().toString(when.date(), QLocale::LongFormat); }
QString ShortTimeText(const QDateTime& when) { return QLocale().toString(when.time(), QLocale::ShortFormat); }
QString LongTimeText(const QDateTime& when) { return QLocale().toString(when.time(), QLocale::LongFormat); }

std::vector<TLayoutCell> ExpandLayout(const std::string& layout, const TLayoutValues& values)
{
    const QString text = QString::fromStdString(layout);
    std::vector<TLayoutCell> cells;
    // Text before the first &l, &c or &r opens a left column of its own.
    bool open = false;
    const auto append = [&](const QString& piece) {
        if (!open) {
            cells.push_back({});
            open = true;
        }
        cells.back().Text += piece;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != '&' || i + 1 >= text.size()) {
            append(c);
            continue;
        }
        const QChar code = text.at(++i);
        switch (code.unicode()) {
        case '&': append("&"); break;
        case 'D': append(LongDateText(values.Now)); break;
        case 'd': append(ShortDateText(values.Now)); break;
        case 'T': append(LongTimeText(values.Now)); break;
        case 't': append(ShortTimeText(values.Now)); break;
        case 'F': append(QString::fromStdString(values.FileName)); break;
        case 'f': append(QFileInfo(QString::fromStdString(values.FileName)).fileName()); break;
        // Title and page are left as placeholders, to be filled for each page by
        // ReplacePlaceholders.
        case 'i': append("{$TITLE}"); break;
        case 'p': append("{$PAGE}"); break;
        case 'l':
        case 'c':
        case 'r':
            // A column code always opens a new cell, so "&lA&cB" gives a left "A" and a centred
            // "B".
            cells.push_back({code == 'l' ? taLeft : code == 'c' ? taCenter : taRight, {}});
            open = true;
            break;
        default:
            append(QString("&") + code);
        }
    }
    for (TLayoutCell& cell : cells)
        if (cell.Text.isEmpty())
            cell.Text = " ";
    return cells;
}

QString ReplacePlaceholders(const QString& text, const TLayoutValues& values)
{
    // Texts without "{$" come back unchanged with no replacement pass; unknown placeholders stay
    // as they are.
    if (!text.contains("{$"))
        return text;
    QString result = text;
    result.replace("{$LINE}", QString::number(values.Line));
    result.replace("{$PAGE}", QString::number(values.Page));
    result.replace("{$DATE}", ShortDateText(values.Now));
    result.replace("{$TIME}", LongTimeText(values.Now));
    result.replace("{$TITLE}", QString::fromStdString(values.Title));
    return result;
}

namespace {

// The longest prefix of `text` (at most `limit` characters) narrower than `width`; at least
// one character, so every cut makes progress.
qsizetype FittingLength(const QString& text, qsizetype limit, double width, const TTextWidth& measure)
{
    // The whole prefix is measured first, and the binary search runs only when it is too wide.
    // Example: limit 10 where six characters fit: middles 5 (fits), 7 (too wide) and 6 (fits) give
    // 6.
    if (measure(text.left(limit)) <= width)
        return limit;
    qsizetype low = 1;
    qsizetype high = limit - 1;
    // best starts at 1, so a first character wider than the column is still taken.
    qsizetype best = 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (measure(text.left(middle)) <= width) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return best;
}

}  // namespace

QString CutCell(const QString& cell, double width, bool wrap, const TTextWidth& measure, QString& rest)
{
    // rest is cleared first, so the caller sees it empty whenever nothing is carried over.
    rest.clear();
    if (cell.isEmpty())
        return cell;
    // No more characters than half an "i" each can fit: a cell of megabytes is measured by
    // the line, not as a whole for every line.
    const auto most = static_cast<qsizetype>(width / std::max(0.01, measure(QStringLiteral("i")) / 2)) + 2;
    if (!wrap) {
        QString line = cell.left(most);
        // Without wrapping, line feeds become blanks and carriage returns are dropped before
        // fitting.
        line.replace('\n', ' ').remove('\r');
        return line.left(FittingLength(line, line.size(), width, measure));
    }
    const qsizetype feed = cell.indexOf('\n');
    const qsizetype headSize = feed >= 0 ? feed : cell.size();
    const QString head = cell.left(std::min(headSize, most));
    // A cell that starts with a line feed has an empty head, so the line is empty and the rest
    // starts after the feed.
    qsizetype length = head.isEmpty() ? 0 : FittingLength(head, head.size(), width, measure);
    if (length < headSize) {
        // The cut moves back to a blank: in "hello world", where eight characters fit, it stops at
        // the blank at 5, giving "hello" and a rest of "world" once leading blanks are dropped;
        // with no blank the cut stays at the width.
        for (qsizetype i = length; i > 0; --i) {
            if (cell.at(i).isSpace() || cell.at(i).category() == QChar::Other_Control) {
                length = i;
                break;
            }
        }
        rest = cell.mid(length);
        while (!rest.isEmpty() && rest.at(0) == ' ')
            rest.remove(0, 1);
    } else if (feed >= 0) {
        rest = cell.mid(feed + 1);
    }
    QString line = cell.left(length);
    while (line.endsWith('\r') || line.endsWith(' '))
        line.chop(1);
    return line;
}
