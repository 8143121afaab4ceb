// The document is written body first, collecting fonts and colours as they are met; the
// tables of both then go in front of it.
#include "RtfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include "RtfCodePages.h"

namespace {
// 1440 twips per inch divided by 15 is 96 pixels per inch.
constexpr int TwipsPerPixel = 15;
constexpr qreal ListIndentPixels = 40.0;
constexpr int HangingIndent = -360;  // twips: room for the list marker
constexpr int TableWidth = 9000;     // twips

// Pixels are clamped to plus or minus 2000 first, so the result stays within 30000 twips: 10 px
// gives 150, 5000 px gives 30000.
int Twips(qreal pixels) { return static_cast<int>(std::lround(std::clamp<qreal>(pixels, -2000, 2000) * TwipsPerPixel)); }

// RTF for text: specials escaped, windows-1252 as \'hh, the rest as \uN with a fallback.
std::string Escape(const QString& text)
{
    std::string out;
    char hex[16];
    for (QChar c : text) {
        char16_t u = c.unicode();
        // Braces and backslash would otherwise open groups or control words, so each is escaped
        // with a backslash.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == 0x00A0) {
            out += "\\~";
        } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter || u == QChar::ParagraphSeparator) {
            continue;
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (int byte = Windows1252Byte(u); byte >= 0) {
            std::snprintf(hex, sizeof hex, "\\'%02x", byte);
            out += hex;
        } else {
            out += "\\u" + std::to_string(static_cast<int16_t>(u)) + '?';
        }
    }
    return out;
}

// Writes a document in one pass: Run calls Frame on the root frame, which passes tables to Table
// and paragraphs to Block, and Block calls ListMarker and Fragment. These append to body_ and
// register fonts and colours as they go; Run then puts both tables before body_.
class Writer {
public:
    explicit Writer(const QTextDocument& document) : document_(document)
    {
        // Font 0 is the default family, which \deff0 in the header makes the default font.
        fonts_.push_back(DefaultFamily());
    }
    std::string Run();

private:
    QString DefaultFamily() const;
    int FontIndex(const QTextCharFormat& format);
    int ColorIndex(const QColor& color);
    void Frame(QTextFrame::iterator it, bool inTable);
    void Table(QTextTable* table);
    void Block(const QTextBlock& block, bool inTable);
    void ListMarker(const QTextBlock& block, const QTextList* list);
    void Fragment(const QTextFragment& fragment);

    const QTextDocument& document_;
    std::vector<QString> fonts_;
    std::vector<QColor> colors_;
    std::string body_;
};

QString Writer::DefaultFamily() const
{
    QString family = document_.defaultFont().family();
    return family.isEmpty() ? QStringLiteral("Arial") : family;
}

int Writer::FontIndex(const QTextCharFormat& format)
{
    // Only the first family is used; an empty list or name maps to the default family, index 0.
    QStringList families = format.fontFamilies().toStringList();
    QString family = families.isEmpty() || families.front().isEmpty() ? DefaultFamily() : families.front();
    auto found = std::find(fonts_.begin(), fonts_.end(), family);
    if (found != fonts_.end())
        return static_cast<int>(found - fonts_.begin());
    fonts_.push_back(family);
    return static_cast<int>(fonts_.size()) - 1;
}

int Writer::ColorIndex(const QColor& color)
{
    QColor rgb = color.toRgb();
    auto found = std::find(colors_.begin(), colors_.end(), rgb);
    if (found != colors_.end())
        return static_cast<int>(found - colors_.begin()) + 1;
    colors_.push_back(rgb);
    return static_cast<int>(colors_.size());
}

std::string Writer::Run()
{
    // The body must come first: writing it fills fonts_ and colors_, which the header tables list.
    Frame(document_.rootFrame()->begin(), false);
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        QString name = fonts_[i];
        // A semicolon ends a font table entry, so it is removed from the name.
        name.remove(u';');
        rtf += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + Escape(name) + ";}";
    }
    rtf += "}\r\n";
    if (!colors_.empty()) {
        rtf += "{\\colortbl ;";
        for (const QColor& color : colors_) {
            rtf += "\\red" + std::to_string(color.red()) + "\\green" + std::to_string(color.green()) + "\\blue" +
                   std::to_string(color.blue()) + ';';
        }
        rtf += "}\r\n";
    }
    rtf += "{\\*\\generator Brisko;}\\viewkind4\r\n";
    rtf += body_;
    rtf += "}\r\n";
    return rtf;
}

void Writer::Frame(QTextFrame::iterator it, bool inTable)
{
    bool afterFrame = false;
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child))
                Table(table);
            else
                Frame(child->begin(), inTable);
            afterFrame = true;
            continue;
        }
        // The document keeps an empty paragraph on each side of a table, which is no text.
        QTextFrame::iterator next = it;
        ++next;
        bool beforeFrame = !next.atEnd() && next.currentFrame();
        bool frameSide = afterFrame || beforeFrame;
        afterFrame = false;
        // length() counts the block separator, so 1 means an empty paragraph; such paragraphs are
        // dropped only next to a frame.
        if (frameSide && it.currentBlock().length() <= 1)
            continue;
        Block(it.currentBlock(), inTable);
        body_ += "\\par\r\n";
    }
}

void Writer::Table(QTextTable* table)
{
    // At least one column, so the \cellx division below never divides by zero.
    int columns = std::max(1, table->columns());
    for (int row = 0; row < table->rows(); ++row) {
        body_ += "\\trowd";
        for (int column = 1; column <= columns; ++column)
            body_ += "\\cellx" + std::to_string(TableWidth * column / columns);
        body_ += "\r\n";
        for (int column = 0; column < columns; ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            // A cell spanning several columns is written once, then as empty cells.
            bool first = cell.isValid() && cell.row() == row && cell.column() == column;
            bool blockWritten = false;
            if (first) {
                // Paragraphs of one cell are joined by \par; the last ends with \cell instead.
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (blockWritten)
                        body_ += "\\par\r\n";
                    if (QTextFrame* child = it.currentFrame()) {
                        Frame(child->begin(), true);
                    } else {
                        Block(it.currentBlock(), true);
                    }
                    blockWritten = true;
                }
            }
            // An empty or spanned cell still gets a paragraph marked \intbl, so its \cell stays
            // inside the row.
            if (!blockWritten)
                body_ += "\\pard\\intbl ";
            body_ += "\\cell ";
        }
        body_ += "\\row\r\n";
    }
    // \pard after the last row ends the table paragraph state for the text that follows.
    body_ += "\\pard\r\n";
}

void Writer::Block(const QTextBlock& block, bool inTable)
{
    QTextBlockFormat format = block.blockFormat();
    QTextList* list = block.textList();
    // \pard resets paragraph properties, so each block states all of its own.
    body_ += "\\pard";
    if (inTable)
        body_ += "\\intbl";
    Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        body_ += "\\qc";
    else if (alignment & Qt::AlignJustify)
        body_ += "\\qj";
    else if ((alignment & Qt::AlignRight) && !(alignment & Qt::AlignLeft))
        body_ += "\\qr";
    int left = Twips(format.leftMargin());
    int first = Twips(format.textIndent());
    // Each list level adds 40 px, 600 twips at level 1, and the first line hangs back 360 twips to
    // hold the marker.
    if (list) {
        left += Twips(ListIndentPixels * list->format().indent());
        first = HangingIndent;
    }
    if (left != 0)
        body_ += "\\li" + std::to_string(left);
    if (int right = Twips(format.rightMargin()); right != 0)
        body_ += "\\ri" + std::to_string(right);
    if (first != 0)
        body_ += "\\fi" + std::to_string(first);
    if (int before = Twips(format.topMargin()); before > 0)
        body_ += "\\sb" + std::to_string(before);
    if (int after = Twips(format.bottomMargin()); after > 0)
        body_ += "\\sa" + std::to_string(after);
    // The space ends the last control word, so text starting with a letter is not read as part of
    // it.
    body_ += ' ';
    if (list)
        ListMarker(block, list);

    QString href;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.charFormat().isImageFormat())
            continue;
        QTextCharFormat format = fragment.charFormat();
        QString link = format.isAnchor() ? format.anchorHref() : QString();
        // Neighbouring fragments with the same target share one field: a change closes the open
        // field with }}} and opens a new one when there is a target.
        if (link != href) {
            if (!href.isEmpty())
                body_ += "}}}";
            if (!link.isEmpty()) {
                QString target = link;
                // A quote would end the quoted target of the instruction early, so it is
                // percent-encoded.
                target.replace(u'"', QLatin1String("%22"));
                body_ += "{\\field{\\*\\fldinst{HYPERLINK \"" + Escape(target) + "\"}}{\\fldrslt{";
            }
            href = link;
        }
        Fragment(fragment);
    }
    if (!href.isEmpty())
        body_ += "}}}";
}

void Writer::ListMarker(const QTextBlock& block, const QTextList* list)
{
    QTextListFormat format = list->format();
    std::string kind;
    switch (format.style()) {
    case QTextListFormat::ListDecimal: kind = "\\pndec"; break;
    case QTextListFormat::ListLowerAlpha: kind = "\\pnlcltr"; break;
    case QTextListFormat::ListUpperAlpha: kind = "\\pnucltr"; break;
    case QTextListFormat::ListLowerRoman: kind = "\\pnlcrm"; break;
    case QTextListFormat::ListUpperRoman: kind = "\\pnucrm"; break;
    default: break;
    }
    // Bullet and other unnumbered styles: circle writes o, square U+25AA, any other U+2022.
    if (kind.empty()) {
        QString bullet = format.style() == QTextListFormat::ListCircle   ? QStringLiteral("o")
                         : format.style() == QTextListFormat::ListSquare ? QStringLiteral("\u25AA")
                                                                         : QStringLiteral("\u2022");
        body_ += "{\\pntext " + Escape(bullet) + "\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb " + Escape(bullet) +
                 "}}";
        return;
    }
    // \pntext holds the marker as plain text from itemText for readers that ignore \pn; \pn
    // describes the numbering itself, its suffix defaulting to a full stop.
    body_ += "{\\pntext " + Escape(list->itemText(block)) + "\\tab}{\\*\\pn\\pnlvlbody" + kind + "\\pnstart1\\pnindent0";
    if (!format.numberPrefix().isEmpty())
        body_ += "{\\pntxtb " + Escape(format.numberPrefix()) + "}";
    body_ += "{\\pntxta " + Escape(format.numberSuffix().isEmpty() ? QStringLiteral(".") : format.numberSuffix()) + "}}";
}

void Writer::Fragment(const QTextFragment& fragment)
{
    QTextCharFormat format = fragment.charFormat();
    // Each fragment is its own group, so its formatting ends at the closing brace and nothing
    // needs switching off.
    body_ += "{\\f" + std::to_string(FontIndex(format));
    qreal points = format.fontPointSize();
    // The size falls back from points to pixel size at 0.75 pt per pixel, 16 px giving 12 pt, and
    // then to the default font's size.
    if (points <= 0 && format.hasProperty(QTextFormat::FontPixelSize))
        points = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    if (points <= 0)
        points = document_.defaultFont().pointSizeF();
    if (points > 0)
        body_ += "\\fs" + std::to_string(std::clamp(static_cast<int>(std::lround(points * 2)), 1, 3276));
    if (format.fontWeight() >= QFont::DemiBold)
        body_ += "\\b";
    if (format.fontItalic())
        body_ += "\\i";
    if (format.fontUnderline())
        body_ += "\\ul";
    if (format.fontStrikeOut())
        body_ += "\\strike";
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        body_ += "\\super";
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        body_ += "\\sub";
    // Colours are written only for a set brush, so an unset one keeps the reader's default.
    if (format.foreground().style() != Qt::NoBrush)
        body_ += "\\cf" + std::to_string(ColorIndex(format.foreground().color()));
    if (format.background().style() != Qt::NoBrush)
        body_ += "\\highlight" + std::to_string(ColorIndex(format.background().color()));
    body_ += ' ' + Escape(fragment.text()) + '}';
}
}  // namespace

std::string WriteRtf(const QTextDocument& document)
{
    return Writer(document).Run();
}
