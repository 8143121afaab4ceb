// The tags are read the way Qt's HTML reader reads them (blanks after "<", comments, quoted
// attribute values that may hold ">", numeric character references in names and values, the
// rest of a tag skipped up to its ">"), and tables are made where Qt makes them (also of rows
// and cells outside any table or row, and one more row or cell after an empty tag). Where it cannot
// be known here which table Qt gives a row or cell, it counts for each that may get it: the
// count is never below what Qt builds.
#include "platform/HtmlTables.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include <QStringList>

namespace {

// Spans beyond this take a table past the bound on their own; sums of them stay far from
// overflow, as there are fewer cells than characters.
constexpr qint64 kMaxSpan = kMaxTableCells + 1;
// A table nested this deep counts each cell as more than the bound.
constexpr int kMaxWeightShift = 20;
// Open elements followed in one cell; beyond them an end tag is taken as not matching.
constexpr std::size_t kMaxOpenElements = 256;
// Tables followed one inside the other; a table this deep goes into lines with all inside it,
// as its weight alone passes the bound.
constexpr std::size_t kMaxDepth = kMaxWeightShift + 4;

enum class TTagKind { TableOpen, TableClose, RowOpen, RowClose, CellOpen, CellClose };

struct TTag {
    qsizetype Start = 0;
    qsizetype End = 0;
    TTagKind Kind = TTagKind::TableOpen;
};

struct TTable {
    std::vector<TTag> Tags;
    qint64 Rows = 0;
    qint64 RowIndex = 0;
    qint64 Width = 0;
    qint64 MaxWidth = 0;
    // Columns that cells of rows above still span into the current row, and when they end;
    // those the current row's cells will span into the next.
    qint64 SpannedDown = 0;
    qint64 SpanningFromThisRow = 0;
    std::map<qint64, qint64> SpanEnds;
    // What Qt has open in the table's current cell, as far as can be known here: containers
    // that only their own end tag closes, in order; the open section, row and cell.
    std::vector<QString> Open;
    QString Section;
    QString Cell;
    bool RowOpen = false;
    // Whether Qt may have closed the table already: an end tag that nothing open in it matches
    // closes the elements around it, the table with them, and what follows may then belong to
    // an enclosing table.
    bool Leaky = false;
    // Qt makes a table of rows and cells outside any table or row: it lasts here to the end
    // of the text, as the end tags that close it are not known.
    bool Implicit = false;
    bool NestNextCell = false;
    // Tables went deeper than are followed here: this one goes into lines with all inside it.
    bool TooDeep = false;
};

// Elements that Qt closes only by their own end tag or with an element around them; "p" and
// "li" also by a "p" or "li" opened right inside them.
bool IsContainer(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("a"),      QStringLiteral("abbr"),   QStringLiteral("address"), QStringLiteral("b"),
        QStringLiteral("big"),    QStringLiteral("blockquote"), QStringLiteral("center"), QStringLiteral("cite"),
        QStringLiteral("code"),   QStringLiteral("dfn"),    QStringLiteral("div"),    QStringLiteral("em"),
        QStringLiteral("font"),   QStringLiteral("h1"),     QStringLiteral("h2"),     QStringLiteral("h3"),
        QStringLiteral("h4"),     QStringLiteral("h5"),     QStringLiteral("h6"),     QStringLiteral("i"),
        QStringLiteral("kbd"),    QStringLiteral("label"),  QStringLiteral("li"),     QStringLiteral("nobr"),
        QStringLiteral("ol"),     QStringLiteral("p"),      QStringLiteral("pre"),    QStringLiteral("q"),
        QStringLiteral("s"),      QStringLiteral("samp"),   QStringLiteral("small"),  QStringLiteral("span"),
        QStringLiteral("strike"), QStringLiteral("strong"), QStringLiteral("sub"),    QStringLiteral("sup"),
        QStringLiteral("tt"),     QStringLiteral("u"),      QStringLiteral("ul"),     QStringLiteral("var")};
    return names.contains(name);
}

class TTableReader {
public:
    explicit TTableReader(const QString& html) : html_(html), size_(html.size()) {}

    // The tags of every table to be turned into lines, in text order.
    std::vector<TTag> TagsToTurn()
    {
        while (pos_ < size_) {
            const qsizetype open = html_.indexOf(u'<', pos_);
            if (open < 0)
                break;
            pos_ = open + 1;
            ReadTag(open);
        }
        while (!open_.empty())
            CloseTable(size_, size_);
        std::sort(turned_.begin(), turned_.end(), [](const TTag& a, const TTag& b) { return a.Start < b.Start; });
        return turned_;
    }

private:
    void EatSpace()
    {
        while (pos_ < size_ && html_[pos_].isSpace())
            ++pos_;
    }

    // A numeric character reference ("&#100;", "&#x64;") at pos_, read as Qt reads it (its
    // ";" among the next ten characters, no blank before it), or "&".
    QChar Reference()
    {
        const qsizetype start = pos_;
        qsizetype semicolon = start;
        while (semicolon < size_ && semicolon - start < 10 && html_[semicolon] != u';' && !html_[semicolon].isSpace())
            ++semicolon;
        if (semicolon < size_ && html_[semicolon] == u';' && semicolon > start + 1 && html_[start] == u'#') {
            QStringView digits = QStringView(html_).sliced(start + 1, semicolon - start - 1);
            int base = 10;
            if (!digits.isEmpty() && (digits[0] == u'x' || digits[0] == u'X')) {
                digits = digits.sliced(1);
                base = 16;
            }
            bool ok = false;
            const uint code = digits.toUInt(&ok, base);
            if (ok && code < 0x10000) {
                pos_ = semicolon + 1;
                return QChar(static_cast<char16_t>(code));
            }
        }
        return u'&';
    }

    // A word as Qt's reader takes tag names, attribute names and values: quoted, or up to a
    // blank, "=", "<", ">" or "/>".
    QString Word()
    {
        QString word;
        if (pos_ < size_ && (html_[pos_] == u'"' || html_[pos_] == u'\'')) {
            const QChar quote = html_[pos_++];
            while (pos_ < size_) {
                const QChar c = html_[pos_++];
                if (c == quote)
                    break;
                word += c == u'&' ? Reference() : c;
            }
            return word;
        }
        while (pos_ < size_) {
            const QChar c = html_[pos_];
            if (c == u'>' || c == u'<' || c == u'=' || c.isSpace() ||
                (c == u'/' && pos_ + 1 < size_ && html_[pos_ + 1] == u'>'))
                break;
            ++pos_;
            word += c == u'&' ? Reference() : c;
        }
        return word;
    }

    void SkipPast(QChar end)
    {
        const qsizetype at = html_.indexOf(end, pos_);
        pos_ = at < 0 ? size_ : at + 1;
    }

    // A span attribute as Qt takes it: a whole number, else 1.
    static qint64 Span(const QString& value)
    {
        bool ok = false;
        const qint64 span = value.trimmed().toLongLong(&ok);
        return ok ? std::clamp<qint64>(span, 1, kMaxSpan) : 1;
    }

    void ReadTag(qsizetype start)
    {
        EatSpace();
        if (pos_ < size_ && html_[pos_] == u'!') {
            if (QStringView(html_).sliced(pos_).startsWith(u"!--")) {
                const qsizetype end = html_.indexOf(u"-->", pos_ + 3);
                pos_ = end < 0 ? size_ : end + 3;
            } else {
                SkipPast(u'>');
            }
            return;
        }
        const bool closing = pos_ < size_ && html_[pos_] == u'/';
        if (closing)
            ++pos_;
        const QString name = Word().toLower();
        qint64 colSpan = 1;
        qint64 rowSpan = 1;
        // Qt reads attributes only after a blank behind the name.
        if (!closing && pos_ < size_ && html_[pos_].isSpace()) {
            while (pos_ < size_) {
                EatSpace();
                if (pos_ >= size_ || html_[pos_] == u'>' || html_[pos_] == u'/')
                    break;
                const QString key = Word().toLower();
                if (key.isEmpty())
                    break;
                EatSpace();
                if (pos_ < size_ && html_[pos_] == u'=') {
                    ++pos_;
                    EatSpace();
                    const QString value = Word();
                    if (key == u"colspan")
                        colSpan = Span(value);
                    else if (key == u"rowspan")
                        rowSpan = Span(value);
                }
            }
        }
        SkipPast(u'>');
        if (name.isEmpty()) {
            // Qt makes one more of the row or cell that follows an empty tag ("<>") directly.
            if (!closing)
                ++emptyTags_;
            return;
        }
        // The next opening tag takes them, whatever it is; end tags and comments leave them.
        Take(name, closing, start, colSpan, rowSpan, closing ? 1 : 1 + std::exchange(emptyTags_, 0));
    }

    // `copies`: how many rows or cells Qt makes of an opening "tr", "td" or "th".
    void Take(const QString& name, bool closing, qsizetype start, qint64 colSpan, qint64 rowSpan, qint64 copies)
    {
        if (name == u"table" && !open_.empty() && (deeper_ > 0 || (!closing && open_.size() >= kMaxDepth))) {
            // Tables beyond the depth followed belong to the deepest one followed.
            open_.back().TooDeep = true;
            open_.back().Tags.push_back({start, pos_, closing ? TTagKind::TableClose : TTagKind::TableOpen});
            deeper_ += closing ? -1 : 1;
            return;
        }
        if (name == u"table") {
            if (!closing)
                open_.emplace_back().Tags.push_back({start, pos_, TTagKind::TableOpen});
            else if (!open_.empty() && !open_.back().Implicit)
                CloseTable(start, pos_);
            else if (!open_.empty())
                // Qt keeps its own tables open, and puts the next cell into a new one.
                open_.back().NestNextCell = true;
            return;
        }
        if (open_.empty()) {
            if (closing || (name != u"tr" && name != u"td" && name != u"th"))
                return;
            open_.emplace_back().Implicit = true;
        }
        if (!closing && (name == u"td" || name == u"th")) {
            // A cell outside a row, in a table that had rows, gets a table of Qt's own inside
            // the current cell, and the rows after it go there too.
            TTable& current = open_.back();
            const bool nest = current.NestNextCell || (!current.RowOpen && current.Rows > 0);
            current.NestNextCell = false;
            if (nest && open_.size() >= kMaxDepth) {
                current.TooDeep = true;
            } else if (nest) {
                TTable& nested = open_.emplace_back();
                nested.Implicit = true;
                nested.Leaky = true;
            }
        }
        TTable& table = open_.back();
        if (name == u"tr" || name == u"td" || name == u"th") {
            const bool row = name == u"tr";
            table.Tags.push_back({start, pos_, row ? (closing ? TTagKind::RowClose : TTagKind::RowOpen)
                                                   : (closing ? TTagKind::CellClose : TTagKind::CellOpen)});
            if (closing) {
                if (row ? !table.RowOpen : table.Cell != name)
                    table.Leaky = true;
                table.Open.clear();
                table.Cell.clear();
                table.RowOpen = table.RowOpen && !row;
                return;
            }
            // Qt puts a cell into the nearest open row, which need not be this table's.
            if (!row && !table.RowOpen)
                table.Leaky = true;
            table.Open.clear();
            table.Cell = row ? QString() : name;
            table.RowOpen = true;
            for (qint64 copy = 0; copy < copies; ++copy)
                Count(row, colSpan, rowSpan);
        } else if (name == u"thead" || name == u"tbody" || name == u"tfoot") {
            if (closing && table.Section != name)
                table.Leaky = true;
            table.Open.clear();
            table.Cell.clear();
            table.RowOpen = false;
            table.Section = closing ? QString() : name;
        } else if (closing) {
            const auto match = std::find(table.Open.rbegin(), table.Open.rend(), name);
            if (match == table.Open.rend())
                table.Leaky = true;
            else
                table.Open.erase(std::next(match).base(), table.Open.end());
        } else if (IsContainer(name)) {
            if ((name == u"p" || name == u"li") && !table.Open.empty() && table.Open.back() == name)
                table.Open.pop_back();
            if (table.Open.size() < kMaxOpenElements)
                table.Open.push_back(name);
        } else if (name == u"dt" || name == u"dd" || name == u"caption") {
            // Qt puts these where a list or a table allows them, maybe outside this table.
            table.Leaky = true;
        }
    }

    // A row or cell counts for the innermost table, and for the tables around it as long as
    // the one inside may have been closed already; only the innermost starts a row afresh.
    void Count(bool row, qint64 colSpan, qint64 rowSpan)
    {
        for (auto table = open_.rbegin(); table != open_.rend(); ++table) {
            if (row)
                NextRow(*table, table == open_.rbegin());
            else
                AddCell(*table, colSpan, rowSpan);
            if (!table->Leaky)
                break;
        }
    }

    static void NextRow(TTable& table, bool own)
    {
        ++table.Rows;
        ++table.RowIndex;
        if (own)
            table.Width = 0;
        table.SpannedDown += table.SpanningFromThisRow;
        table.SpanningFromThisRow = 0;
        if (const auto ending = table.SpanEnds.find(table.RowIndex); ending != table.SpanEnds.end()) {
            table.SpannedDown -= ending->second;
            table.SpanEnds.erase(ending);
        }
    }

    static void AddCell(TTable& table, qint64 colSpan, qint64 rowSpan)
    {
        // A cell before any row opens one, as Qt does.
        if (table.Rows == 0)
            NextRow(table, true);
        table.Width += colSpan;
        table.MaxWidth = std::max(table.MaxWidth, std::min(table.Width + table.SpannedDown, kMaxSpan));
        if (rowSpan > 1) {
            table.SpanningFromThisRow += colSpan;
            table.SpanEnds[table.RowIndex + rowSpan] += colSpan;
        }
    }

    void CloseTable(qsizetype start, qsizetype end)
    {
        TTable table = std::move(open_.back());
        open_.pop_back();
        // The end tag closes the innermost table that Qt still has open, maybe this one's
        // enclosing one.
        if (table.Leaky && !open_.empty())
            open_.back().Leaky = true;
        if (start < end)
            table.Tags.push_back({start, end, TTagKind::TableClose});
        // Qt lays out a table inside a cell again for every layout of that cell: each level of
        // nesting about doubles the work (25 nested tables of one cell each take minutes).
        const int depth = static_cast<int>(open_.size());
        const qint64 weight = depth < kMaxWeightShift ? qint64{1} << depth : qint64{1} << kMaxWeightShift;
        const qint64 cells = std::min(table.Rows, kMaxSpan) * table.MaxWidth;
        if (!table.TooDeep && cells <= (kMaxTableCells - cells_) / weight)
            cells_ += cells * weight;
        else
            turned_.insert(turned_.end(), table.Tags.begin(), table.Tags.end());
    }

    const QString& html_;
    const qsizetype size_;
    qsizetype pos_ = 0;
    std::vector<TTable> open_;
    std::vector<TTag> turned_;
    qint64 cells_ = 0;
    qint64 emptyTags_ = 0;
    // Tables open inside the deepest one followed.
    qint64 deeper_ = 0;
};

QString Replacement(TTagKind kind)
{
    switch (kind) {
    case TTagKind::TableOpen:
        return QStringLiteral("<div>");
    case TTagKind::TableClose:
        return QStringLiteral("</div>");
    case TTagKind::RowOpen:
        return QStringLiteral("<br>");
    case TTagKind::RowClose:
        return QString();
    case TTagKind::CellOpen:
    case TTagKind::CellClose:
        return QStringLiteral(" ");
    }
    return QString();
}

}  // namespace

QString WithBoundedTables(const QString& html)
{
    const std::vector<TTag> tags = TTableReader(html).TagsToTurn();
    if (tags.empty())
        return html;
    QString result;
    result.reserve(html.size());
    qsizetype copied = 0;
    for (const TTag& tag : tags) {
        result += QStringView(html).sliced(copied, tag.Start - copied);
        result += Replacement(tag.Kind);
        copied = tag.End;
    }
    result += QStringView(html).sliced(copied);
    return result;
}
