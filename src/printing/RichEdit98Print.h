// Rich-text printing: a text edit's document laid out formatted on the list printer's pages,
// with its header and footer lines, cut between text lines.
#pragma once

#include <memory>

#include "printing/Tabulo.h"

class QTextEdit;

class TRichEdit98Print : public TCustomTabulo {
public:
    explicit TRichEdit98Print(TDialogs& dialogs);
    ~TRichEdit98Print() override;

    // The control whose document is printed; none: printing says "No RichEdit assigned to
    // Tabulor!". The document is copied when the pages are laid out.
    void SetRichEdit(const QTextEdit* richEdit);
    const QTextEdit* RichEdit() const { return richEdit_; }
    // Lays the pages out again from the control's current document.
    void Reload();

protected:
    // Raises ETabuloError("No RichEdit assigned to Tabulor!") without a control.
    void CheckSource() const override;
    bool LayoutBodyStep(int budgetMs) override;

private:
    const QTextEdit* richEdit_ = nullptr;
    std::unique_ptr<QTextDocument> copy_;
};
