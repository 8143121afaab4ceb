#include "TextControls.h"

#include <utility>

#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "TextDecoding.h"
#include "TextLinks.h"
#include "TextTypes.h"
#include "platform/AtomicFile.h"
#include "platform/LayoutLimits.h"
#include "platform/RtfConverter.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"
#include "platform/SafeHtmlDocument.h"

namespace {
// Lines wrap between words; a word longer than the line runs past it. Qt's default would
// break such a word anywhere, which takes time in the square of the word's length: a body
// of one endless word would freeze the window.
constexpr QTextOption::WrapMode kWrapAtWords = QTextOption::WordWrap;

// Loading is no edit: it starts a fresh undo history and leaves the text unmodified. It is
// also one edit block, so that the layout follows once at the end: a cursor that inserts
// outside a block measures its paragraph after every insertion, which takes time in the
// square of the paragraph's length.
class TDocumentLoad {
public:
    explicit TDocumentLoad(QTextDocument& document) : document_(document), cursor_(&document)
    {
        document_.setUndoRedoEnabled(false);
        cursor_.beginEditBlock();
    }
    ~TDocumentLoad()
    {
        cursor_.endEditBlock();
        document_.setUndoRedoEnabled(true);
        document_.setModified(false);
    }
    TDocumentLoad(const TDocumentLoad&) = delete;
    TDocumentLoad& operator=(const TDocumentLoad&) = delete;

private:
    QTextDocument& document_;
    QTextCursor cursor_;
};
}  // namespace

std::string PrepareTextControl(QTextEdit& control, int textType)
{
    const bool rich = textType == ttRichText || textType == ttHtml;
    control.setAcceptRichText(rich);
    control.setWordWrapMode(kWrapAtWords);
    KeepLayable(*control.document());
    if (rich)
        control.setLineWrapMode(QTextEdit::WidgetWidth);
    return TextTypeName(textType);
}

void LoadControlText(QTextEdit& control, std::string_view bytes, std::string_view charset)
{
    QTextDocument& document = *control.document();
    KeepLayable(document);
    // Plain text takes the format at the cursor, which the text shown before left there: a
    // plain body after an HTML one would come out in that message's font.
    control.setCurrentCharFormat(QTextCharFormat());
    TDocumentLoad load(document);
    if (!LooksLikeRtf(bytes)) {
        control.setPlainText(DecodeBodyText(bytes, charset));
    } else if (control.acceptRichText()) {
        ReadRtf(bytes, document);
    } else {
        QTextDocument rich;
        {
            TDocumentLoad richLoad(rich);
            ReadRtf(bytes, rich);
        }
        control.setPlainText(rich.toPlainText());
    }
    MarkLinks(document);
}

std::string ControlRtf(const QTextEdit& control)
{
    return WriteRtf(*control.document());
}

std::string ControlPlainText(const QTextEdit& control)
{
    return EncodeText(control.toPlainText());
}

TSafeHtmlDocument& PrepareHtmlViewer(QTextBrowser& viewer)
{
    auto* document = dynamic_cast<TSafeHtmlDocument*>(viewer.document());
    if (!document) {
        document = new TSafeHtmlDocument(&viewer);
        viewer.setDocument(document);
    }
    viewer.setOpenLinks(false);
    viewer.setOpenExternalLinks(false);
    viewer.setWordWrapMode(kWrapAtWords);
    return *document;
}

void ShowHtml(QTextBrowser& viewer, const QString& html, TSafeHtmlDocument::TPartResolver parts)
{
    PrepareHtmlViewer(viewer).SetPartResolver(std::move(parts));
    viewer.setHtml(TSafeHtmlDocument::Layable(html));
}

bool ImportWithConverter(const std::string& sourceFile, QTextDocument& document)
{
    std::string rtf;
    if (!ImportWithConverter(sourceFile, rtf))
        return false;
    TDocumentLoad load(document);
    ReadRtf(rtf, document);
    return true;
}

std::string DocumentHtml(const QTextDocument& document)
{
    return document.toHtml().toStdString();
}

bool ExportWithConverter(const std::string& targetFile, const QTextDocument& document)
{
    ReplaceFileAtomically(targetFile, DocumentHtml(document));
    return true;
}
