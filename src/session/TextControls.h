// The rich-text edit (QTextEdit) and the HTML viewer (QTextBrowser) as the text operations
// use them: set up for a text type, loaded from RTF or plain text, read back as RTF or lines,
// and HTML shown without ever reaching outside the message.
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "platform/SafeHtmlDocument.h"

class QTextBrowser;
class QTextDocument;
class QTextEdit;

// Sets the control up for the text type and returns the type's name ("TXT-Text"). Plain
// text: no rich text is taken in (pasted or dropped formatting becomes plain text). Rich
// text and HTML: formatting is taken in and lines wrap at the control's width. Wrapping
// never breaks a word (an endless word would take minutes to lay out). The text already
// in the control stays as it is.
std::string PrepareTextControl(QTextEdit& control, int textType);

// Replaces the control's text the way a rich-text control reads a file: text that begins
// with "{\rtf" is RTF (kept as plain text when the control takes no rich text), anything
// else is plain text in `charset`. Links in the text become anchors; the control's undo
// history is reset and its text counts as unmodified.
void LoadControlText(QTextEdit& control, std::string_view bytes, std::string_view charset = {});

// The control's content as RTF.
std::string ControlRtf(const QTextEdit& control);
// The control's text without formatting, as UTF-8 lines joined by CR LF.
std::string ControlPlainText(const QTextEdit& control);

// Gives the viewer the safe document, which loads nothing from outside (no network, no local
// files; pictures only from the message's parts and from data: URLs in the HTML itself), and
// makes clicked links only report themselves (anchorClicked); lines wrap between words only,
// as in PrepareTextControl. Repeating it keeps the document. Returns the viewer's document.
TSafeHtmlDocument& PrepareHtmlViewer(QTextBrowser& viewer);
// PrepareHtmlViewer, then the HTML into the viewer, its cid: pictures from `parts` (none
// without).
void ShowHtml(QTextBrowser& viewer, const QString& html, TSafeHtmlDocument::TPartResolver parts = {});

// The HTML file as rich text in the document, through the RTF converter, which keeps
// pictures and other outside resources out: false when the file does not exist; raises
// EFOpenError when it cannot be read. The document counts as unmodified afterwards.
bool ImportWithConverter(const std::string& sourceFile, QTextDocument& document);
// The document's rich text as HTML (UTF-8). The document is rich text already, so Qt writes
// it directly rather than through RTF and back.
std::string DocumentHtml(const QTextDocument& document);
// DocumentHtml as a file, written in one step; raises EFCreateError when it cannot be
// written, true otherwise.
bool ExportWithConverter(const std::string& targetFile, const QTextDocument& document);
