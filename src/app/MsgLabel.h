// The message line of the connection task bar: a label that reports double clicks.
#pragma once

#include <functional>

#include <QLabel>
#include <QMouseEvent>

class TMsgLabel : public QLabel {
public:
    using QLabel::QLabel;

    std::function<void()> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (OnDblClick)
            OnDblClick();
        event->accept();
    }
};
