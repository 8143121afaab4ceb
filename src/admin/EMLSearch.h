// "Search for eMail": finds message files of the eMails tree by their content, lists the
// hits, opens one in the display view or hands the selected ones to the receive list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "admin/EMLSearchRules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;
class TEMLSearchRun;

class TFormSearchEML : public QDialog {
public:
    TFormSearchEML(TEMLSearchRules& rules, TDialogs& dialogs, QWidget* parent = nullptr);
    ~TFormSearchEML() override;

    // The row texts of the list, in list order.
    std::vector<std::string> Rows() const;
    bool Searching() const { return searching_; }
    // Files tested by the running or last search.
    unsigned long long FilesSearched() const { return filesSearched_; }

    void BtnStartClick();
    void BtnStopClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void CreateControls();
    void AddRows(const QStringList& rows);
    void SearchEnded();
    void ShowCount(const char* prefix);
    void UpdateEnabling();
    std::vector<std::string> SelectedRows() const;
    void RowDoubleClicked();
    void BtnApplyClick();

    TEMLSearchRules& rules_;
    TDialogs& dialogs_;
    QLineEdit* editContent_ = nullptr;
    QCheckBox* cs_ = nullptr;
    QCheckBox* decoded_ = nullptr;
    QPushButton* btnStart_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QPushButton* btnSelAll_ = nullptr;
    QPushButton* btnApply_ = nullptr;
    QLabel* counter_ = nullptr;
    QWidget* infoPanel_ = nullptr;
    QTreeWidget* list_ = nullptr;
    std::unique_ptr<TEMLSearchRun> run_;
    bool searching_ = false;
    unsigned long long filesSearched_ = 0;
};
