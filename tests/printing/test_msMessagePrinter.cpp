// The message printer's printout, read back from a PDF file.
#include <QPushButton>
#include <gtest/gtest.h>

#include "mime/msmsg.h"
#include "printing/PdfOutput.h"
#include "printing/msMessagePrinter.h"

namespace {

// Joins the page texts so a search can cross page breaks.
std::string All(const std::vector<std::string>& pages)
{
    std::string all;
    for (const std::string& page : pages)
        all += page;
    return all;
}

// Printer keeps only a pointer to Message. Members are destroyed in reverse order, so Printer goes
// before Message.
struct MessagePrinterFixture : ::testing::Test {
    TmsMessage Message;
    TmsMessagePrinter Printer;
    TPdfPrinter Pdf;

    MessagePrinterFixture()
    {
        Message.Sender().SetAddress("anna@example.org");
        Message.Sender().SetName("Anna Weiß");
        Message.Recipients().AddAddress("bob@example.org", "Bob");
        Message.Recipients().AddAddress("carl@example.org", "Carl Öhlund");
        Message.SetSubject("Grüße aus Köln");
        Message.Headers().push_back("Date: Fri, 11 Dec 2026 09:30:00 +0100");
        Message.SetBodyCharset("utf-8");
        Printer.MailMessage = &Message;
        // With the dialog off, Print writes straight into the printer it is given.
        Printer.PrintDialog = false;
        Printer.Username.SetName("eMail: Grüße");
    }
};

}  // namespace

TEST_F(MessagePrinterFixture, HeaderBlockBodyAndFooterOnEveryPage)
{
    std::string longLine;
    // A single line of 60 words is too long for one printed line and must wrap.
    for (int i = 0; i < 60; ++i)
        longLine += "wort" + std::to_string(i) + " ";
    Message.Body().push_back("Straße, Größe, Äpfel – und ein langer Absatz:");
    Message.Body().push_back(longLine);
    for (int i = 0; i < 150; ++i)
        Message.Body().push_back("Zeile " + std::to_string(i));
    std::vector<int> progress;
    // The callback fires once per page, so its count must equal the page count.
    Printer.OnProgress = [&progress](TmsMessagePrinter&, int page, int) { progress.push_back(page); };
    Printer.Print(Pdf.Printer);

    const std::vector<std::string> pages = PdfPages(Pdf.Path);
    ASSERT_GE(pages.size(), 2u);
    const std::string first = pages[0];
    // The labels are German, and an empty Cc list prints "Kein".
    for (const char* text : {"eMail von: anna@example.org [Anna Weiß]", "Von:", "An:", "bob@example.org, [Bob]",
                             "carl@example.org, [Carl Öhlund]", "Datum:", "Betreff:", "Grüße aus Köln", "Cc:", "Kein",
                             "Straße, Größe, Äpfel – und ein langer Absatz:"})
        EXPECT_NE(first.find(text), std::string::npos) << text;
    EXPECT_NE(first.find(MessagePrinterDateText(Message)), std::string::npos);
    EXPECT_EQ(first.find("Bcc:"), std::string::npos);
    // Cc follows the subject line.
    EXPECT_LT(first.find("Betreff:"), first.find("Cc:"));
    const std::string all = All(pages);
    // Each word occurs exactly once, so wrapping neither loses nor repeats text. A trailing blank
    // or newline keeps "wort1" from matching "wort10".
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(Occurrences(all, "wort" + std::to_string(i) + " ") + Occurrences(all, "wort" + std::to_string(i) + "\n"),
                  1)
            << i;
    // The whole wrapped paragraph stays on the first page.
    EXPECT_GE(Occurrences(first, "wort"), 60);
    EXPECT_NE(all.find("Zeile 149"), std::string::npos);
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_NE(pages[i].find("Seite " + std::to_string(i + 1)), std::string::npos) << i;
    EXPECT_EQ(progress.size(), pages.size());
}

TEST_F(MessagePrinterFixture, DateOfPrintingWithoutDateHeaderAndBlindCopiesOnRequest)
{
    // Without a Date header, a "Geöffnet:" line is printed instead.
    Message.Headers().clear();
    Message.BCC().AddAddress("secret@example.org", "Sec");
    // Blind copies are printed only on request. The first test leaves this off and finds no
    // "Bcc:".
    Printer.PrintBcc = true;
    Printer.Print(Pdf.Printer);
    const std::string page = PdfPages(Pdf.Path).at(0);
    EXPECT_NE(page.find("Geöffnet: "), std::string::npos);
    EXPECT_NE(page.find("Bcc:"), std::string::npos);
    EXPECT_NE(page.find("secret@example.org, [Sec]"), std::string::npos);
    EXPECT_NE(page.find("Seite 1"), std::string::npos);
}

TEST_F(MessagePrinterFixture, AbbruchStopsAfterTheCurrentLine)
{
    for (int i = 0; i < 40; ++i)
        Message.Body().push_back("Zeile " + std::to_string(i));
    int lines = 0;
    bool cancelled = false;
    bool ended = false;
    // The hook runs once per printed line. A click on the status window's cancel button during the
    // fifth call still lets "Zeile 4" out but not "Zeile 5".
    Printer.PumpEvents = [this, &lines] {
        if (++lines == 5)
            Printer.Status()->findChild<QPushButton*>("BtnCancel")->click();
    };
    Printer.OnCancel = [&cancelled](TmsMessagePrinter&) { cancelled = true; };
    Printer.OnEnd = [&ended](TmsMessagePrinter&) { ended = true; };
    Printer.Print(Pdf.Printer);
    // A cancelled print reports both the cancel and the end.
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(ended);
    const std::string page = PdfPages(Pdf.Path).at(0);
    EXPECT_NE(page.find("Zeile 4"), std::string::npos);
    EXPECT_EQ(page.find("Zeile 5"), std::string::npos);
}

TEST_F(MessagePrinterFixture, NoMessageAndCancelledDialog)
{
    // A missing message throws before anything is printed.
    Printer.MailMessage = nullptr;
    try {
        Printer.Print(Pdf.Printer);
        ADD_FAILURE();
    } catch (const ENoMailMessage& error) {
        EXPECT_EQ(error.Message(), "Kein eMail zum drucken Benannt");
    }
    Printer.MailMessage = &Message;
    Printer.PrintDialog = true;
    bool started = false;
    Printer.OnStart = [&started](TmsMessagePrinter&) { started = true; };
    // When the dialog is refused, OnStart is never called and no PDF file is created.
    Printer.ExecPrintDialog = [](QPrinter&, QWidget*) { return false; };
    Printer.Print(Pdf.Printer);
    EXPECT_FALSE(started);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pdf.Path)));
}
