/*
 * A display-area view that shows only a large bold caption, centred between two stretches, and
 * clears the shared first-show flag when shown in the receive, display or outgoing mode.
 */
#include "app/PlaceholderView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "session/MainWindowPort.h"

namespace {
// Object names indexed by view mode, so the constructor expects a mode from 0 to 4.
const char* const ViewNames[5] = {"FormReceive", "MsgViewDlg", "FormSend", "EditForm", "FormAdmin"};
}

TPlaceholderView::TPlaceholderView(TAppState& state, int mode, const char* caption, QWidget* parent)
    : QWidget(parent), state_(state), mode_(mode)
{
    setObjectName(ViewNames[mode]);
    auto* title = new QLabel(caption, this);
    title->setObjectName("ViewCaption");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}

void TPlaceholderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The edit and admin modes leave FirstShow as it is; only the three listed modes clear it.
    if (mode_ == vmReceive || mode_ == vmShow || mode_ == vmSend)
        state_.FirstShow = false;
}
