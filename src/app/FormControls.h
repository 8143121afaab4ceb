// Controls the settings forms create again and again: each gets its name as objectName, so
// tests find it, and buttons never take the Return key from the form's default button.
#pragma once

#include <string>

#include <QString>

class QCheckBox;
class QPushButton;
class QWidget;

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption);
QPushButton* NewButton(QWidget* parent, const char* name, const char* caption);

// Texts between the settings records (UTF-8) and the controls.
inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }
