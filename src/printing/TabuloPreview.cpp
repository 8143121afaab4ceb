// The list printer's preview window.
#include "printing/TabuloPreview.h"

#include <QAction>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "printing/KSettings.h"
#include "printing/Tabulo.h"

TTabuloPageView::TTabuloPageView(const TCustomTabulo& tabulo, QWidget* parent) : QWidget(parent), tabulo_(tabulo)
{
    setObjectName("PageView");
    // The starting zoom comes from the settings, and setting it also sizes the widget.
    SetZoom(tabulo.Settings().ZoomPercent);
}

// At 100 percent, one page inch spans logicalDpiX screen pixels.
double TTabuloPageView::Scale() const { return logicalDpiX() / PageUnitsPerInch * zoom_ / 100.0; }

void TTabuloPageView::SetZoom(int percent)
{
    // The widget is fixed at the scaled page plus 20 pixels on each side, matching the page's
    // origin at (20, 20) in paintEvent.
    zoom_ = std::clamp(percent, 10, 400);
    const QSizeF page = tabulo_.PageSizeUnits() * Scale();
    setFixedSize(static_cast<int>(page.width()) + 40, static_cast<int>(page.height()) + 40);
    update();
}

void TTabuloPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TTabuloSettings& settings = tabulo_.Settings();
    if (settings.GradientBackground) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0x60, 0x70, 0x90));
        gradient.setColorAt(1, QColor(0xc0, 0xc8, 0xd8));
        painter.fillRect(rect(), gradient);
    } else {
        painter.fillRect(rect(), palette().window());
    }
    const double scale = Scale();
    const QRectF page(20, 20, tabulo_.PageSizeUnits().width() * scale, tabulo_.PageSizeUnits().height() * scale);
    // The shadow is the page rectangle shifted 5 pixels right and down.
    painter.fillRect(page.translated(5, 5), QColor(0, 0, 0, 90));
    painter.fillRect(page, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(page.topLeft());
    // From here on, coordinates are page units, so PrintableRect and the stored page items can be
    // drawn unchanged.
    painter.scale(scale, scale);
    if (settings.ShowMargins) {
        // A pen width of 0 is Qt's cosmetic pen, one pixel wide at any zoom.
        painter.setPen(QPen(QColor(0x90, 0xb0, 0xe0), 0, Qt::DotLine));
        painter.drawRect(tabulo_.PrintableRect());
    }
    // With no pages, or a page number out of range, only the blank paper and margins are drawn.
    if (page_ >= 1 && page_ <= tabulo_.PageCount())
        tabulo_.RenderPage(painter, page_);
}

TTabuloPreview::TTabuloPreview(TCustomTabulo& tabulo, QWidget* parent) : QDialog(parent), tabulo_(tabulo)
{
    setObjectName("TabuloPreview");
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    // Each command is a named QAction on the tool bar. UpdateTexts finds the page actions by these
    // object names, so they must stay as they are.
    const auto add = [this, bar](const char* name, const char* caption, const char* hint, auto command) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        connect(action, &QAction::triggered, this, command);
        bar->addAction(action);
        return action;
    };
    add("ActPrevPage", "Previous page", "Go to previous page", [this] { ShowPage(page_ - 1); });
    add("ActNextPage", "Next page", "Go to next page", [this] { ShowPage(page_ + 1); });
    zoom_ = new QSpinBox(this);
    zoom_->setObjectName("Zoomstep");
    zoom_->setToolTip("Change Zoom up/down by 25%");
    zoom_->setRange(10, 400);
    zoom_->setSingleStep(25);
    zoom_->setPrefix("Zoom: ");
    zoom_->setValue(tabulo.Settings().ZoomPercent);
    bar->addWidget(zoom_);
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName("LabelPage");
    pageLabel_->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(pageLabel_);
    add("ActReprepare", "Reprepare &preview", "Reprepare &preview", [this] { Reprepare(); });
    add("ActSettings", "Setting dialog...", "Open submenu for settings", [this] { SettingsDialog(); });
    add("ActPrint", "Print", "Open print dialog", [this] {
        // The shown page becomes CurrentPage, so the print dialog's "current page" choice prints
        // this page.
        tabulo_.CurrentPage = page_;
        tabulo_.Print(this);
    });
    auto* output = new QMenu(this);
    output->setObjectName("MenuOutput");
    QAction* toPrinter = output->addAction(".. to &Printer");
    toPrinter->setObjectName("ActToPrinter");
    connect(toPrinter, &QAction::triggered, this, [this] {
        tabulo_.CurrentPage = page_;
        tabulo_.Print(this);
    });
    toSheet_ = output->addAction(".. to &Excel");
    toSheet_->setObjectName("ActToExcel");
    toSheet_->setToolTip("Export to Excel");
    connect(toSheet_, &QAction::triggered, this, [this] {
        if (ExportToSheet)
            ExportToSheet();
    });
    auto* outputButton = new QToolButton(this);
    outputButton->setObjectName("BtnOutput");
    outputButton->setText("&Output..");
    outputButton->setMenu(output);
    outputButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(outputButton);
    add("ActReturn", "&Return", "&Return", [this] { accept(); });

    view_ = new TTabuloPageView(tabulo, this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("ScrollBox");
    scroll->setWidget(view_);
    scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(scroll, 1);
    // Spin box changes go through SetZoom, so the view follows every step.
    connect(zoom_, &QSpinBox::valueChanged, this, [this](int value) { SetZoom(value); });
    UpdateTexts();
}

void TTabuloPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The export entry's visibility follows ExportToSheet on every show. The pages are laid out
    // only on the first show.
    toSheet_->setVisible(static_cast<bool>(ExportToSheet));
    if (!prepared_) {
        prepared_ = true;
        Reprepare();
    }
}

void TTabuloPreview::Reprepare()
{
    // Invalidate forces a full layout even when the pages are already prepared. The zoom is
    // applied again because the paper size or orientation may have changed the page's size.
    tabulo_.Invalidate();
    tabulo_.Prepare();
    view_->SetZoom(zoom_->value());
    ShowPage(1);
}

void TTabuloPreview::ShowPage(int page)
{
    // Stays at page 1 even when there are no pages.
    page_ = std::clamp(page, 1, std::max(1, tabulo_.PageCount()));
    view_->SetPage(page_);
    UpdateTexts();
}

void TTabuloPreview::SetZoom(int percent)
{
    // setValue triggers valueChanged, which calls SetZoom again. On that second call the values
    // match, so the recursion ends.
    if (zoom_->value() != percent)
        zoom_->setValue(percent);
    view_->SetZoom(percent);
}

void TTabuloPreview::UpdateTexts()
{
    const int count = tabulo_.PageCount();
    // With no pages, both the label and the title read page 0 of 0.
    pageLabel_->setText(QString("Page %1 of %2").arg(count ? page_ : 0).arg(count));
    setWindowTitle(QString::fromStdString(tabulo_.Settings().PrintTitle) +
                   QString(" - Page %1 from %2").arg(count ? page_ : 0).arg(count));
    findChild<QAction*>("ActPrevPage")->setEnabled(page_ > 1);
    findChild<QAction*>("ActNextPage")->setEnabled(page_ < count);
}

void TTabuloPreview::SettingsDialog()
{
    TKSettings dialog(tabulo_, this);
    // Apply lays the pages out again, and so does closing the dialog, whatever its result.
    dialog.OnApply = [this] { Reprepare(); };
    dialog.exec();
    Reprepare();
}
