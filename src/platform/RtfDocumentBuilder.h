// Fills a QTextDocument paragraph by paragraph for the RTF reader: runs of formatted text,
// paragraph ends with their formats, list items and table rows (read as text: cells
// separated by tabs, one paragraph per row).
#pragma once

#include <map>

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextListFormat>

class QTextDocument;
class QTextList;

// A paragraph that is an item of a list: which list, its level and how it is numbered.
struct RtfListItem {
    int list = 0;
    int level = 0;
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    QString prefix;
    QString suffix;
};

class RtfDocumentBuilder {
public:
    // Empties `document` and writes into it.
    explicit RtfDocumentBuilder(QTextDocument& document);
    ~RtfDocumentBuilder();
    RtfDocumentBuilder(const RtfDocumentBuilder&) = delete;
    RtfDocumentBuilder& operator=(const RtfDocumentBuilder&) = delete;

    void AddText(const QString& text, const QTextCharFormat& format);
    // Ends the current paragraph; `item` is null for a paragraph outside lists.
    void EndParagraph(const QTextBlockFormat& format, const QTextCharFormat& endFormat, const RtfListItem* item);
    // The cell ends; the next text of the row comes after a tab.
    void EndCell();
    void EndRow(const QTextBlockFormat& format, const QTextCharFormat& endFormat);
    // The last paragraph, when the document ends without closing it.
    void Finish(const QTextBlockFormat& format, const RtfListItem* item);

private:
    void OpenParagraph();
    void ApplyList(const RtfListItem* item);

    QTextCursor cursor_;
    // A paragraph end has been read; the next paragraph starts only when something comes,
    // so the final paragraph mark of a document adds no empty paragraph.
    bool paragraphEnded_ = false;
    bool paragraphHasText_ = false;
    int pendingCells_ = 0;
    // The lists of the items just before, by level; a paragraph outside lists ends them.
    std::map<int, QTextList*> openLists_;
    int openListId_ = -1;
};
