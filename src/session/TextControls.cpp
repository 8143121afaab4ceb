#include "TextControls.h"

#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include "TextDecoding.h"
#include "TextLinks.h"
#include "TextTypes.h"
#include "platform/RtfConverter.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"

namespace {
// A received message must not make the viewer fetch anything: remote images would tell the
// sender that the message was read, and local paths could read devices or private files.
class TSafeHtmlDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource || name.scheme().compare(u"data", Qt::CaseInsensitive) != 0)
            return {};
        const QString url = name.toString(QUrl::FullyEncoded);
        const qsizetype comma = url.indexOf(u',');
        if (comma < 0)
            return {};
        const QByteArray payload = QByteArray::fromPercentEncoding(url.sliced(comma + 1).toLatin1());
        if (url.first(comma).endsWith(u";base64", Qt::CaseInsensitive))
            return QByteArray::fromBase64(payload);
        return payload;
    }
};

// Loading is no edit: it starts a fresh undo history and leaves the text unmodified.
class TFreshLoad {
public:
    explicit TFreshLoad(QTextDocument& document) : document_(document) { document_.setUndoRedoEnabled(false); }
    ~TFreshLoad()
    {
        document_.setUndoRedoEnabled(true);
        document_.setModified(false);
    }
    TFreshLoad(const TFreshLoad&) = delete;
    TFreshLoad& operator=(const TFreshLoad&) = delete;

private:
    QTextDocument& document_;
};
}  // namespace

std::string PrepareTextControl(QTextEdit& control, int textType)
{
    const bool rich = textType == ttRichText || textType == ttHtml;
    control.setAcceptRichText(rich);
    if (rich)
        control.setLineWrapMode(QTextEdit::WidgetWidth);
    return TextTypeName(textType);
}

void LoadControlText(QTextEdit& control, std::string_view bytes, std::string_view charset)
{
    QTextDocument& document = *control.document();
    TFreshLoad load(document);
    if (!LooksLikeRtf(bytes))
        control.setPlainText(DecodeBodyText(bytes, charset));
    else if (control.acceptRichText())
        ReadRtf(bytes, document);
    else
        control.setPlainText(RtfToPlainText(bytes));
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

void PrepareHtmlViewer(QTextBrowser& viewer)
{
    if (!dynamic_cast<TSafeHtmlDocument*>(viewer.document()))
        viewer.setDocument(new TSafeHtmlDocument(&viewer));
    viewer.setOpenLinks(false);
    viewer.setOpenExternalLinks(false);
}

void ShowHtml(QTextBrowser& viewer, const QString& html)
{
    PrepareHtmlViewer(viewer);
    viewer.setHtml(html);
}

bool ImportWithConverter(const std::string& sourceFile, QTextDocument& document)
{
    std::string rtf;
    if (!ImportWithConverter(sourceFile, rtf))
        return false;
    ReadRtf(rtf, document);
    return true;
}

bool ExportWithConverter(const std::string& targetFile, const QTextDocument& document)
{
    return ExportWithConverter(targetFile, WriteRtf(document));
}
