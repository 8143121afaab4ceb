// How a message body moves between the message, the rich-text edit, the HTML viewer and
// the compose editor: shown, handed over through the hand-over files, taken back, and
// converted between HTML and rich text by the built-in converter.
#pragma once

#include <string>

#include "session/TextControls.h"
#include "session/TextDecoding.h"
#include "session/TextHandOver.h"
#include "session/TextTypes.h"

class QTextBrowser;
class QTextEdit;
class TDialogs;
class TmsMessage;

// Records whether the HTML converter can be used; the built-in one always can.
void LocateHtmlConverter(TTextState& state);

// Showing a received or stored body.
// The body into the control, set up for `textType`: RTF as rich text, other text as plain
// text in the body's charset.
void ShowRtfBody(QTextEdit& control, const TmsMessage& message, int textType);
// The HTML body into the viewer (through the safe document: pictures only from the
// message's own parts and small data: URLs), and converted to rich text into the control
// (printing and reply read it there).
void ShowHtmlBody(QTextBrowser& viewer, QTextEdit& control, const TmsMessage& message);
// The viewer's rendered text (without markup) as UTF-8 lines joined by CR LF; also written
// to TempHTML.
std::string ViewerTextToHandover(const QTextBrowser& viewer);
// The HTML that the caller wrote to TempHTML, as rich text into the control; TempHTML is
// deleted. False, and the control unchanged, when there is no TempHTML.
bool HtmlBodyToRtf(QTextEdit& control);

// Hand-over between the outgoing view and the compose editor.
// The control's rich text to TempHTML.
void SaveEditorToHandover(const QTextEdit& control);
// The message's HTML body to TempHTML and the control's rich text to TempRTF.
void SaveBodyAndEditor(const QTextEdit& control, const TmsMessage& message);
// TempHTML into the control (set up for rich text) and deleted; false when there is none.
bool LoadHandoverIntoEditor(QTextEdit& control);
// The editor shown for an HTML body: TempHTML into the viewer, TempRTF into the control,
// each deleted; a missing file leaves its control empty.
void LoadEditorHandover(QTextEdit& control, QTextBrowser& viewer);
// The editor hidden: when the text was modified, its rich text to TempRTF and its HTML to
// TempHTML ("Error when backloading HTML file" when the HTML cannot be written); then both
// controls are cleared. Raises when TempRTF cannot be written, leaving the controls as they are.
void ReturnEditorHandover(QTextEdit& control, QTextBrowser& viewer, bool editorModified, TDialogs& dialogs);
// The outgoing view shown again after the editor: when the text was modified, TempRTF into
// the control and TempHTML into the viewer and as the message's new body (UTF-8), each
// deleted. A file that the editor did not write leaves its side as it was.
void TakeBackFromEditor(QTextEdit& control, QTextBrowser& viewer, TmsMessage& message, bool editorModified);

// The control's content as RTF, and converted to HTML (UTF-8).
std::string EditorRtfText(const QTextEdit& control);
std::string EditorHtmlText(const QTextEdit& control);
