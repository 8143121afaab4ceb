// The list printer's settings dialog "Program settings": page layout, header and footer,
// and, when the grid export is offered, the export settings.
#pragma once

#include <functional>

#include <QDialog>

#include "printing/TabuloSettings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TCustomTabulo;

class TKSettings : public QDialog {
public:
    TKSettings(TCustomTabulo& tabulo, QWidget* parent = nullptr);

    // Takes the dialog's values over into the list printer without saving them ("&Apply").
    void Apply();
    // Called after Apply, so a preview can lay its pages out again.
    std::function<void()> OnApply;

    // OK: Apply, and with the registry in use the question "Save changes?" before writing.
    void done(int result) override;

private:
    QWidget* CreatePageLayout();
    QWidget* CreateHeaderFooter();
    QWidget* CreateExport();
    void ChooseFont(QFont& font, QPushButton* button);
    void ShowValues();

    TCustomTabulo& tabulo_;
    TTabuloSettings values_;

    QPushButton* bodyFont_ = nullptr;
    QSpinBox* zoom_ = nullptr;
    QCheckBox* wysiwyg_ = nullptr;
    QCheckBox* wordWrap_ = nullptr;
    QCheckBox* grid_ = nullptr;
    QCheckBox* fit_ = nullptr;
    QDoubleSpinBox* margins_[4] = {};  // top, bottom, left, right
    QRadioButton* millimetres_ = nullptr;
    QRadioButton* inches_ = nullptr;
    QRadioButton* portrait_ = nullptr;
    QRadioButton* landscape_ = nullptr;
    QCheckBox* frames_[4] = {};  // left, top, right, bottom
    QLineEdit* headerText_ = nullptr;
    QLineEdit* footerText_ = nullptr;
    QPushButton* headerFont_ = nullptr;
    QPushButton* footerFont_ = nullptr;
    QComboBox* headerItems_[3] = {};
    QComboBox* footerItems_[3] = {};
    QLineEdit* fileName_ = nullptr;
    QRadioButton* toSheet_ = nullptr;
    QRadioButton* toText_ = nullptr;
};
