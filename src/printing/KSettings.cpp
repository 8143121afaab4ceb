// The list printer's settings dialog.
#include "printing/KSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "printing/Tabulo.h"
#include "session/Dialogs.h"

namespace {

QString FontText(const QFont& font)
{
    // For example "Arial, 9 pt, bold", or "Arial, 9 pt" for a regular weight. This text is the
    // caption of the font buttons.
    return QString("%1, %2 pt%3").arg(font.family()).arg(font.pointSize()).arg(font.bold() ? ", bold" : "");
}

template <typename T>
T* Named(T* widget, const char* name)
{
    // Returns the same widget, so creating, naming and storing a widget fit into one expression.
    widget->setObjectName(name);
    return widget;
}

}  // namespace

TKSettings::TKSettings(TCustomTabulo& tabulo, QWidget* parent)
    : QDialog(parent), tabulo_(tabulo), values_(tabulo.Settings())
{
    setObjectName("TKSettings");
    setWindowTitle("Program settings");
    auto* layout = new QVBoxLayout(this);
    auto* pages = Named(new QTabWidget(this), "PageControl");
    pages->addTab(CreatePageLayout(), "&Page Layout");
    pages->addTab(CreateHeaderFooter(), "&Header + Footer");
    // Without this page, fileName_, toSheet_ and toText_ stay null. ShowValues and Apply test
    // fileName_ before touching any of them.
    if (tabulo.ExportAvailable)
        pages->addTab(CreateExport(), "&Export Settings");
    layout->addWidget(pages);
    auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");
    QPushButton* apply = Named(buttons->addButton("&Apply", QDialogButtonBox::ApplyRole), "BtnApply");
    // Apply applies without closing the dialog. OK applies through done.
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Must come after all pages are built, because it writes into every widget the pages created.
    ShowValues();
}

QWidget* TKSettings::CreatePageLayout()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    auto* body = new QGroupBox("Body", page);
    auto* bodyForm = new QFormLayout(body);
    bodyFont_ = Named(new QPushButton(body), "BtnBodyFont");
    // The chosen font goes straight into values_.BodyFont, so Apply has no widget to read it from.
    connect(bodyFont_, &QPushButton::clicked, this, [this] { ChooseFont(values_.BodyFont, bodyFont_); });
    bodyForm->addRow("&Font:", bodyFont_);
    zoom_ = Named(new QSpinBox(body), "SpinZoom");
    // QSpinBox keeps values in range, so a stored zoom outside 20–120 shows as the nearest end.
    zoom_->setRange(20, 120);
    zoom_->setSingleStep(5);
    zoom_->setSuffix(" %");
    bodyForm->addRow("&Zoom:", zoom_);
    grid->addWidget(body, 0, 0);

    auto* style = new QGroupBox("Print style", page);
    auto* styleLayout = new QVBoxLayout(style);
    wysiwyg_ = Named(new QCheckBox("WYSIWYG", style), "CBWYSIWYG");
    wordWrap_ = Named(new QCheckBox("Word wrap", style), "CBWordWrap");
    grid_ = Named(new QCheckBox("Grid lines", style), "CBTableGrid");
    fit_ = Named(new QCheckBox("Fit to width", style), "CBFitToPage");
    for (QCheckBox* box : {wysiwyg_, wordWrap_, grid_, fit_})
        styleLayout->addWidget(box);
    grid->addWidget(style, 0, 1);

    auto* margins = new QGroupBox("Margins", page);
    auto* marginForm = new QFormLayout(margins);
    // The margin order top, bottom, left, right is the index order of margins_ that ShowValues and
    // Apply use.
    const char* names[4] = {"EditMarginTop", "EditMarginBottom", "EditMarginLeft", "EditMarginRight"};
    const char* labels[4] = {"Top:", "Bottom:", "Left:", "Right:"};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = Named(new QDoubleSpinBox(margins), names[i]);
        margins_[i]->setRange(0, 500);
        margins_[i]->setDecimals(2);
        marginForm->addRow(labels[i], margins_[i]);
    }
    // Both radio buttons share the margins group as parent, so checking one unchecks the other.
    // Portrait and Landscape pair up the same way in their group.
    millimetres_ = Named(new QRadioButton("Millimetres", margins), "RBMillimetres");
    inches_ = Named(new QRadioButton("Inches", margins), "RBInches");
    auto* units = new QHBoxLayout;
    units->addWidget(millimetres_);
    units->addWidget(inches_);
    marginForm->addRow(units);
    grid->addWidget(margins, 1, 0);

    auto* orientation = new QGroupBox("Orientation", page);
    auto* orientationLayout = new QVBoxLayout(orientation);
    portrait_ = Named(new QRadioButton("Portrait", orientation), "RBPortrait");
    landscape_ = Named(new QRadioButton("Landscape", orientation), "RBLandscape");
    orientationLayout->addWidget(portrait_);
    orientationLayout->addWidget(landscape_);
    auto* frames = new QGroupBox("Page frames", page);
    auto* frameLayout = new QVBoxLayout(frames);
    // Left, top, right, bottom must match the order of the pbLeft… bit arrays in ShowValues and
    // Apply.
    const char* frameNames[4] = {"CBFrameLeft", "CBFrameTop", "CBFrameRight", "CBFrameBottom"};
    const char* frameLabels[4] = {"Left", "Top", "Right", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        frames_[i] = Named(new QCheckBox(frameLabels[i], frames), frameNames[i]);
        frameLayout->addWidget(frames_[i]);
    }
    auto* right = new QVBoxLayout;
    right->addWidget(orientation);
    right->addWidget(frames);
    grid->addLayout(right, 1, 1);
    return page;
}

QWidget* TKSettings::CreateHeaderFooter()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // text and font are taken by reference, so the lambda fills the member pointers that the
    // connects below need. Those connects therefore come after both calls.
    const auto section = [page, layout](const char* title, QLineEdit*& text, QPushButton*& font,
                                              QComboBox* (&items)[3], bool header) {
        auto* box = new QGroupBox(title, page);
        auto* form = new QFormLayout(box);
        text = Named(new QLineEdit(box), header ? "EditHeader" : "EditFooter");
        form->addRow(header ? "Header text:" : "Footer text:", text);
        font = Named(new QPushButton(box), header ? "BtnHeaderFont" : "BtnFooterFont");
        form->addRow("Font:", font);
        auto* row = new QHBoxLayout;
        // Indexed by the bool `header`: row 0 holds the footer names, row 1 the header names.
        const char* names[2][3] = {{"CBFooterLeft", "CBFooterCenter", "CBFooterRight"},
                                   {"CBHeaderLeft", "CBHeaderCenter", "CBHeaderRight"}};
        for (int i = 0; i < 3; ++i) {
            items[i] = Named(new QComboBox(box), names[header][i]);
            // Indices 0–3 are Empty, Date, Page Nr. and Time. Only the centre box gets a fifth
            // entry, index 4, for the section's own text.
            items[i]->addItems({"Empty", "Date", "Page Nr.", "Time"});
            if (i == 1)
                items[i]->addItem(header ? "Title text" : "Footer text");
            row->addWidget(items[i]);
        }
        form->addRow("Left / Centre / Right:", row);
        layout->addWidget(box);
    };
    section("Header", headerText_, headerFont_, headerItems_, true);
    section("Footer", footerText_, footerFont_, footerItems_, false);
    connect(headerFont_, &QPushButton::clicked, this, [this] { ChooseFont(values_.HeaderFont, headerFont_); });
    connect(footerFont_, &QPushButton::clicked, this, [this] { ChooseFont(values_.FooterFont, footerFont_); });
    layout->addStretch();
    return page;
}

QWidget* TKSettings::CreateExport()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    fileName_ = Named(new QLineEdit(page), "EditWSFileName");
    form->addRow("Export file name:", fileName_);
    toSheet_ = Named(new QRadioButton("Export to Worksheet", page), "RBToWorksheet");
    toText_ = Named(new QRadioButton("Export to Textfile", page), "RBToTextfile");
    form->addRow(toSheet_);
    form->addRow(toText_);
    return page;
}

void TKSettings::ShowValues()
{
    bodyFont_->setText(FontText(values_.BodyFont));
    zoom_->setValue(values_.ZoomPercent);
    wysiwyg_->setChecked(values_.PrintWYSIWYG);
    wordWrap_->setChecked(values_.WordWrap);
    grid_->setChecked(values_.TableGrid);
    fit_->setChecked(values_.FitPrintToPage);
    const double margins[4] = {values_.MarginTop, values_.MarginBottom, values_.MarginLeft, values_.MarginRight};
    for (int i = 0; i < 4; ++i)
        margins_[i]->setValue(margins[i]);
    (values_.Inches ? inches_ : millimetres_)->setChecked(true);
    (values_.Portrait ? portrait_ : landscape_)->setChecked(true);
    const unsigned bits[4] = {pbLeft, pbTop, pbRight, pbBottom};
    for (int i = 0; i < 4; ++i)
        frames_[i]->setChecked(values_.PageBorders & bits[i]);
    headerText_->setText(QString::fromStdString(values_.HeaderText));
    footerText_->setText(QString::fromStdString(values_.FooterText));
    headerFont_->setText(FontText(values_.HeaderFont));
    footerFont_->setText(FontText(values_.FooterFont));
    const int header[3] = {values_.HLeft, values_.HCenter, values_.HRight};
    const int footer[3] = {values_.FLeft, values_.FCenter, values_.FRight};
    for (int i = 0; i < 3; ++i) {
        // Stored indices are clamped to the box's entries: HLeft 4 on a side box with 4 entries
        // shows 3 (Time), and a negative value shows 0.
        headerItems_[i]->setCurrentIndex(std::clamp(header[i], 0, headerItems_[i]->count() - 1));
        footerItems_[i]->setCurrentIndex(std::clamp(footer[i], 0, footerItems_[i]->count() - 1));
    }
    // Only set when the export page exists.
    if (fileName_) {
        fileName_->setText(QString::fromStdString(values_.WSFileName));
        (values_.PrintToFile ? toText_ : toSheet_)->setChecked(true);
    }
}

void TKSettings::ChooseFont(QFont& font, QPushButton* button)
{
    const TFontChoice current{font.family().toStdString(), font.pointSize(), font.bold(), font.italic()};
    // An empty result leaves the font and the caption unchanged.
    const std::optional<TFontChoice> chosen = tabulo_.Dialogs().ChooseFont(current);
    if (!chosen)
        return;
    font.setFamily(QString::fromStdString(chosen->Name));
    // A size below 1 from the dialog is raised to 1.
    font.setPointSize(std::max(1, chosen->Size));
    font.setBold(chosen->Bold);
    font.setItalic(chosen->Italic);
    button->setText(FontText(font));
}

void TKSettings::Apply()
{
    values_.ZoomPercent = zoom_->value();
    values_.PrintWYSIWYG = wysiwyg_->isChecked();
    values_.WordWrap = wordWrap_->isChecked();
    values_.TableGrid = grid_->isChecked();
    values_.FitPrintToPage = fit_->isChecked();
    values_.Inches = inches_->isChecked();
    values_.Portrait = portrait_->isChecked();
    const unsigned bits[4] = {pbLeft, pbTop, pbRight, pbBottom};
    // Rebuilt from zero, so an unchecked frame clears its bit.
    values_.PageBorders = 0;
    for (int i = 0; i < 4; ++i)
        if (frames_[i]->isChecked())
            values_.PageBorders |= bits[i];
    values_.HeaderText = headerText_->text().toStdString();
    values_.FooterText = footerText_->text().toStdString();
    int* header[3] = {&values_.HLeft, &values_.HCenter, &values_.HRight};
    int* footer[3] = {&values_.FLeft, &values_.FCenter, &values_.FRight};
    for (int i = 0; i < 3; ++i) {
        *header[i] = headerItems_[i]->currentIndex();
        *footer[i] = footerItems_[i]->currentIndex();
    }
    if (fileName_) {
        // The setters run first. values_ takes the same values, so the whole-settings assignment
        // below keeps what the setters stored instead of restoring older values.
        tabulo_.SetWSFileName(fileName_->text().toStdString());
        tabulo_.SetPrintToFile(toText_->isChecked());
        values_.WSFileName = fileName_->text().toStdString();
        values_.PrintToFile = toText_->isChecked();
    }
    tabulo_.SetMarginTop(margins_[0]->value());
    tabulo_.SetMarginBottom(margins_[1]->value());
    tabulo_.SetMarginLeft(margins_[2]->value());
    tabulo_.SetMarginRight(margins_[3]->value());
    values_.MarginTop = margins_[0]->value();
    values_.MarginBottom = margins_[1]->value();
    values_.MarginLeft = margins_[2]->value();
    values_.MarginRight = margins_[3]->value();
    // Replaces every setting of the printer with the dialog's copy. Invalidate and OnApply then
    // act on the new values.
    tabulo_.Settings() = values_;
    tabulo_.Invalidate();
    if (OnApply)
        OnApply();
}

void TKSettings::done(int result)
{
    // Only OK applies. Cancel closes without applying, though earlier Apply clicks remain in
    // effect. Saving is asked only when the printer uses the registry.
    if (result == QDialog::Accepted) {
        Apply();
        if (tabulo_.UseRegistry && tabulo_.Dialogs().MessageDlg("Save changes?", mtConfirmation, mbYesNo) == mrYes)
            tabulo_.SaveSettings();
    }
    QDialog::done(result);
}
