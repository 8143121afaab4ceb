/*
 * A search and replace bar over a QTextEdit: the find, replace and replace-all buttons pass the
 * bar's options to FindText and ReplaceAll and move the editor's caret to what they return.
 * lastHit_ ties Find to Replace, since Replace only overwrites a selection that still starts where
 * the last Find put it. A miss puts the caret at the start of the text, so the next downward Find
 * starts from the top. Search texts collect in the combo box's history when the field loses focus,
 * when Find runs and when ShowBar takes a selection.
 */
#include "editor/SearchBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include "editor/EditorRules.h"
#include "session/Dialogs.h"

TPanelSearch::TPanelSearch(QTextEdit& editor, TDialogs& dialogs, QWidget* parent)
    : QFrame(parent), editor_(editor), dialogs_(dialogs)
{
    setObjectName("PanelSearch");
    setFrameShape(QFrame::StyledPanel);
    findText_ = new QComboBox(this);
    findText_->setObjectName("CBFindText");
    findText_->setEditable(true);
    findText_->setInsertPolicy(QComboBox::NoInsert);
    findText_->setMinimumWidth(200);
    // The filter on the combo box's line edit is what lets eventFilter catch its loss of focus.
    findText_->lineEdit()->installEventFilter(this);
    replace_ = new QLineEdit(this);
    replace_->setObjectName("EditReplace");
    up_ = new QToolButton(this);
    up_->setObjectName("BtnUp");
    up_->setArrowType(Qt::UpArrow);
    up_->setCheckable(true);
    // Auto-exclusive checkable buttons act as a radio pair, so exactly one direction stays
    // checked, downward at start.
    up_->setAutoExclusive(true);
    down_ = new QToolButton(this);
    down_->setObjectName("BtnDown");
    down_->setArrowType(Qt::DownArrow);
    down_->setCheckable(true);
    down_->setAutoExclusive(true);
    down_->setChecked(true);
    wholeWord_ = new QCheckBox("&Entire Word", this);
    wholeWord_->setObjectName("CBHoleWord");
    caseSensitive_ = new QCheckBox("&Capital letter", this);
    caseSensitive_->setObjectName("CBCaseSensi");
    auto* find = new QPushButton("&Onward", this);
    find->setObjectName("BtnFind");
    replaceButton_ = new QPushButton("&Replace", this);
    replaceButton_->setObjectName("BtnReplace");
    replaceAll_ = new QPushButton("Replace\n&all", this);
    replaceAll_->setObjectName("BtnReplAll");
    auto* hideButton = new QPushButton("&End", this);
    hideButton->setObjectName("BtnHide");
    // Both replace buttons start disabled; only a hit found by Find enables both.
    SetReplaceEnabled(false);

    // Typing a replace text enables only Replace, not Replace all; with no current hit that button
    // then just reports not found.
    connect(replace_, &QLineEdit::textEdited, this, [this] { replaceButton_->setEnabled(true); });
    connect(find, &QPushButton::clicked, this, &TPanelSearch::BtnFindClick);
    connect(replaceButton_, &QPushButton::clicked, this, &TPanelSearch::BtnReplaceClick);
    connect(replaceAll_, &QPushButton::clicked, this, &TPanelSearch::BtnReplAllClick);
    connect(hideButton, &QPushButton::clicked, this, &QWidget::hide);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->addWidget(new QLabel("Search:", this), 0, 0);
    grid->addWidget(findText_, 0, 1);
    grid->addWidget(new QLabel("Replace:", this), 1, 0);
    grid->addWidget(replace_, 1, 1);
    grid->addWidget(up_, 0, 2);
    grid->addWidget(down_, 1, 2);
    grid->addWidget(wholeWord_, 0, 3);
    grid->addWidget(caseSensitive_, 1, 3);
    grid->addWidget(find, 0, 4, 2, 1);
    grid->addWidget(replaceButton_, 0, 5, 2, 1);
    grid->addWidget(replaceAll_, 0, 6, 2, 1);
    grid->addWidget(hideButton, 0, 7, 2, 1);
    // Only the search and replace fields grow when the bar widens.
    grid->setColumnStretch(1, 1);
    for (QPushButton* button : {find, replaceButton_, replaceAll_, hideButton})
        button->setMinimumHeight(40);
}

TSearchOptions TPanelSearch::Options() const
{
    TSearchOptions options;
    options.WholeWord = wholeWord_->isChecked();
    options.CaseSensitive = caseSensitive_->isChecked();
    options.Upward = up_->isChecked();
    return options;
}

void TPanelSearch::AddHistory(const QString& text)
{
    // The history lookup is exact and case sensitive, so "Word" and "word" become separate
    // entries, while an empty text or a repeat adds nothing.
    if (!text.isEmpty() && findText_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        findText_->addItem(text);
}

void TPanelSearch::SetReplaceEnabled(bool enabled)
{
    replaceButton_->setEnabled(enabled);
    replaceAll_->setEnabled(enabled);
}

bool TPanelSearch::eventFilter(QObject* watched, QEvent* event)
{
    // The watched object is checked because the same filter could see events from other objects;
    // the event is never swallowed.
    if (event->type() == QEvent::FocusOut && watched == findText_->lineEdit())
        AddHistory(findText_->currentText());
    return QFrame::eventFilter(watched, event);
}

void TPanelSearch::ShowBar()
{
    // A selection holds a paragraph separator where it spans lines; such a text is no search.
    const QString selected = editor_.textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) {
        AddHistory(selected);
        findText_->setCurrentText(selected);
    }
    show();
    findText_->setFocus();
}

void TPanelSearch::NotFound()
{
    const QString text = QString::fromUtf8("Text \xC2\xAB%1\xC2\xBB not found").arg(findText_->currentText());
    dialogs_.MessageDlg(text.toStdString(), mtInformation, mbOK, 0, "Message");
}

void TPanelSearch::BtnFindClick()
{
    const QString search = findText_->currentText();
    // An empty search stops here, before it reaches the history or the document.
    if (search.isEmpty()) {
        dialogs_.ShowMessage("Empty search string");
        return;
    }
    AddHistory(search);
    const TSearchOptions options = Options();
    const QTextCursor caret = editor_.textCursor();
    // Upward starts at the selection's start and downward at its end, so the hit selected by the
    // last Find is not found again and each click moves on.
    const QTextCursor hit = FindText(*editor_.document(), search,
                                     options.Upward ? caret.selectionStart() : caret.selectionEnd(), options);
    if (hit.isNull()) {
        lastHit_ = -1;
        SetReplaceEnabled(false);
        NotFound();
        // After a miss the caret goes to the document start, which makes the next downward Find
        // wrap round to the top.
        QTextCursor start(editor_.document());
        editor_.setTextCursor(start);
    } else {
        // The hit's start is remembered so that Replace can tell the selection is still this hit.
        lastHit_ = hit.selectionStart();
        SetReplaceEnabled(true);
        editor_.setTextCursor(hit);
    }
    ScrollToCaret();
}

void TPanelSearch::BtnReplaceClick()
{
    // Replacing always moves on downwards, whatever direction the last Find used.
    up_->setChecked(false);
    down_->setChecked(true);
    QTextCursor caret = editor_.textCursor();
    // The selection must still start at the last hit; if the user moved the caret or the last hit
    // was already replaced, nothing changes and the text is reported as not found.
    if (lastHit_ >= 0 && caret.hasSelection() && caret.selectionStart() == lastHit_) {
        caret.insertText(replace_->text());
        editor_.setTextCursor(caret);
        // Reset so that a second Replace click without a new Find does not overwrite the inserted
        // text.
        lastHit_ = -1;
    } else {
        NotFound();
    }
    ScrollToCaret();
}

void TPanelSearch::BtnReplAllClick()
{
    up_->setChecked(false);
    down_->setChecked(true);
    // Replace all starts at the caret, or at the start of its selection, so hits above it stay
    // unchanged.
    const int count = ReplaceAll(*editor_.document(), findText_->currentText(), replace_->text(),
                                 editor_.textCursor().selectionStart(), Options());
    lastHit_ = -1;
    dialogs_.MessageDlg(std::to_string(count) + " replacements performed", mtInformation, mbOK, 0, "Message");
}

void TPanelSearch::ScrollToCaret()
{
    // The line of the caret among all lines of the text, as laid out.
    const QTextCursor caret = editor_.textCursor();
    const QTextBlock block = caret.block();
    int line = 0;
    // Lines are counted as laid out: a block wrapped into three lines counts three, and a block
    // without a layout or with no lines counts one.
    for (QTextBlock b = editor_.document()->begin(); b.isValid() && b != block; b = b.next())
        line += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    if (block.layout() && block.layout()->lineCount() > 0)
        line += block.layout()->lineForTextPosition(caret.positionInBlock()).lineNumber();
    // TopLineForHit chooses the line that should end up at the top of the view for the hit's line.
    const int top = TopLineForHit(line);
    QTextCursor target(editor_.document());
    target.movePosition(QTextCursor::Start);
    // Moving Down goes by laid-out lines, so this cursor lands on the chosen top line.
    target.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, top);
    QScrollBar* bar = editor_.verticalScrollBar();
    // Scrolling by that line's top in viewport coordinates puts it at the top edge of the view.
    bar->setValue(bar->value() + editor_.cursorRect(target).top());
}
