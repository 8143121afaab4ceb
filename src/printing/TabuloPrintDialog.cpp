// The print dialog with the text-file box on its own options page.
#include "printing/TabuloPrintDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

// A cancelled dialog returns a choice with Accepted false and every other field at its default.
TPrintChoice ExecQtPrintDialog(QPrinter& printer, int pageCount, int currentPage, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName("PrintDialog");
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintCollateCopies);
    // The minimum and maximum stay at 1 or above, so the range is valid even with zero pages.
    dialog.setMinMax(1, std::max(1, pageCount));
    auto* page = new QWidget;
    page->setWindowTitle("Text file");
    auto* toText = new QCheckBox("Print to &text file", page);
    toText->setObjectName("CBPrintToTextFile");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(toText);
    layout->addStretch();
    dialog.setOptionTabs({page});
    TPrintChoice choice;
    if (dialog.exec() != QDialog::Accepted)
        return choice;
    choice.Accepted = true;
    choice.ToTextFile = toText->isChecked();
    // "All pages" and other ranges keep the choice's default bounds. A current-page choice is
    // clamped into the pages that exist.
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        choice.FromPage = dialog.fromPage();
        choice.ToPage = dialog.toPage();
    } else if (dialog.printRange() == QAbstractPrintDialog::CurrentPage) {
        choice.FromPage = choice.ToPage = std::clamp(currentPage, 1, std::max(1, pageCount));
    }
    return choice;
}
