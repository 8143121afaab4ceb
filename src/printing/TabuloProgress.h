// The progress window of printing and exporting: the title, a status text, the page (or row)
// reached, and a Stop button that cancels the running job.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

class QLabel;
class QProgressBar;

class TTabuloProgress : public QDialog {
public:
    // `steps` is the bar's length; without `showCancel` there is no Stop button.
    TTabuloProgress(const std::string& title, bool showCancel, int steps, QWidget* parent = nullptr);

    void SetStatus(const std::string& text);
    // "3 of 12" (with " x 2 Copies" when there are more copies) and the bar's position.
    void SetPage(int page, int pageCount, int copies, int step);
    // "Row 7" for an export.
    void SetRow(int row, int step);

    std::function<void()> OnStop;

private:
    QLabel* status_;
    QLabel* position_;
    QProgressBar* bar_;
};
