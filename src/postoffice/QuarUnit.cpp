/*
 * Builds the quarantine dialog's widgets in code and drives them from the TQuarRules it owns. The
 * rules push each new display through OnDisplay, which refills every widget, and wrap a send in
 * OnBusy, which sets or restores the wait cursor. The buttons only forward to the rules. Destroy,
 * Keep, the close box and Escape all end through the overridden done, so CanClose can refuse any
 * ending. Showing the dialog calls Activate, which reads the held file again, and
 * ExecQuarantineFromMain hands the dialog's result to QuarantineEndedInMain.
 */
#include "postoffice/QuarUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "mime/msText.h"
#include "platform/Folders.h"

namespace {

// Goes through ToUtf8 before building the QString, because QString::fromStdString reads its bytes
// as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(ToUtf8(text)); }

// Joins with '\n' and adds no trailing newline; an empty list gives an empty text.
QString Lines(const TStringList& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list << Text(line);
    return list.join('\n');
}

// Read-only: the dialog shows the held message but never edits it.
QLineEdit* NewEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

QComboBox* NewCombo(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

QPlainTextEdit* NewMemo(QWidget* parent, const char* name)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Without autoDefault, a focused button does not become the default, so Enter in the dialog
    // cannot press Send or Destroy by accident.
    button->setAutoDefault(false);
    return button;
}

void Fill(QComboBox* box, const std::vector<std::string>& entries)
{
    box->clear();
    for (const std::string& entry : entries)
        box->addItem(Text(entry));
    // An empty list gets index -1, so the box shows no stale entry; otherwise the first entry is
    // shown.
    box->setCurrentIndex(entries.empty() ? -1 : 0);
}

}  // namespace

TFormQuar::TFormQuar(TAppState& state, TDialogs& dialogs, TmsPOPClient& pop, const std::string& heldFile,
                     QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), rules_(state, dialogs, pop, heldFile)
{
    setObjectName("FormQuar");
    setModal(true);
    resize(720, 640);

    LabelTop = new QLabel(this);
    LabelTop->setObjectName("LabelTop");
    LabelTop->setWordWrap(true);

    auto* addresses = new QFormLayout;
    EditTo = NewEdit(this, "EditTo");
    EditFromAdres = NewEdit(this, "EditFromAdres");
    EditFromName = NewEdit(this, "EditFromName");
    ComboBoxCC = NewCombo(this, "ComboBoxCC");
    ComboBoxBCC = NewCombo(this, "ComboBoxBCC");
    ComboBoxAttach = NewCombo(this, "ComboBoxAttach");
    addresses->addRow("Receiver", EditTo);
    addresses->addRow("Sender URL", EditFromAdres);
    addresses->addRow("Sender name", EditFromName);
    auto* lists = new QHBoxLayout;
    lists->addWidget(new QLabel("Cc:", this));
    lists->addWidget(ComboBoxCC, 1);
    lists->addWidget(new QLabel("BCc:", this));
    lists->addWidget(ComboBoxBCC, 1);
    lists->addWidget(new QLabel("Att.:", this));
    lists->addWidget(ComboBoxAttach, 1);
    addresses->addRow(lists);

    MemoHeader = NewMemo(this, "MemoHeader");
    MemoBody = NewMemo(this, "MemoBody");
    MemoSend = NewMemo(this, "MemoSend");
    // Only the letter wraps at the widget's width; header and body keep NoWrap from NewMemo.
    MemoSend->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // One menu serves both memos; each lambda captures its own memo so the menu opens at the click
    // point in that memo.
    QMenu* memoMenu = CreateMemoMenu();
    for (QPlainTextEdit* memo : {MemoHeader, MemoBody}) {
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(memo, &QWidget::customContextMenuRequested, this,
                [memo, memoMenu](const QPoint& at) { memoMenu->exec(memo->mapToGlobal(at)); });
    }

    auto* contents = new QGridLayout;
    contents->addWidget(new QLabel("Header content", this), 0, 0);
    contents->addWidget(new QLabel("eMail text", this), 0, 1);
    contents->addWidget(MemoHeader, 1, 0);
    contents->addWidget(MemoBody, 1, 1);
    auto* reassurance = new QGroupBox("Reassurance", this);
    reassurance->setObjectName("GroupReassurance");
    auto* reassuranceLayout = new QVBoxLayout(reassurance);
    reassuranceLayout->addWidget(MemoSend);

    BtnSendMail = NewButton(this, "BtnSendMail", "&Send eMail");
    BtnClearClose = NewButton(this, "BtnClearClose", "&Destroy eMail; End");
    BtnMailSave = NewButton(this, "BtnMailSave", "Save eMail &externally");
    BtnReload = NewButton(this, "BtnReload", "&Reload eMail");
    BtnKeekEnd = NewButton(this, "BtnKeekEnd", "&Keep eMail; End");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {BtnSendMail, BtnClearClose, BtnMailSave, BtnReload, BtnKeekEnd})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelTop);
    layout->addLayout(addresses);
    layout->addLayout(contents, 3);
    layout->addWidget(reassurance, 2);
    layout->addLayout(buttons);

    // Installed before the first ShowDisplay, so every later display change from the rules reaches
    // the widgets.
    rules_.OnDisplay = [this](const TQuarDisplay& display) { ShowDisplay(display); };
    rules_.OnBusy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    connect(BtnSendMail, &QPushButton::clicked, this, [this] { rules_.SendMail(); });
    // Goes through the overridden done, so a destroy that the user does not confirm leaves the
    // dialog open.
    connect(BtnClearClose, &QPushButton::clicked, this, [this] { done(rules_.Destroy()); });
    connect(BtnMailSave, &QPushButton::clicked, this, [this] { rules_.SaveExternally(); });
    connect(BtnReload, &QPushButton::clicked, this, [this] { rules_.Reload(); });
    connect(BtnKeekEnd, &QPushButton::clicked, this, [this] { done(rules_.Keep()); });

    // Shows whatever display the rules hold at construction; Activate in showEvent reads the file
    // again once the dialog appears.
    ShowDisplay(rules_.Display());
}

QMenu* TFormQuar::CreateMemoMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("PopupMenuMemo");
    // The index 0, 1, 2 is passed straight to PrintText: header, body, or both.
    const char* const names[3] = {"MIPrintHeader", "MIPrintText", "MIPrintAll"};
    const char* const captions[3] = {"Print &header", "Print &text", "&Print header + text"};
    for (int item = 0; item < 3; ++item) {
        QAction* action = menu->addAction(captions[item]);
        action->setObjectName(names[item]);
        connect(action, &QAction::triggered, this,
                [this, item] { dialogs_.ShowText(rules_.Display().Caption, rules_.PrintText(item)); });
    }
    return menu;
}

void TFormQuar::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs after the base showEvent, so the destroy flag is cleared and the file reread each time
    // the dialog is shown.
    rules_.Activate();
}

void TFormQuar::done(int result)
{
    // When CanClose refuses, the dialog stays open and the result is dropped.
    if (rules_.CanClose())
        QDialog::done(result);
}

// Routed through done, so closing with Escape or the close box is checked by CanClose like the
// buttons.
void TFormQuar::reject() { done(qrCancel); }

void TFormQuar::ShowDisplay(const TQuarDisplay& display)
{
    setWindowTitle(Text(display.Caption));
    LabelTop->setText(Text(display.LabelTop));
    EditTo->setText(Text(display.EditTo));
    EditFromAdres->setText(Text(display.FromAddress));
    EditFromName->setText(Text(display.FromName));
    Fill(ComboBoxCC, display.CC);
    Fill(ComboBoxBCC, display.BCC);
    Fill(ComboBoxAttach, display.Attach);
    MemoHeader->setPlainText(Lines(display.Header));
    MemoBody->setPlainText(Lines(display.Body));
    MemoSend->setPlainText(Lines(display.Letter));
    // Scrolls the letter back to its start after each refill.
    MemoSend->moveCursor(QTextCursor::Start);
}

int ExecQuarantine(QWidget* parent, TAppState& state, TDialogs& dialogs, TmsPOPClient& pop, const std::string& file)
{
    // The form lives on the stack; exec blocks until done accepts a result, which is qrDestroy,
    // qrKeep or qrCancel.
    TFormQuar form(state, dialogs, pop, file, parent);
    return form.exec();
}

int ExecQuarantineFromMain(QWidget* parent, TAppState& state, TDialogs& dialogs, TmsPOPClient& pop,
                           const std::function<void()>& listPostoffice)
{
    // An empty file name: the dialog opens with no held file.
    const int result = ExecQuarantine(parent, state, dialogs, pop, {});
    // The path returned here is not used; only the dialog's result goes back to the caller.
    QuarantineEndedInMain(result, state, dialogs, PostofficeFolder(), listPostoffice);
    return result;
}
