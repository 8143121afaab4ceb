#include "editor/SpellDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/Speller.h"
#include "session/Dialogs.h"

namespace {

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Auto default off keeps Enter from pressing whichever button last had focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// A non-modal dialog that shows each issue TSpellCheck finds and turns its buttons into the
// check's calls. Every button other than Close calls a check method that moves past the current
// issue and then Advance, which fetches the next issue, fills the word, the suggestion list and
// the change text, and calls select_ so the editor shows the issue. When the walk ends, Finish
// reports it and closes the dialog, which WA_DeleteOnClose then deletes together with its check.
TSpellDialog::TSpellDialog(QTextDocument& document, TSpeller& speller, int from, TDialogs& dialogs,
                           std::function<void(int start, int length)> select, QWidget* parent)
    : QDialog(parent), check_(std::make_unique<TSpellCheck>(document, speller, from)), speller_(speller),
      dialogs_(dialogs), select_(std::move(select))
{
    setObjectName("SpellDialog");
    setModal(false);
    // Closing deletes the dialog and its check; a QPointer held elsewhere becomes null at that
    // moment.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString("Spelling %1").arg(QString::fromStdString(speller.LanguageName())));
    issue_ = new QLabel(this);
    issue_->setObjectName("LabelIssue");
    word_ = new QLineEdit(this);
    word_->setObjectName("EditNotFound");
    word_->setReadOnly(true);
    changeTo_ = new QLineEdit(this);
    changeTo_->setObjectName("EditChangeTo");
    suggestions_ = new QListWidget(this);
    suggestions_->setObjectName("ListSuggestions");
    // Choosing a suggestion copies it into the change text, which is what Change and Change all
    // use.
    connect(suggestions_, &QListWidget::currentTextChanged, changeTo_, &QLineEdit::setText);

    QPushButton* ignore = Button(this, "BtnIgnore", "&Ignore");
    QPushButton* ignoreAll = Button(this, "BtnIgnoreAll", "I&gnore all");
    QPushButton* change = Button(this, "BtnChange", "&Change");
    QPushButton* changeAll = Button(this, "BtnChangeAll", "Change a&ll");
    QPushButton* add = Button(this, "BtnAdd", "&Add");
    QPushButton* close = Button(this, "BtnClose", "&Close");
    connect(ignore, &QPushButton::clicked, this, [this] { check_->Ignore(); Advance(); });
    connect(ignoreAll, &QPushButton::clicked, this, [this] { check_->IgnoreAll(); Advance(); });
    connect(change, &QPushButton::clicked, this, [this] { check_->Change(changeTo_->text()); Advance(); });
    connect(changeAll, &QPushButton::clicked, this, [this] { check_->ChangeAll(changeTo_->text()); Advance(); });
    // A double click both selects the item, so the change text already holds it, and changes to it
    // at once.
    connect(suggestions_, &QListWidget::itemDoubleClicked, this, [this] {
        check_->Change(changeTo_->text());
        Advance();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        RunShowingError(dialogs_, [this] { check_->Add(); });
        Advance();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* grid = new QGridLayout(this);
    grid->addWidget(issue_, 0, 0);
    grid->addWidget(word_, 1, 0);
    grid->addWidget(new QLabel("Change to:", this), 2, 0);
    grid->addWidget(changeTo_, 3, 0);
    grid->addWidget(new QLabel("Suggestions:", this), 4, 0);
    grid->addWidget(suggestions_, 5, 0, 3, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {ignore, ignoreAll, change, changeAll, add, close})
        buttons->addWidget(button);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 1, 8, 1);
    resize(460, 300);
}

void TSpellDialog::Advance()
{
    const std::optional<TSpellIssue> issue = check_->Next();
    if (!issue) {
        Finish();
        return;
    }
    const QString word = check_->CurrentWord();
    issue_->setText(SpellIssueText(issue->Kind) + ":");
    word_->setText(word);
    suggestions_->clear();
    QString proposal;
    switch (issue->Kind) {
    case siMisspelt:
        // A misspelt word lists the speller's suggestions; with none, the change text is left
        // empty, so Change would delete the word.
        suggestions_->addItems(speller_.Suggest(word));
        break;
    case siRepeated:
    case siBlankBeforePunctuation:
        // Removing is the usual change: an empty change text.
        break;
    case siLowerSentenceStart:
        // e.g. "hello" proposes "Hello".
        proposal = word.left(1).toUpper() + word.mid(1);
        suggestions_->addItem(proposal);
        break;
    }
    // Selecting row 0 fills the change text through currentTextChanged; with no list entries the
    // proposal goes in directly, empty for a repeated word or a blank.
    if (suggestions_->count())
        suggestions_->setCurrentRow(0);
    else
        changeTo_->setText(proposal);
    // For a repeated word the span is the second occurrence only, and for a blank before
    // punctuation it is the run of blanks, so an empty change removes just that.
    if (select_)
        select_(static_cast<int>(issue->Start), static_cast<int>(issue->Length));
}

void TSpellDialog::Finish()
{
    // Hidden first so the dialog is no longer shown while the message is; close then deletes it.
    hide();
    dialogs_.ShowMessage("Spelling finished");
    close();
}
