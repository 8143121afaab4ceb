// The compose editor's rules that need no widget: indent steps, where a clicked link goes,
// which commands a text type allows, the insert-file choices, and where a search hit is
// scrolled to.
#pragma once

#include <optional>
#include <string>

#include <QString>

// A paragraph's indents in points: the first line's from the margin, and the other lines'
// from the first line's.
struct TIndent {
    int FirstLine = 0;
    int Offset = 0;
};
// One step of "Increase indent" (+15 points) or "Decrease indent" (-15 points, only from a
// first-line indent of at least 10): nothing when the step does not apply.
std::optional<TIndent> IndentStep(int firstLine, bool increase);

// The address a clicked link of the text opens: a text with "@" is a mail address; otherwise
// its beginning names the scheme (http when none fits), and the part after the first "//"
// (the whole text without one) follows it.
QString EditorLinkUrl(const QString& linkText);

// What a target clicked in the HTML display asks for.
enum THtmlLinkKind { hlFile, hlMailto, hlWeb, hlOther };
struct THtmlLink {
    THtmlLinkKind Kind = hlOther;
    QString Target;      // the file (without parameters), the mail address, or the address
    QString Parameters;  // of a file target: what followed its first blank or "?"
};
THtmlLink ClassifyHtmlLink(const QString& target);

// The commands that depend on the text type.
struct TTypeActions {
    bool Formatting = false;  // bold, italic, underline, bullets, indents, undo, redo, object
    bool InsertFile = true;
    bool HtmlDisplay = false;
};
TTypeActions ActionsForTextType(int textType);

// The insert-file filter (dialog syntax), the type's own entry first: plain text offers plain
// and HTML sources, rich text RTF files, HTML the HTML files.
std::string InsertFileFilter(int textType);
// Whether an HTML text may take the file: its lower-case extension is one of .htm, .html,
// .shtm, .shtml.
bool IsHtmlFileName(const std::string& path);

// The line that stands at the top after a search hit on line `caretLine` (from 0): the hit
// stands three lines below the top, or the text starts at the top for the first four lines.
int TopLineForHit(int caretLine);

// The status panel's position text, line and column counted from 1.
std::string RowColumnText(int line, int column);
