// The "Add to address book" dialog of the display view.
#pragma once

#include <QDialog>

#include "addressbook/AdAdRules.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TFormAdAdr : public QDialog {
public:
    // `body` is the displayed message's body text, for the text format to preselect.
    TFormAdAdr(TAdAdrRules& rules, const std::string& body, QWidget* parent = nullptr);

    void BtnFromClick();
    void BtnToClick();
    void BtnBlockClick();
    void BtnCancelClick();

private:
    TAdAdrRules& rules_;
    QLineEdit* remarks_;
    QComboBox* type_;
    QComboBox* format_;
};
