/*
 * Makes named check boxes and buttons owned by the given parent; the buttons are never
 * auto-default, so Return keeps reaching the form's default button.
 */
#include "app/FormControls.h"

#include <QCheckBox>
#include <QPushButton>

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}
