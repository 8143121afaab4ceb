/*
 * Turns the property sets the RTF reader keeps per group into Qt character and paragraph formats.
 * Only properties that differ from their defaults are set, so the rest stay unset in the returned
 * format. Lengths arrive in twips and leave in pixels.
 */
#include "RtfFormats.h"

#include <algorithm>

#include <QFont>
#include <QStringList>

QTextCharFormat ToCharFormat(const CharProps& props, const QString& family, const QColor& foreground,
                             const QColor& background, const QString& href)
{
    QTextCharFormat format;
    if (!family.isEmpty())
        format.setFontFamilies(QStringList{family});
    // RTF sizes are half points: the default 24 gives 12 points.
    format.setFontPointSize(props.size / 2.0);
    if (props.bold)
        format.setFontWeight(QFont::Bold);
    if (props.italic)
        format.setFontItalic(true);
    if (props.underline)
        format.setFontUnderline(true);
    if (props.strike)
        format.setFontStrikeOut(true);
    if (foreground.isValid())
        format.setForeground(foreground);
    if (background.isValid())
        format.setBackground(background);
    if (props.vertical != 0)
        format.setVerticalAlignment(props.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                       : QTextCharFormat::AlignSubScript);
    if (!href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(href);
    }
    return format;
}

QTextBlockFormat ToBlockFormat(const ParaProps& props, const RtfListItem* item)
{
    QTextBlockFormat format;
    static constexpr Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Alignment 0 is Qt's default and stays unset, as do values outside 0 to 3.
    if (props.alignment > 0 && props.alignment < 4)
        format.setAlignment(alignments[props.alignment]);
    // Twips to pixels at 15 per pixel: \li720 gives 48.
    qreal left = props.left / TwipsPerPixel;
    qreal first = props.first / TwipsPerPixel;
    // An item of level 0 with \li720 keeps 48 - 40 = 8 pixels of its own. A larger level can only
    // reduce the margin to 0, never below.
    if (item) {
        // The list indents its items and draws the marker in the hanging indent.
        left = std::max<qreal>(0, left - ListIndentPixels * (item->level + 1));
        first = 0;
    }
    if (left != 0)
        format.setLeftMargin(left);
    if (props.right != 0)
        format.setRightMargin(props.right / TwipsPerPixel);
    if (first != 0)
        format.setTextIndent(first);
    if (props.before != 0)
        format.setTopMargin(props.before / TwipsPerPixel);
    if (props.after != 0)
        format.setBottomMargin(props.after / TwipsPerPixel);
    return format;
}
