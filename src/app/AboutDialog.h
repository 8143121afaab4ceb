// The about dialog ("Program I&nfo"): title, version and comments of the program, and on
// demand the list of its version entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QDialog>

// The program's version entries as the about dialog lists them, ending with "Pre-Release":
// "Beta-Issue" for a version below 1, else "Final".
std::vector<std::pair<std::string, std::string>> VersionEntries(const std::string& version);

class TAboutDialog : public QDialog {
public:
    explicit TAboutDialog(QWidget* parent = nullptr);
};
