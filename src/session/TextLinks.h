// Links in shown text: web, file, news and mail addresses written as plain text become
// clickable anchors, the way a mail reader shows them.
#pragma once

#include <vector>

#include <QString>
#include <QStringView>

class QTextBlock;
class QTextDocument;

struct TTextLink {
    qsizetype Start = 0;
    qsizetype Length = 0;
    QString Href;  // the link's target; a bare mail address gets "mailto:" in front
};

// The links in one paragraph of text, in order, never overlapping. Takes time in
// proportion to the text whatever it holds.
std::vector<TTextLink> FindLinks(QStringView text);

// Marks every link of the document that is not an anchor yet: anchor, blue, underlined.
void MarkLinks(QTextDocument& document);
// The same for the paragraphs from `first` to `last`.
void MarkLinks(QTextDocument& document, const QTextBlock& first, const QTextBlock& last);
