// The formatted and the unformatted printouts of a message, read back from PDF files.
#include <filesystem>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "TimeZone.h"

#include "mime/msmsg.h"
#include "platform/TestHome.h"
#include "printing/MailPrint.h"
#include "printing/PdfOutput.h"
#include "printing/RichEdit98Print.h"
#include "printing/msMessagePrinter.h"
#include "session/ScriptedDialogs.h"
#include "session/TextHandOver.h"

namespace {

// Builds one message with two recipients, one Cc, one Bcc and a Date header with a +0100 offset,
// plus a PDF target. Each test fills the message body itself.
struct MailPrintFixture : ::testing::Test {
    TestHome Home{"mailprint"};
    TScriptedDialogs Dialogs;
    TmsMessage Message;
    TPdfPrinter Pdf;

    MailPrintFixture()
    {
        std::filesystem::create_directories(Home.Folder() / "home");
        Message.Sender().SetAddress("anna@example.org");
        Message.Sender().SetName("Anna Weiß");
        Message.Recipients().AddAddress("bob@example.org", "Bob");
        Message.Recipients().AddAddress("carl@example.org", "Carl");
        Message.CC().AddAddress("dora@example.org", "Dora");
        Message.BCC().AddAddress("eve@example.org", "Eve");
        Message.SetSubject("Quarterly figures");
        Message.Headers().push_back("Date: Fri, 11 Dec 2026 09:30:00 +0100");
        // Declares the body as UTF-8, matching the UTF-8 literals with umlauts that the tests put
        // into it.
        Message.SetBodyCharset("utf-8");
    }

    // The list printer's dialog answered with the PDF file.
    void PrintToPdf(TCustomTabulo& printer)
    {
        // Progress display is switched off, so printing runs without opening a window.
        printer.Settings().ShowProgress = false;
        // Stands in for the print dialog: it points the QPrinter at the fixture's PDF file and
        // accepts. The second field stays false here; the print-to-file test sets it to true and
        // gets a text file instead of a printout.
        printer.ExecPrintDialog = [this](QPrinter& printer, int, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(Pdf.Path));
            return TPrintChoice{true, false, 0, 0};
        };
    }
};

}  // namespace

TEST_F(MailPrintFixture, HeaderLinesInOrderWithBlindCopiesOnlyWhenAsked)
{
    // The date is printed on this computer's clock, as the display shows it.
    TTimeZoneGuard zone("UTC");
    Message.Body() = {"Hello Bob,", "the figures are attached."};
    QTextDocument document;
    // The last argument asks for the blind copy line. The second build below passes false.
    BuildMessageText(document, {&Message, 0, "/x/E1.EML", 0}, true);
    const QStringList lines = document.toPlainText().split('\n');
    ASSERT_GE(lines.size(), 11);
    // The spacing differs between lines: the sender line puts a blank before the name ("[ Anna
    // Weiß ]"), while recipient lines put it after the name ("[Bob ]").
    EXPECT_EQ(lines[0], "From: \t\tanna@example.org - [ Anna Weiß ]");
    EXPECT_EQ(lines[1], "To: \t\tbob@example.org - [Bob ]");
    // A second recipient gets its own line, indented by the same two tabs but with no label.
    EXPECT_EQ(lines[2], "\t\tcarl@example.org - [Carl ]");
    EXPECT_TRUE(lines[3].startsWith("Date: \t")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains("2026")) << lines[3].toStdString();
    // 09:30 at +0100 is 08:30 in UTC, which the guard forces, so the line ends in " 08:30".
    EXPECT_TRUE(lines[3].endsWith(" 08:30")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "Subject: \tQuarterly figures");
    EXPECT_EQ(lines[5], "Cc: \t\tdora@example.org - [Dora ]");
    EXPECT_EQ(lines[6], "BCc: \t\teve@example.org - [Eve ]");
    // The header block ends in a rule of 78 underscores, then one empty line, and then the body
    // starts.
    EXPECT_EQ(lines[7], QString(78, '_'));
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "Hello Bob,");
    EXPECT_EQ(lines[10], "the figures are attached.");

    // Building again into the same document replaces its text. If it appended, the "BCc:" from the
    // first build would still be found.
    BuildMessageText(document, {&Message, 0, "/x/E1.EML", 0}, false);
    EXPECT_FALSE(document.toPlainText().contains("BCc:"));
    QTextCursor header(&document);
    // Position 1 lies inside the "From:" label, which is set bold at 10 points.
    header.setPosition(1);
    EXPECT_TRUE(header.charFormat().font().bold());
    EXPECT_EQ(header.charFormat().font().pointSize(), 10);
}

TEST_F(MailPrintFixture, FormattedPrintoutCarriesSenderAndFileOnEveryPage)
{
    // 120 body lines are more than one page holds, so the page header must be repeated.
    for (int i = 0; i < 120; ++i)
        Message.Body().push_back("Figure " + std::to_string(i) + ": Umsatz in Köln gestiegen");
    TRichEdit98Print printer(Dialogs);
    PrintToPdf(printer);
    QTextEdit richEdit;
    PrintMessageText(printer, richEdit, {&Message, 0, "/data/eMails/Postoffice/E2026121109.EML", 0}, 3, false, nullptr);
    // No scripted dialog was raised, because the print dialog hook answered instead.
    EXPECT_TRUE(Dialogs.Calls().empty());
    const std::vector<std::string> pages = PdfPages(Pdf.Path);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(PdfPageCount(Pdf.Path), printer.PageCount());
    for (const std::string& page : pages) {
        EXPECT_NE(page.find("eMail from: Anna Weiß"), std::string::npos);
        // Only the file name is printed, not the directory part of the path.
        EXPECT_NE(page.find("eMail file: E2026121109.EML"), std::string::npos);
    }
    EXPECT_NE(pages[0].find("anna@example.org - [ Anna Weiß ]"), std::string::npos);
    EXPECT_NE(pages[0].find("Figure 0: Umsatz in Köln gestiegen"), std::string::npos);
    EXPECT_NE(pages.back().find("Figure 119: Umsatz in Köln gestiegen"), std::string::npos);
    // Counting across all pages shows that no line was dropped or printed twice at a page break.
    int figures = 0;
    for (const std::string& page : pages)
        figures += Occurrences(page, "Figure ");
    EXPECT_EQ(figures, 120);
}

TEST_F(MailPrintFixture, HtmlBodyIsPrintedFromTheHandoverWithoutLoadingAnything)
{
    WriteHandoverFile(TempHtmlFile(),
                      "<html><body><h1>Offer</h1><p>Cheap <b>flights</b> to Zürich</p>"
                      "<img src=\"http://tracker.example/pixel.gif\"><img src=\"file:///etc/passwd\">"
                      "<p>file contents: <object data=\"/etc/hostname\"></object></p></body></html>");
    TRichEdit98Print printer(Dialogs);
    PrintToPdf(printer);
    QTextEdit richEdit;
    PrintMessageText(printer, richEdit, {&Message, 2, "/x/E3.EML", 0}, 3, false, nullptr);
    // Printing consumes the handover file, so it no longer exists afterwards.
    EXPECT_FALSE(HandoverFileExists(TempHtmlFile()));
    const std::string page = PdfPages(Pdf.Path).at(0);
    EXPECT_NE(page.find("Offer"), std::string::npos);
    // The bold tag does not split the phrase in the extracted text.
    EXPECT_NE(page.find("flights to Zürich"), std::string::npos);
    EXPECT_EQ(page.find("root:"), std::string::npos);
}

TEST_F(MailPrintFixture, NoRichEditIsSaid)
{
    TRichEdit98Print printer(Dialogs);
    // No rich edit is attached to the printer, so printing only shows the message below.
    printer.Print();
    EXPECT_EQ(Dialogs.Texts("MessageDlg"), std::vector<std::string>{"No RichEdit assigned to Tabulor!"});
}

TEST_F(MailPrintFixture, UnformattedPrintoutAsksForAnEmptyBodyAndTakesTheHandover)
{
    TmsMessagePrinter printer;
    bool printed = false;
    // This hook takes two arguments and returns a plain bool. It records whether the dialog was
    // reached.
    printer.ExecPrintDialog = [this, &printed](QPrinter& target, QWidget*) {
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(QString::fromStdString(Pdf.Path));
        return printed = true;
    };
    // The body is empty, so the user is asked first. Answering No prints nothing and returns
    // false.
    Dialogs.Answer(mrNo);
    EXPECT_FALSE(PrintWithPrinter(Dialogs, printer, Message, "Arial", 10, true, nullptr));
    EXPECT_FALSE(printed);
    EXPECT_EQ(Dialogs.Texts("MessageDlg"), std::vector<std::string>{"Print eMail without content?"});

    // The handover text uses CRLF line ends. Both lines are expected to arrive on the page.
    WriteHandoverFile(TempHtmlFile(), "Rendered text of the HTML body\r\nZweite Zeile mit Umlauten: äöü\r\n");
    Dialogs.Answer(mrYes);
    EXPECT_TRUE(PrintWithPrinter(Dialogs, printer, Message, "Arial", 10, true, nullptr));
    EXPECT_TRUE(printed);
    EXPECT_FALSE(HandoverFileExists(TempHtmlFile()));
    const std::string page = PdfPages(Pdf.Path).at(0);
    EXPECT_NE(page.find("Rendered text of the HTML body"), std::string::npos);
    EXPECT_NE(page.find("Zweite Zeile mit Umlauten: äöü"), std::string::npos);
    // With the flag passed as true, the Bcc address is printed, in the message printer's "address,
    // [name]" form.
    EXPECT_NE(page.find("eve@example.org, [Eve]"), std::string::npos);
    EXPECT_NE(page.find("eMail: Quarterly figures"), std::string::npos);
    EXPECT_NE(page.find("Seite 1"), std::string::npos);
}
