// The preview window of the list printer: one page at a time at a zoom, with the tool bar
// to turn pages, zoom, lay the pages out again, change the settings, print or export.
#pragma once

#include <functional>

#include <QDialog>
#include <QWidget>

class QLabel;
class QSpinBox;
class TCustomTabulo;

// The page on display, drawn at the zoom with its shadow, background and margin lines.
class TTabuloPageView : public QWidget {
public:
    TTabuloPageView(const TCustomTabulo& tabulo, QWidget* parent);
    void SetPage(int page) { page_ = page; update(); }
    void SetZoom(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Screen pixels per page unit.
    double Scale() const;

    const TCustomTabulo& tabulo_;
    int page_ = 1;
    int zoom_ = 35;
};

class TTabuloPreview : public QDialog {
public:
    TTabuloPreview(TCustomTabulo& tabulo, QWidget* parent = nullptr);

    // The spreadsheet export of ".. to &Excel"; the entry is there only when this is set.
    std::function<void()> ExportToSheet;
    // Opens the settings dialog (the "Setting dialog..." command).
    void SettingsDialog();
    // Lays every page out again and shows the first.
    void Reprepare();
    void ShowPage(int page);
    int CurrentPage() const { return page_; }
    void SetZoom(int percent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateTexts();

    TCustomTabulo& tabulo_;
    TTabuloPageView* view_;
    QLabel* pageLabel_;
    QSpinBox* zoom_;
    QAction* toSheet_ = nullptr;
    int page_ = 1;
    bool prepared_ = false;
};
