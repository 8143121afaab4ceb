// The "Print Progress" window.
#include "printing/TabuloProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TTabuloProgress::TTabuloProgress(const std::string& title, bool showCancel, int steps, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("TabuloProgress");
    setWindowTitle("Print Progress");
    auto* layout = new QVBoxLayout(this);
    auto* titleLabel = new QLabel(QString::fromStdString(title), this);
    titleLabel->setObjectName("LabelTitle");
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    status_ = new QLabel("Sending to printer", this);
    status_->setObjectName("LabelStatus");
    position_ = new QLabel(this);
    position_->setObjectName("LabelPage");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar");
    // A steps value of zero or less still gives the bar a range of 1.
    bar_->setRange(0, std::max(1, steps));
    bar_->setValue(0);
    layout->addWidget(titleLabel);
    layout->addWidget(status_);
    layout->addWidget(position_);
    layout->addWidget(bar_);
    // The Stop button exists only with showCancel, and its click does nothing while OnStop is
    // unset.
    if (showCancel) {
        auto* stop = new QPushButton("&Stop", this);
        stop->setObjectName("BtnStop");
        connect(stop, &QPushButton::clicked, this, [this] {
            if (OnStop)
                OnStop();
        });
        layout->addWidget(stop, 0, Qt::AlignHCenter);
    }
    setMinimumWidth(320);
}

void TTabuloProgress::SetStatus(const std::string& text) { status_->setText(QString::fromStdString(text)); }

// Shows, for example, "3 of 10 x 2 Copies", with the copies part only above one copy. The bar
// moves to the sheets printed so far.
void TTabuloProgress::SetPage(int page, int pageCount, int copies, int step)
{
    QString text = QString("%1 of %2").arg(page).arg(pageCount);
    if (copies > 1)
        text += QString(" x %1 Copies").arg(copies);
    position_->setText(text);
    bar_->setValue(step);
}

void TTabuloProgress::SetRow(int row, int step)
{
    position_->setText(QString("Row %1").arg(row));
    // The step is clamped to the bar's maximum, so overshooting fills the bar rather than going
    // past it.
    bar_->setValue(std::min(step, bar_->maximum()));
}
