#include "RtfDocumentBuilder.h"

#include <QTextDocument>
#include <QTextList>

RtfDocumentBuilder::RtfDocumentBuilder(QTextDocument& document) : cursor_(&document)
{
    document.clear();
    cursor_ = QTextCursor(&document);
    // One edit block for the whole document: otherwise the document lays out its paragraph
    // again after every run of text, which takes minutes on a paragraph of many small runs.
    cursor_.beginEditBlock();
}

RtfDocumentBuilder::~RtfDocumentBuilder()
{
    cursor_.endEditBlock();
}

void RtfDocumentBuilder::OpenParagraph()
{
    if (!paragraphEnded_)
        return;
    cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    paragraphEnded_ = false;
    paragraphHasText_ = false;
}

void RtfDocumentBuilder::AddText(const QString& text, const QTextCharFormat& format)
{
    if (text.isEmpty())
        return;
    OpenParagraph();
    if (pendingCells_ > 0 && paragraphHasText_)
        cursor_.insertText(QString(pendingCells_, QLatin1Char('\t')), format);
    pendingCells_ = 0;
    // The document keeps pictures and frames as these characters; taken from a file as text
    // they would turn into objects that are not there, and vanish when the text is written.
    QString plain = text;
    for (QChar& c : plain)
        if (c == QChar::ObjectReplacementCharacter || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QChar::ReplacementCharacter;
    cursor_.insertText(plain, format);
    paragraphHasText_ = true;
}

void RtfDocumentBuilder::EndParagraph(const QTextBlockFormat& format, const QTextCharFormat& endFormat,
                                      const RtfListItem* item)
{
    OpenParagraph();
    cursor_.setBlockFormat(format);
    cursor_.setBlockCharFormat(endFormat);
    ApplyList(item);
    paragraphEnded_ = true;
    pendingCells_ = 0;
}

void RtfDocumentBuilder::EndCell()
{
    OpenParagraph();
    ++pendingCells_;
    // Even an empty cell holds its place in the row.
    paragraphHasText_ = true;
}

void RtfDocumentBuilder::EndRow(const QTextBlockFormat& format, const QTextCharFormat& endFormat)
{
    EndParagraph(format, endFormat, nullptr);
}

void RtfDocumentBuilder::Finish(const QTextBlockFormat& format, const RtfListItem* item)
{
    if (paragraphEnded_)
        return;
    cursor_.setBlockFormat(format);
    ApplyList(item);
}

void RtfDocumentBuilder::ApplyList(const RtfListItem* item)
{
    if (!item) {
        openLists_.clear();
        openListId_ = -1;
        return;
    }
    if (item->list != openListId_)
        openLists_.clear();
    openListId_ = item->list;
    // A deeper level starts again after each item above it.
    openLists_.erase(openLists_.upper_bound(item->level), openLists_.end());
    auto found = openLists_.find(item->level);
    if (found != openLists_.end() && found->second->format().style() == item->style) {
        found->second->add(cursor_.block());
        return;
    }
    QTextListFormat format;
    format.setStyle(item->style);
    format.setIndent(item->level + 1);
    if (!item->prefix.isEmpty())
        format.setNumberPrefix(item->prefix);
    if (!item->suffix.isEmpty())
        format.setNumberSuffix(item->suffix);
    openLists_[item->level] = cursor_.createList(format);
}
