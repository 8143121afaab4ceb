/*
 * Moves a message body between the rich-text control, the HTML viewer and the two hand-over files.
 * Bodies are read through MessageBodyText. Hand-over files are written with WriteHandoverFile and
 * read with TakeHandoverFile, which deletes them, so each write is taken at most once.
 * ReturnEditorHandover writes TempRTF and TempHTML for TakeBackFromEditor to take.
 * LoadEditorHandover takes what SaveBodyAndEditor wrote.
 */
#include "TextFormats.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <QTextBrowser>
#include <QTextEdit>

#include "platform/RtfConverter.h"
#include "session/Dialogs.h"

void LocateHtmlConverter(TTextState& state)
{
    state.ConverterAvailable = ConverterAvailable();
}

void ShowRtfBody(QTextEdit& control, const TmsMessage& message, int textType)
{
    // The control is set up first: LoadControlText reads RTF as rich text only when the control
    // accepts rich text.
    PrepareTextControl(control, textType);
    control.clear();
    const TBodyText body = MessageBodyText(message);
    LoadControlText(control, body.Text, body.Charset);
}

void ShowHtmlBody(QTextBrowser& viewer, QTextEdit& control, const TmsMessage& message)
{
    viewer.clear();
    control.clear();
    const TBodyText body = MessageBodyText(message);
    const QString html = DecodeHtmlText(body.Text, body.Charset);
    // The viewer gets the decoded HTML, with cid: pictures resolved from the message's own parts.
    ShowHtml(viewer, html, MessageParts(message));
    // Set up for HTML, the control accepts rich text, so the converter's RTF stays formatted
    // instead of being flattened.
    PrepareTextControl(control, ttHtml);
    // The rich text comes from the converter, as the editor and printing would get it.
    LoadControlText(control, HtmlToRtf(html.toStdString()));
}

std::string ViewerTextToHandover(const QTextBrowser& viewer)
{
    // Only the rendered text is taken, so markup and pictures are lost.
    std::string text = EncodeText(viewer.toPlainText());
    WriteHandoverFile(TempHtmlFile(), text);
    return text;
}

bool HtmlBodyToRtf(QTextEdit& control)
{
    const std::optional<std::string> html = TakeHandoverFile(TempHtmlFile());
    if (!html)
        return false;
    // Without this, a control set up for plain text would keep only the RTF's text.
    control.setAcceptRichText(true);
    LoadControlText(control, HtmlToRtf(*html));
    return true;
}

void SaveEditorToHandover(const QTextEdit& control)
{
    WriteHandoverFile(TempHtmlFile(), ControlRtf(control));
}

void SaveBodyAndEditor(const QTextEdit& control, const TmsMessage& message)
{
    WriteBodyToHandover(message);
    WriteHandoverFile(TempRtfFile(), ControlRtf(control));
}

bool LoadHandoverIntoEditor(QTextEdit& control)
{
    const std::optional<std::string> text = TakeHandoverFile(TempHtmlFile());
    if (!text)
        return false;
    control.clear();
    // TempHTML may hold RTF, which LoadControlText recognises by "{\rtf". Anything else is read as
    // UTF-8, as WriteBodyToHandover and SaveEditorToHandover write it.
    LoadControlText(control, *text, "utf-8");
    return true;
}

void LoadEditorHandover(QTextEdit& control, QTextBrowser& viewer)
{
    control.clear();
    viewer.clear();
    if (const std::optional<std::string> html = TakeHandoverFile(TempHtmlFile()))
        ShowHtml(viewer, DecodeBodyText(*html, "utf-8"));
    if (const std::optional<std::string> rtf = TakeHandoverFile(TempRtfFile()))
        LoadControlText(control, *rtf, "utf-8");
}

void ReturnEditorHandover(QTextEdit& control, QTextBrowser& viewer, bool editorModified, TDialogs& dialogs)
{
    if (editorModified) {
        // This write sits outside the try, so a failure raises before the controls are cleared and
        // the edited text stays shown.
        WriteHandoverFile(TempRtfFile(), ControlRtf(control));
        try {
            ExportWithConverter(TempHtmlFile(), *control.document());
        } catch (const std::exception&) {
            // An older TempHTML would be taken back as the new body.
            std::error_code ignored;
            std::filesystem::remove(TempHtmlFile(), ignored);
            dialogs.MessageDlg("Error when backloading HTML file", mtError, mbOK);
        }
    }
    // Clearing comes last, after both texts have been written.
    control.clear();
    viewer.clear();
}

void TakeBackFromEditor(QTextEdit& control, QTextBrowser& viewer, TmsMessage& message, bool editorModified)
{
    // Without changes, both hand-over files are left in place, not taken.
    if (!editorModified)
        return;
    if (const std::optional<std::string> rtf = TakeHandoverFile(TempRtfFile()))
        LoadControlText(control, *rtf, "utf-8");
    if (const std::optional<std::string> html = TakeHandoverFile(TempHtmlFile())) {
        const QString text = DecodeBodyText(*html, "utf-8");
        ShowHtml(viewer, text);
        // The decoded HTML becomes the body as UTF-8 lines, and StoreBodyText marks the charset.
        StoreBodyText(message, text.toStdString());
    }
}

std::string EditorRtfText(const QTextEdit& control)
{
    return ControlRtf(control);
}

std::string EditorHtmlText(const QTextEdit& control)
{
    // Qt writes the HTML directly from the document, not through RTF.
    return DocumentHtml(*control.document());
}
