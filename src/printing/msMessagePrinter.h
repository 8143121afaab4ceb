// The message printer: prints one message as plain text, a bold header block with sender,
// recipients, date, subject and copy recipients, then the word-wrapped body, with a footer
// of a title and the page number; a small status window offers to cancel. Its texts are
// German.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "mime/msExceptions.h"
#include "mime/msMailAddress.h"

class QLabel;
class QPrinter;
class TmsMessage;

class ENoMailMessage : public Exception {
public:
    ENoMailMessage() : Exception("Kein eMail zum drucken Benannt") {}
    const char* ClassName() const override { return "ENoMailMessage"; }
};

// The status window "Drucke..." with its "Abbruch" button.
class TmsMessagePrinterStatus : public QDialog {
public:
    explicit TmsMessagePrinterStatus(QWidget* parent = nullptr);
    void SetStatus(const QString& text);
    bool Cancelled() const { return cancelled_; }
    void Cancel() { cancelled_ = true; }

private:
    QLabel* status_;
    bool cancelled_ = false;
};

class TmsMessagePrinter {
public:
    const TmsMessage* MailMessage = nullptr;
    bool PrintDialog = true;
    bool StatusWindow = true;
    // Its name is the footer's title.
    TmsMailAddress Username;
    std::string FontName = "Arial";
    int FontSize = 10;
    bool PrintBcc = false;

    std::function<void(TmsMessagePrinter& sender)> OnStart;
    std::function<void(TmsMessagePrinter& sender)> OnEnd;
    std::function<void(TmsMessagePrinter& sender)> OnCancel;
    std::function<void(TmsMessagePrinter& sender, int page, int pages)> OnProgress;
    // The print dialog; the Qt one unless a caller puts its own. False: cancelled.
    std::function<bool(QPrinter& printer, QWidget* parent)> ExecPrintDialog;
    // Called after every printed line, so the window stays responsive and Abbruch works.
    std::function<void()> PumpEvents;

    TmsMessagePrinter();

    // Prints MailMessage on a printer of the system, after the print dialog when PrintDialog
    // is set. Raises ENoMailMessage without a message.
    void Print(QWidget* parent = nullptr);
    // The same on a printer already chosen (the dialog is still shown with PrintDialog).
    void Print(QPrinter& printer, QWidget* parent = nullptr);
    // Sets the status window's cancel flag, as its button does.
    void Cancel();
    // The status window while a print runs, else null.
    TmsMessagePrinterStatus* Status() const { return status_; }

private:
    TmsMessagePrinterStatus* status_ = nullptr;
};

// The date text of the printout: the "Date" header as "dddd d mmmm yyyy hh:nn", or
// "Geöffnet: " and the time of printing when the header gives no date.
std::string MessagePrinterDateText(const TmsMessage& message);
