// The question when the program closes while online: end the connection, leave it up, or
// stay in the program.
#pragma once

#include <QDialog>

class TFormRasDone : public QDialog {
public:
    // The dialog ends with mrYes (terminate), mrNo (stay connected) or mrCancel.
    explicit TFormRasDone(bool terminateEnabled, QWidget* parent = nullptr);

    void reject() override;
};
