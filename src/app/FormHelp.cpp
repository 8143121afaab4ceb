/*
 * Builds the modal read-only text window and its two commands. The constructor loads the text into
 * one edit, and both commands work from that edit: printing hands over the edit itself, while
 * saving takes only its plain text. The file dialog and error boxes go through the TDialogs
 * reference held by the window, so that object must outlive it.
 */
#include "app/FormHelp.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/DisplayText.h"
#include "mime/msExceptions.h"
#include "platform/AtomicFile.h"
#include "platform/RtfReader.h"
#include "platform/SafeHtmlDocument.h"
#include "printing/PrintCommands.h"
#include "printing/TabuloSettings.h"

TFormHelp::TFormHelp(const std::string& caption, const std::string& text, TDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), richEdit_(new QTextEdit(this))
{
    setObjectName("FormHelp");
    setWindowTitle(DisplayText(caption));
    resize(640, 480);

    richEdit_->setObjectName("RichEditHelp");
    richEdit_->setReadOnly(true);
    // The text may be a received message's header or body, which must load nothing.
    richEdit_->setDocument(new TSafeHtmlDocument(richEdit_));
    const QString shown = DisplayText(text);
    // Text that starts with the RTF signature is read as RTF, even if it would also pass as HTML.
    // Only other text is left to Qt's guess between HTML and plain text. The signature test uses
    // the raw UTF-8 text, not its display form.
    if (text.rfind("{\\rtf", 0) == 0)
        ReadRtf(text, *richEdit_->document());
    else if (Qt::mightBeRichText(shown))
        richEdit_->setHtml(TSafeHtmlDocument::Layable(shown));
    else
        richEdit_->setPlainText(shown);
    // Whichever loader ran, the window opens at the start of the text.
    richEdit_->moveCursor(QTextCursor::Start);

    auto* btnPrint = new QPushButton("&Print text", this);
    btnPrint->setObjectName("BtnPrint");
    auto* btnSave = new QPushButton("&Save text", this);
    btnSave->setObjectName("BtnSave");
    auto* btnOK = new QPushButton("&OK, close", this);
    btnOK->setObjectName("BtnOK");
    // OK is the default button, so Return closes the window.
    btnOK->setDefault(true);
    connect(btnPrint, &QPushButton::clicked, this, &TFormHelp::PrintText);
    connect(btnSave, &QPushButton::clicked, this, &TFormHelp::SaveText);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(richEdit_);
    layout->addLayout(buttons);
}

QString TFormHelp::Text() const
{
    return richEdit_->toPlainText();
}

void TFormHelp::PrintText()
{
    // Through the list printer: the window's caption heads every page, the date and page
    // number are in the footer, and copies, progress and Stop work as in every printout.
    const std::string caption = windowTitle().toStdString();
    // The window title serves both as the caption printed on each page and as the print job's
    // name. The settings of mail printing are used.
    PrintRichText(dialogs_, *richEdit_, MailPrintRegistryKey, caption, caption, {}, false, this);
}

void TFormHelp::SaveText()
{
    const std::optional<std::string> path =
        dialogs_.SaveFileName("Save text", QDir::currentPath().toStdString() + "/", "Text (*.txt);;All (*)");
    if (!path)
        return;
    QString text = Text();
    // Each line feed becomes CR LF, so "a\nb" is saved as "a\r\nb".
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    try {
        // The text is written as UTF-8. A failure raised as Exception is reported in an error box,
        // and the window stays open.
        ReplaceFileAtomically(*path, text.toStdString());
    } catch (const Exception& error) {
        dialogs_.MessageDlg(error.Message(), mtError, mbOK);
    }
}
