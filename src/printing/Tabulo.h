// The list printer: lays text lines with "|"-separated cells out in columns on pages with a
// header and a footer line, keeps each page as a list of drawing items that the preview and
// the printer both replay, prints with its own copies and collation, and writes the lines
// to a text file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "printing/TabuloLayout.h"
#include "printing/TabuloSettings.h"

class QPainter;
class QPrinter;
class QTextDocument;
class QWidget;
class TDialogs;

// Failures of the list printer; the texts are the ones the user sees.
class ETabuloError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "ETabuloError"; }
};

// Positions on a page are in page units: tenths of a point (720 to the inch), so the same
// items replay on a screen and on a printer of any resolution.
constexpr double PageUnitsPerInch = 720;
constexpr double PageUnitsPerPoint = 10;

// One drawing item of a page.
struct TPageItem {
    enum TKind { ikText, ikRect, ikLine, ikDocument };
    TKind Kind = ikText;
    QRectF Rect;             // text box, rectangle, line from top-left to bottom-right, document slice
    QString Text;            // ikText
    int Font = 0;            // ikText: 0 body, 1 header, 2 footer, 3 column titles
    int Align = 0;           // ikText: Qt alignment flags
    double PenWidth = 1;     // ikRect, ikLine
    double DocumentTop = 0;  // ikDocument: the document's y at the slice's top
};

struct TTabPage {
    std::vector<TPageItem> Items;
};

// What the print dialog chose.
struct TPrintChoice {
    bool Accepted = false;
    bool ToTextFile = false;  // the dialog's "print to text file" box
    int FromPage = 0;         // 0 and 0: all pages
    int ToPage = 0;
};

class TCustomTabulo {
public:
    explicit TCustomTabulo(TDialogs& dialogs);
    virtual ~TCustomTabulo();
    TCustomTabulo(const TCustomTabulo&) = delete;
    TCustomTabulo& operator=(const TCustomTabulo&) = delete;

    // The body lines; cells separated by "|".
    const TStringList& Lines() const { return lines_; }
    void AddLine(const std::string& line);
    void SetLines(const TStringList& lines);
    // Raises "Can't clear contents while printing" while printing.
    void Clear();

    TTabuloSettings& Settings() { return settings_; }
    const TTabuloSettings& Settings() const { return settings_; }
    // The settings that cannot change while a print runs raise the texts of their kind.
    void SetMarginTop(double value);
    void SetMarginBottom(double value);
    void SetMarginLeft(double value);
    void SetMarginRight(double value);
    void SetPrintToFile(bool value);
    void SetWSFileName(const std::string& value);

    // The column captions printed above the body of every page, "|"-separated; none when empty.
    QString ColumnTitles;
    QFont TitleFont = QFont("Arial", 9, QFont::Bold);
    // The paper; orientation and margins come from the settings.
    QPageSize PaperSize = QPageSize(QPageSize::A4);

    // The registry settings below `RegistryKey`, used when `UseRegistry` is on.
    bool UseRegistry = false;
    std::string RegistryKey = TabuloRegistryKey;
    // Whether the grid export (and so its settings page and values) is offered.
    bool ExportAvailable = false;
    void LoadSettings();
    void SaveSettings() const;

    // Raised when a page begins and when a line begins, with the page number.
    std::function<void(int page)> OnNewPage;
    std::function<void(int line)> OnNewLine;
    // The page the preview shows, for the dialog's "current page".
    int CurrentPage = 1;
    // The print dialog; the Qt one unless a caller (a test, a script) puts its own.
    std::function<TPrintChoice(QPrinter& printer, int pageCount, QWidget* parent)> ExecPrintDialog;
    // Events pumped while pages are laid out and printed, so the window stays responsive.
    std::function<void()> PumpEvents;

    // Lays every page out, in steps of about 20 ms with events pumped between them.
    void Prepare();
    // One step: lays lines out for about `budgetMs` milliseconds; whether all pages are done.
    bool PrepareStep(int budgetMs);
    bool Prepared() const { return prepared_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Raises "PageNumber must be between 1 and %d" for a page outside the document.
    const TTabPage& Page(int number) const;

    // Page geometry in page units.
    QSizeF PageSizeUnits() const;
    QRectF PrintableRect() const;

    // Replays page `number` with the painter set up for page units.
    void RenderPage(QPainter& painter, int number) const;

    // The print command: "No kontent for printing" without pages, else the print dialog and
    // the chosen output. Failures are shown; "Printing cancelled" after Stop.
    void Print(QWidget* parent = nullptr);
    // Prints pages `from` to `to` (1-based, 0 and 0 for all) on a printer already set up, with
    // the copies and collation of the settings. False when Stop ended it.
    bool PrintPages(QPrinter& printer, int from = 0, int to = 0, QWidget* parent = nullptr);
    bool Printing() const { return printing_; }
    // The lines laid out as text, cells separated by a tab.
    std::string TextFileContent();
    // The "print to file" output: asks for the name and writes the text.
    void PrintToTextFile(const std::string& programFolder);

    TDialogs& Dialogs() const { return dialogs_; }
    // The pages must be laid out again (after a change of the settings).
    void Invalidate();

    // Cancels a running print (the progress window's Stop).
    void Cancel() { cancelled_ = true; }

protected:
    // Raises when the printer has nothing it could print from (no control, no grid).
    virtual void CheckSource() const {}
    // Lays the body out from the lines; rich-text printing lays its document out instead.
    virtual bool LayoutBodyStep(int budgetMs);
    // A new page with header, footer and frame; the body's y back at the top.
    void StartPage();
    TTabPage& LastPage() { return pages_.back(); }
    double& BodyY() { return y_; }
    const QTextDocument* Document() const { return document_; }
    void SetDocument(const QTextDocument* document) { document_ = document; }
    TLayoutValues Values(int line) const;
    // Stop of a running job: asked, and cleared when a job starts.
    bool CancelRequested() const { return cancelled_; }
    void ResetCancel() { cancelled_ = false; }
    TDialogs& dialogs_;

private:
    // One line of cells laid out at y; returns its height. `page` takes its items.
    double LayoutCells(TTabPage& page, double y, const std::vector<QString>& cells,
                       const std::vector<TTabColumn>& columns, const QFont& font, int fontIndex, bool grid,
                       bool wrap, const TLayoutValues& values, std::vector<QString>* overflow,
                       bool carried = false) const;
    void LayoutHeaderFooter(TTabPage& page, bool header);
    std::vector<TTabColumn> BodyColumns() const;
    double LineHeight(const QFont& font) const;

    TStringList lines_;
    TTabuloSettings settings_;
    std::vector<TTabPage> pages_;
    bool prepared_ = false;
    bool printing_ = false;
    bool cancelled_ = false;
    std::size_t nextLine_ = 0;
    std::vector<QString> carried_;  // the wrapped rest of the current line's cells
    double y_ = 0;
    const QTextDocument* document_ = nullptr;
};

// A font of the list printer as drawn in page units.
QFont PageFont(const QFont& font);
