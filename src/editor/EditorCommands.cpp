// The editor's commands on the text: fonts and styles, alignment, bullets, indents, colours,
// word wrap, inserting files, pictures and snippets, the HTML display and links.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "editor/EditorInsert.h"
#include "editor/EditorRules.h"
#include "editor/EditorUnit.h"
#include "editor/TextMemo.h"
#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "session/TextFormats.h"
#include "session/TextLinks.h"

namespace {

// Qt lays out in pixels at 96 per inch; the indent rules count in points.
constexpr double PixelsPerPoint = 96.0 / 72.0;

// Binary mode hands the bytes over unchanged, without newline translation. An empty file gives an
// empty string, and a file that cannot be opened throws EFOpenError.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EFOpenError("Cannot open file \"" + path + "\".");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void TEditForm::ActionFontMenuExecute()
{
    QTextCursor cursor = richEditor_->textCursor();
    // With a selection, the dialog starts from the selection's format; otherwise it starts from
    // the font that typing would use.
    const QFont current = cursor.hasSelection() ? cursor.charFormat().font() : richEditor_->currentFont();
    TFontChoice choice;
    choice.Name = current.family().toStdString();
    // pointSize is not positive for a font sized in pixels, so it is converted instead: 16 px /
    // (96/72) gives 12 pt.
    choice.Size = current.pointSize() > 0 ? current.pointSize() : qRound(current.pixelSize() / PixelsPerPoint);
    choice.Bold = current.bold();
    choice.Italic = current.italic();
    const std::optional<TFontChoice> chosen = dialogs_.ChooseFont(choice);
    if (!chosen)
        return;
    QTextCharFormat format;
    format.setFontFamilies({QString::fromStdString(chosen->Name)});
    format.setFontPointSize(chosen->Size);
    // Only Bold or Normal is written, so any other weight becomes one of the two.
    format.setFontWeight(chosen->Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chosen->Italic);
    // Merging changes only the family, size, weight and italic, and it keeps colour and underline.
    // It applies to the selection, or to the typing format when nothing is selected.
    richEditor_->mergeCurrentCharFormat(format);
}

void TEditForm::ActionFAlignExecute(Qt::Alignment alignment)
{
    if (synchronising_)
        return;
    QTextCursor cursor = richEditor_->textCursor();
    if (state_.Texts.CurrentTextType == ttPlainText) {
        // Plain text has no paragraphs of its own: the whole text is aligned.
        cursor.select(QTextCursor::Document);
    }
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // mergeBlockFormat sets the alignment on every block that the selection touches and keeps the
    // blocks' other properties.
    cursor.mergeBlockFormat(format);
}

void TEditForm::ActionFBulletsExecute()
{
    if (synchronising_)
        return;
    QTextCursor cursor = richEditor_->textCursor();
    // A single edit block lets one undo revert the whole bullet change.
    cursor.beginEditBlock();
    // If the cursor's block is in a list, bullets are turned off: every block from the selection's
    // start block to its end block leaves the list and gets indent 0.
    if (QTextList* list = cursor.currentList()) {
        const QTextBlock first = richEditor_->document()->findBlock(cursor.selectionStart());
        const QTextBlock last = richEditor_->document()->findBlock(cursor.selectionEnd());
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            list->remove(block);
            QTextCursor at(block);
            QTextBlockFormat format = block.blockFormat();
            format.setIndent(0);
            at.setBlockFormat(format);
            // The loop stops after the end block; isValid stops it at the end of the document.
            if (block == last)
                break;
        }
    } else {
        // Otherwise the selected blocks become a new disc list at indent level 1.
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDisc);
        format.setIndent(1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
}

void TEditForm::IndentExecute(bool increase)
{
    QTextCursor cursor = richEditor_->textCursor();
    const QTextBlockFormat current = cursor.blockFormat();
    // Qt keeps the other lines' indent as the left margin and the first line's relative to it.
    const int firstLine = qRound((current.leftMargin() + current.textIndent()) / PixelsPerPoint);
    // IndentStep works in points and gives nothing when the step is refused, in which case the
    // text is left unchanged.
    const std::optional<TIndent> step = IndentStep(firstLine, increase);
    if (!step)
        return;
    QTextBlockFormat format;
    // Other lines sit at FirstLine+Offset and the first line is pulled back by Offset. For a first
    // line at 20 pt, increasing gives FirstLine 35 and Offset 5, so the left margin is 40 pt
    // (about 53 px) and the text indent is -5 pt.
    format.setLeftMargin((step->FirstLine + step->Offset) * PixelsPerPoint);
    format.setTextIndent(-step->Offset * PixelsPerPoint);
    cursor.mergeBlockFormat(format);
}

void TEditForm::BackgroundColourExecute()
{
    const QColor current = richEditor_->textCursor().charFormat().background().color();
    // The dialog works on 0xRRGGBB values, so alpha is masked off. When the format has no valid
    // background colour, white is offered.
    const std::optional<unsigned> chosen =
        dialogs_.ChooseColour(current.isValid() ? current.rgb() & 0xFFFFFF : 0xFFFFFF);
    if (!chosen)
        return;
    QTextCharFormat format;
    // The chosen 24-bit value gets full alpha, so the background is opaque.
    format.setBackground(QColor::fromRgb(static_cast<QRgb>(*chosen | 0xFF000000u)));
    richEditor_->mergeCurrentCharFormat(format);
}

void TEditForm::WordWrapExecute()
{
    // Turning wrap on hides the horizontal scroll bar, since lines then never pass the width.
    // Turning it off brings the scroll bar back as needed. The action's check mark follows the
    // mode.
    const bool wrap = richEditor_->lineWrapMode() == QTextEdit::NoWrap;
    richEditor_->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    richEditor_->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    Action("ActionWordWrap")->setChecked(wrap);
}

void TEditForm::ActionInsFileExecute()
{
    const int textType = state_.Texts.CurrentTextType;
    const std::optional<std::string> path =
        dialogs_.OpenFileName("Insert file", DataRoot(), InsertFileFilter(textType));
    if (!path)
        return;
    // An HTML text only takes HTML files; any other chosen file is ignored without a message.
    if (textType == ttHtml && !IsHtmlFileName(*path))
        return;
    RunShowingError(dialogs_, [&] {
        if (textType == ttHtml) {
            QTextDocument converted;
            // Nothing is inserted when the converter reports failure.
            if (ImportWithConverter(*path, converted))
                richEditor_->textCursor().insertFragment(QTextDocumentFragment(&converted));
            return;
        }
        // Any other type hands the raw bytes to InsertAtCursor, which reads them the way the edit
        // reads text.
        InsertAtCursor(*richEditor_, ReadWholeFile(*path));
    });
}

void TEditForm::ActionInsGraphExecute()
{
    const std::optional<std::string> path =
        dialogs_.OpenFileName("Insert object", DataRoot(), "Pictures (*.png *.jpg *.jpeg *.gif *.bmp);;All files (*)");
    if (!path)
        return;
    RunShowingError(dialogs_, [&] {
        QImage picture;
        // A picture that cannot be read raises the same error as a file that cannot be opened.
        if (!picture.load(QString::fromStdString(*path)))
            throw EFOpenError("Cannot open file \"" + *path + "\".");
        // The picture travels in the text itself, so the HTML handed back carries it along.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QString name = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
        // Registering the picture under its data URL lets the document draw it at once. The image
        // format names the same URL and keeps the picture's pixel size.
        richEditor_->document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
        QTextImageFormat format;
        format.setName(name);
        format.setWidth(picture.width());
        format.setHeight(picture.height());
        richEditor_->textCursor().insertImage(format);
    });
}

void TEditForm::ActionTextSnippesExecute()
{
    TMailTextHost host;
    host.Reorganize = host_.ReorganizeSnippets;
    // ExecMailText gives the chosen snippet, or nothing when no snippet is chosen.
    const std::optional<std::string> snippet = ExecMailText(tables_, dialogs_, std::move(host), this);
    if (snippet)
        InsertSnippet(*richEditor_, *snippet);
    // A new empty paragraph is appended at the document's end whether or not a snippet was
    // inserted.
    QTextCursor end(richEditor_->document());
    end.movePosition(QTextCursor::End);
    end.insertBlock();
}

void TEditForm::ActionHTMLViewExecute()
{
    QAction* view = Action("ActionHTMLView");
    // A visible editor means editing mode, so the command switches to the HTML display; otherwise
    // it switches back to editing.
    if (richEditor_->isVisibleTo(this)) {
        view->setChecked(true);
        view->setText("Text\nEditor");
        Status("HTML display mode");
        htmlViewer_->clear();
        htmlViewer_->show();
        richEditor_->hide();
        try {
            // The document goes through the converter into a temporary HTML file and is read back
            // through TakeHandoverFile. A missing handover shows an empty display. A failed export
            // and a thrown Exception each show their own message, and the display stays up either
            // way.
            if (ExportWithConverter(TempHtmlFile(), *richEditor_->document())) {
                const std::optional<std::string> html = TakeHandoverFile(TempHtmlFile());
                ShowHtml(*htmlViewer_, QString::fromStdString(html.value_or(std::string())));
            } else {
                dialogs_.MessageDlg("Error when inserting HTML file", mtError, mbOK);
            }
        } catch (const Exception&) {
            dialogs_.MessageDlg("Error when loading HTML file", mtError, mbOK);
        }
        htmlViewer_->setFocus();
        SetEditing(false);
    } else {
        view->setChecked(false);
        view->setText("HTML\ndisplay");
        htmlViewer_->clear();
        Status("RTF editing mode");
        htmlViewer_->hide();
        richEditor_->show();
        richEditor_->setFocus();
        SetEditing(true);
    }
}

void TEditForm::OpenTextLink(const QString& linkText)
{
    const QString url = EditorLinkUrl(linkText);
    // Nothing opens unless the host has given an OpenUrl handler.
    if (host_.OpenUrl)
        host_.OpenUrl(url.toStdString());
}

void TEditForm::HtmlLinkClicked(const QString& target)
{
    const THtmlLink link = ClassifyHtmlLink(target);
    switch (link.Kind) {
    case hlMailto:
        // A mailto link sets the new-message-to-address mode with the address as the current mail
        // file, then switches to the send view.
        state_.OpenMode = omNewToAddress;
        state_.CurrentMailFile = link.Target.toStdString();
        window_.SwitchView(vmSend);
        break;
    case hlWeb:
        if (host_.OpenUrl)
            host_.OpenUrl(link.Target.toStdString());
        break;
    case hlFile:
    case hlOther:
        // Text from outside may stand in the display: a file or program is named, never run.
        window_.SetStatusPanel(spMessage, target.toStdString());
        break;
    }
}

// Takes the position and the number of characters added by a document change; the unnamed count is
// ignored.
void TEditForm::DetectLinks(int position, int, int added)
{
    // A link is complete once a blank or a line break follows it; pasted text has them too.
    // Long insertions come from loading, which marks the links itself.
    if (added <= 0 || added > 10000 || linksPending_)
        return;
    QTextCursor range(richEditor_->document());
    range.setPosition(position);
    // characterCount includes the final paragraph separator, so one is taken off to stay inside
    // the text.
    const int end = std::min(position + added, richEditor_->document()->characterCount() - 1);
    range.setPosition(end, QTextCursor::KeepAnchor);
    const QString inserted = range.selectedText();
    if (!std::any_of(inserted.begin(), inserted.end(), [](QChar c) { return c.isSpace(); }))
        return;
    linksPending_ = true;
    // Not inside the change itself: the document is still being edited.
    QTimer::singleShot(0, this, [this, position, added] {
        linksPending_ = false;
        QTextDocument& document = *richEditor_->document();
        const QTextBlock first = document.findBlock(position);
        // Later edits may move position+added past the end; the last block then stands in. An
        // invalid first block ends the scan.
        const QTextBlock last = document.findBlock(position + added);
        if (!first.isValid())
            return;
        MarkLinks(document, first, last.isValid() ? last : document.lastBlock());
        UnlinkTypedText(position, added);
    });
}

void TEditForm::UnlinkTypedText(int position, int length)
{
    // Text typed behind a link takes the link's format; what is no part of a link in the
    // text loses it again.
    QTextDocument& document = *richEditor_->document();
    const int end = std::min(position + length, document.characterCount() - 1);
    for (QTextBlock block = document.findBlock(position); block.isValid() && block.position() < end;
         block = block.next()) {
        const std::vector<TTextLink> links = FindLinks(block.text());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Each fragment is clipped to the changed range, and only fragments that carry anchor
            // formatting are looked at.
            const int from = std::max(fragment.position(), position);
            const int to = std::min(fragment.position() + fragment.length(), end);
            if (from >= to || !fragment.charFormat().isAnchor())
                continue;
            for (int at = from; at < to; ++at) {
                // FindLinks counts from the block's start, so the document position is made
                // relative to the block.
                const int inBlock = at - block.position();
                const bool inLink = std::any_of(links.begin(), links.end(), [inBlock](const TTextLink& link) {
                    return inBlock >= link.Start && inBlock < link.Start + link.Length;
                });
                if (inLink)
                    continue;
                QTextCharFormat plain = fragment.charFormat();
                plain.setAnchor(false);
                plain.clearProperty(QTextFormat::AnchorHref);
                plain.clearProperty(QTextFormat::ForegroundBrush);
                plain.setFontUnderline(false);
                QTextCursor cursor(&document);
                cursor.setPosition(at);
                cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
                cursor.setCharFormat(plain);
            }
        }
    }
}
