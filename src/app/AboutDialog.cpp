/*
 * Builds the about dialog: the application name in a larger bold font, the version, a fixed
 * comment line and a two-column list of version entries that stays hidden until the toggle button
 * shows it. VersionEntries turns a version string into those rows, and the same comment text feeds
 * both the label and the list's "Comments" row. OK accepts the dialog.
 */
#include "app/AboutDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const char* const Comments = "eMail client for POP3 and SMTP with a local Postoffice";
}

std::vector<std::pair<std::string, std::string>> VersionEntries(const std::string& version)
{
    // An empty version or one starting with '0' counts as pre-release: "0.9" gives "Beta-Issue",
    // while "1.2" and "10.0" give "Final".
    const bool beta = version.empty() || version[0] == '0';
    return {
        {"CompanyName", "Tarnwel"},
        {"FileDescription", "Brisko eMail client"},
        {"FileVersion", version},
        {"InternalName", "brisko"},
        {"OriginalFilename", "brisko"},
        {"ProductName", "Brisko"},
        {"ProductVersion", version},
        {"Comments", Comments},
        {"Pre-Release", beta ? "Beta-Issue" : "Final"},
    };
}

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutBox");
    setWindowTitle("Program Info");
    auto* title = new QLabel(QApplication::applicationName(), this);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 4);
    font.setBold(true);
    title->setFont(font);
    auto* version = new QLabel(QString("Version: ") + BRISKO_VERSION, this);
    version->setObjectName("LabelVersion");
    auto* comments = new QLabel(Comments, this);

    auto* list = new QTreeWidget(this);
    list->setObjectName("ListFileInfo");
    list->setColumnCount(2);
    list->setHeaderLabels({"Ressources", "Value"});
    list->setRootIsDecorated(false);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (const auto& entry : VersionEntries(BRISKO_VERSION))
        list->addTopLevelItem(new QTreeWidgetItem(
            QStringList{QString::fromStdString(entry.first), QString::fromStdString(entry.second)}));
    // The list starts hidden, and the toggle button below flips its visibility.
    list->hide();

    auto* info = new QPushButton("&File info on / off", this);
    info->setObjectName("BtnFileInfo");
    connect(info, &QPushButton::clicked, this, [this, list] {
        list->setVisible(!list->isVisible());
        // Resizes the dialog to its contents, so it grows when the list appears and shrinks back
        // when the list is hidden again.
        adjustSize();
    });
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("BtnOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(comments);
    layout->addWidget(list);
    layout->addWidget(info);
    layout->addWidget(ok);
    // This starting size suits the hidden list; adjustSize replaces it once the list is toggled.
    resize(420, 200);
}
