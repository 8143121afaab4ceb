// A view of the display area that shows only its caption until the real view takes its
// place. It clears the first-show flag when shown, as the receive, display and outgoing
// views do.
#pragma once

#include <QWidget>

#include "session/AppState.h"

class TPlaceholderView : public QWidget {
public:
    TPlaceholderView(TAppState& state, int mode, const char* caption, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAppState& state_;
    int mode_;
};
