// The "Multi-Mail method" dialog: how a message with several To addresses goes out, as a
// mailing (one message per address) or as one memo to all of them.
#pragma once

#include <functional>

#include <QDialog>

#include "send/SendQueue.h"

class QPushButton;
class QRadioButton;

class TFormAsk : public QDialog {
public:
    // Without a mailing to run, its choice is offered but disabled.
    TFormAsk(bool mailingAvailable, std::function<void(int helpContext)> showHelp, QWidget* parent = nullptr);

    // What OK applied; mmNone after Cancel or before a choice.
    TMultiMailChoice Choice() const;

private:
    void ChoiceChanged();

    QRadioButton* mailing_ = nullptr;
    QRadioButton* memo_ = nullptr;
    QPushButton* btnOK_ = nullptr;
};

// Shows the dialog modally and returns the choice; mmNone unless it ended with OK.
TMultiMailChoice AskMultiMailMethod(bool mailingAvailable, std::function<void(int helpContext)> showHelp,
                                    QWidget* parent);
