// The printouts of a message that the display view and the outgoing form offer: the
// formatted one through the rich-text list printer (preview or print) and the unformatted
// one through the message printer.
#pragma once

#include <string>

#include "mime/msDate.h"

class QTextDocument;
class QWidget;
class TDialogs;
class TmsMessage;
class TmsMessagePrinter;
class TRichEdit98Print;

// What the formatted printout is made from.
struct TMailPrintSource {
    const TmsMessage* Message = nullptr;
    int TextType = 0;          // 0 plain text, 1 rich text, 2 HTML
    std::string MailFile;      // the file on display; its name goes into the footer
    TDateTime FileDate = 0;    // the date shown when the "Date" header cannot be read
};

// The printable text into `document`: the bold header lines, a rule of 78 underscores, and
// the body by text type (rich text and HTML taken from the hand-over file TempHTML that the
// caller wrote, which is then deleted; HTML through the converter, which loads nothing from
// outside). `withBcc` adds the blind copy recipients (outgoing messages).
void BuildMessageText(QTextDocument& document, const TMailPrintSource& source, bool withBcc);

// Sets the printer up as the message print (its settings under Brisko\MailPrint, header
// "eMail from: " + sender, footer "eMail file: " + file name), builds the text into
// `richEdit`'s document and previews it modally (mode 2) or prints it (mode 3).
void PrintMessageText(TRichEdit98Print& printer, class QTextEdit& richEdit, const TMailPrintSource& source, int mode,
                      bool withBcc, QWidget* parent);

// The unformatted printout: asks "Print eMail without content?" for an empty body; a
// TempHTML hand-over file replaces the body (and is deleted); then the message printer
// prints with the title "eMail: " + subject, the given font, its dialog and status window.
// False when the user declined.
bool PrintWithPrinter(TDialogs& dialogs, TmsMessagePrinter& printer, TmsMessage& message, const std::string& fontName,
                      int fontSize, bool withBcc, QWidget* parent);
