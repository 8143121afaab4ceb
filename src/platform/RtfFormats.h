// Character and paragraph properties as an RTF reader keeps them per group, and the Qt
// formats they become.
#pragma once

#include <QColor>
#include <QString>
#include <QTextFormat>

#include "RtfDocumentBuilder.h"

constexpr int DefaultFontSize = 24;  // half points
constexpr qreal TwipsPerPixel = 15.0;
// Qt indents each list level by this much.
constexpr qreal ListIndentPixels = 40.0;

struct CharProps {
    int font = -1;  // -1: the document's default font
    int size = DefaultFontSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int foreground = 0;
    int background = 0;
    int vertical = 0;  // 1 superscript, -1 subscript
    int link = -1;     // the field whose link this text is
    bool operator==(const CharProps&) const = default;
};

struct ParaProps {
    int alignment = 0;  // 0 left, 1 centre, 2 right, 3 justified
    int left = 0;
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    bool inTable = false;
    int list = 0;
    int level = 0;
};

// `family` empty: no font named; invalid colours: none; `href` empty: no link.
QTextCharFormat ToCharFormat(const CharProps& props, const QString& family, const QColor& foreground,
                             const QColor& background, const QString& href);

QTextBlockFormat ToBlockFormat(const ParaProps& props, const RtfListItem* item);
