/*
 * Builds the compose editor: a rich text edit, a hidden HTML browser that can be shown in its
 * place, a search panel and a spelling highlighter, plus named actions that the toolbar, the
 * context menus and the buttons share. CreateActions makes every action once, and Action looks
 * each one up by object name, so CreateToolbar and CreateMenus must run after it. The text type
 * held in the shared state decides, through ActionsForTextType, which formatting commands are
 * enabled. Showing the form in hand-over mode loads the handed-over text, and hiding it offers to
 * write the changes back.
 */
#include "editor/EditorUnit.h"

#include <QAction>
#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/EditorRules.h"
#include "editor/SearchBar.h"
#include "editor/SpellDialog.h"
#include "editor/SpellHighlighter.h"
#include "mime/msExceptions.h"
#include "platform/RegistrySettings.h"
#include "platform/SpellChecker.h"
#include "session/TextFormats.h"

namespace {

// The texts carry CR LF line breaks; a button shows a line feed.
QString Caption(const char* text)
{
    // For example, "HTML\r\nDisplay" becomes "HTML\nDisplay". The reversed pair "\n\r", as used
    // for the HTML display caption, is folded too.
    return QString::fromUtf8(text).replace("\r\n", "\n").replace("\n\r", "\n");
}

}  // namespace

TEditForm::TEditForm(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailTables& tables,
                     TEditorHost host, QWidget* parent)
    : QWidget(parent), state_(state), window_(window), dialogs_(dialogs), tables_(tables), host_(std::move(host))
{
    setObjectName("EditForm");
    setWindowTitle("Text-Editor");
    richEditor_ = new QTextEdit(this);
    richEditor_->setObjectName("RichEditor");
    // Tab types a tab into the text instead of moving the focus.
    richEditor_->setTabChangesFocus(false);
    richEditor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    richEditor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font("Times New Roman");
    font.setPixelSize(13);
    richEditor_->document()->setDefaultFont(font);
    QPalette palette = richEditor_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    richEditor_->setPalette(palette);
    // A custom menu policy lets the handler below choose between the spelling suggestions and the
    // editor menu.
    richEditor_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse tracking delivers MouseMove without a pressed button, which eventFilter needs to
    // switch the cursor over links. The same filter opens clicked links.
    richEditor_->viewport()->setMouseTracking(true);
    richEditor_->viewport()->installEventFilter(this);
    htmlViewer_ = new QTextBrowser(this);
    htmlViewer_->setObjectName("HTMLViewer");
    htmlViewer_->hide();
    htmlViewer_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sits on the viewer itself so its key presses can offer the return to editing.
    htmlViewer_->installEventFilter(this);
    PrepareHtmlViewer(*htmlViewer_);
    // The highlighter marks the editor's document with the same speller that the dialog and the
    // suggestions use.
    highlighter_ = new TSpellHighlighter(speller_, richEditor_->document());
    panelSearch_ = new TPanelSearch(*richEditor_, dialogs_, this);
    panelSearch_->hide();

    // Order matters: Action returns null for names not yet created. CreateToolbar also creates
    // btnTextFormat_, btnHtmlDisplay_ and languages_, which the layout and FillLanguages below
    // use.
    CreateActions();
    toolbar_ = CreateToolbar();
    CreateMenus();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(toolbar_, 1);
    top->addWidget(btnTextFormat_);
    top->addWidget(btnHtmlDisplay_);
    layout->addLayout(top);
    layout->addWidget(richEditor_, 1);
    layout->addWidget(htmlViewer_, 1);
    layout->addWidget(panelSearch_);

    connect(richEditor_, &QTextEdit::cursorPositionChanged, this, &TEditForm::SelectionChanged);
    connect(richEditor_, &QTextEdit::currentCharFormatChanged, this, &TEditForm::SelectionChanged);
    // copyAvailable reports whether a selection exists, so cut and copy follow the selection.
    connect(richEditor_, &QTextEdit::copyAvailable, this, [this](bool available) {
        Action("ActionClipCut")->setEnabled(available);
        Action("ActionClipCopy")->setEnabled(available);
    });
    connect(richEditor_, &QTextEdit::undoAvailable, this, [this](bool available) {
        // Undo and redo are offered only for text types with formatting. For the others they stay
        // disabled even when the document has history.
        Action("ActionUndo")->setEnabled(available && ActionsForTextType(state_.Texts.CurrentTextType).Formatting);
    });
    connect(richEditor_, &QTextEdit::redoAvailable, this, [this](bool available) {
        Action("ActionRedo")->setEnabled(available && ActionsForTextType(state_.Texts.CurrentTextType).Formatting);
    });
    connect(richEditor_->document(), &QTextDocument::modificationChanged, this, &TEditForm::ShowModified);
    // Every edit passes its changed range to DetectLinks.
    connect(richEditor_->document(), &QTextDocument::contentsChange, this, &TEditForm::DetectLinks);
    connect(richEditor_, &QTextEdit::customContextMenuRequested, this, [this](const QPoint& position) {
        // With Ctrl held, the menu shows spelling suggestions for the word under the mouse, or
        // nothing when SpellingSuggestions returns null. The editor menu is never shown in that
        // case.
        if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
            if (QMenu* menu = SpellingSuggestions(richEditor_->cursorForPosition(position).position()))
                menu->exec(richEditor_->viewport()->mapToGlobal(position));
            return;
        }
        ShowEditorMenu(richEditor_->viewport()->mapToGlobal(position));
    });
    connect(htmlViewer_, &QTextBrowser::customContextMenuRequested, this,
            [this](const QPoint& position) { pmHtml_->exec(htmlViewer_->viewport()->mapToGlobal(position)); });
    connect(htmlViewer_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { HtmlLinkClicked(url.toString()); });
    connect(htmlViewer_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) { window_.SetStatusPanel(spMessage, url.toString().toStdString()); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TEditForm::UpdateClipboardCommands);

    // The converter lookup has to come before the HTML button and SetTextType, which both read
    // ConverterAvailable.
    LocateHtmlConverter(state_.Texts);
    btnHtmlDisplay_->setEnabled(state_.Texts.ConverterAvailable);
    FillLanguages();
    SetTextType(state_.Texts.CurrentTextType);
    UpdateClipboardCommands();
    // These lines override whatever SetTextType enabled: with no selection and no history yet,
    // cut, copy, undo and redo start disabled until the editor's signals report otherwise.
    Action("ActionClipCut")->setEnabled(false);
    Action("ActionClipCopy")->setEnabled(false);
    Action("ActionUndo")->setEnabled(false);
    Action("ActionRedo")->setEnabled(false);
}

TEditForm::~TEditForm()
{
    // Deleting the dialog in the destructor body removes it while speller_ and the editor it
    // refers to still exist. Members are destroyed before the base class deletes its children.
    if (spellDialog_)
        delete spellDialog_.data();
}

QAction* TEditForm::AddAction(const char* name, const QString& caption, const QKeySequence& key)
{
    // The form owns each action. Adding it to the widget makes the shortcut work while the focus
    // is anywhere inside the form.
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(action);
    actions_[name] = action;
    return action;
}

QAction* TEditForm::Action(const char* name) const
{
    // Unknown names give null, and callers here dereference the result directly, so every name
    // they use must appear in the CreateActions table.
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

void TEditForm::CreateActions()
{
    // A table row holds the object name, the caption, the short toolbar text (empty for none), the
    // shortcut and the handler. Rows without a handler are wired below or through other signals.
    struct TDef {
        const char* Name;
        const char* Caption;
        const char* Short;
        QKeySequence Key;
        std::function<void()> Run;
    };
    const TDef defs[] = {
        {"ActionFontMenu", "&Font Dialog", "Font", {}, [this] { ActionFontMenuExecute(); }},
        {"ActionFBold", "&Bold", "B", {}, {}},
        {"ActionFItalic", "&Italic", "I", {}, {}},
        {"ActionFUnderLine", "&Underline", "U", {}, {}},
        {"ActionFALeft", "&Left justified", "L", {}, [this] { ActionFAlignExecute(Qt::AlignLeft); }},
        {"ActionFACenter", "&Center justified", "C", {}, [this] { ActionFAlignExecute(Qt::AlignHCenter); }},
        {"ActionFARight", "&Right justified", "R", {}, [this] { ActionFAlignExecute(Qt::AlignRight); }},
        {"ActionFBullets", "&Enumeration", "\xE2\x80\xA2", {}, [this] { ActionFBulletsExecute(); }},
        {"ActionFIndentDec", "Decrease indent", "\xC2\xAB", {}, [this] { IndentExecute(false); }},
        {"ActionFIndentInc", "Increase indent", "\xC2\xBB", {}, [this] { IndentExecute(true); }},
        {"ActionInsFile", "Insert &file", "File", {}, [this] { ActionInsFileExecute(); }},
        {"ActionInsGraph", "Insert &object", "Pic", {}, [this] { ActionInsGraphExecute(); }},
        {"ActionTextSnippes", "&Text snippet", "Snippet", Qt::Key_F5, [this] { ActionTextSnippesExecute(); }},
        {"ActionSpell", "&Spelling", "ABC", Qt::Key_F7, [this] { ActionSpellExecute(); }},
        {"ActionUserDic", "&User dictionary", "", {}, [this] { ActionUserDicExecute(); }},
        {"ActionImportDic", "&Import dictionary", "", {}, [this] { ImportDictionaryExecute(); }},
        {"ActionSetTextFormat", "&TXT-Format", "", {}, {}},
        {"ActionHTMLView", "HTML\r\nDisplay", "", {}, [this] { ActionHTMLViewExecute(); }},
        {"ActionClipCut", "C&ut to clipboard", "Cut", QKeySequence::Cut, [this] { richEditor_->cut(); }},
        {"ActionClipCopy", "&Copy to clipboard", "Copy", QKeySequence::Copy, [this] { richEditor_->copy(); }},
        {"ActionClipPaste", "&Past from clipboard", "Paste", QKeySequence::Paste, [this] { richEditor_->paste(); }},
        {"ActionUndo", "Undo &from undo", "\xE2\x86\xB6", QKeySequence(Qt::ALT | Qt::Key_Backspace),
         [this] { richEditor_->undo(); }},
        {"ActionRedo", "&Undo last undo", "\xE2\x86\xB7", QKeySequence(Qt::CTRL | Qt::Key_Y),
         [this] { richEditor_->redo(); }},
        {"ActionClearEdit", "&Remove entire text", "", {}, [this] { richEditor_->clear(); }},
        {"ActionSelectAll", "&Highlight all", "All", {}, [this] { richEditor_->selectAll(); }},
        {"ActionSearch", "Search/replace string", "", Qt::Key_F6, [this] { panelSearch_->ShowBar(); }},
        {"ActionWordWrap", "&Wordwrap", "", QKeySequence(Qt::CTRL | Qt::Key_W), [this] { WordWrapExecute(); }},
        {"ActionBackColor", "&Background color", "", {}, [this] { BackgroundColourExecute(); }},
        {"ActionSpellMark", "&Mark spelling errors while typing", "", {}, {}},
        {"ActionHelp", "&Help", "?", {}, [this] { if (host_.ShowHelp) host_.ShowHelp(900); }},
    };
    for (const TDef& def : defs) {
        QAction* action = AddAction(def.Name, Caption(def.Caption), def.Key);
        // The short text becomes the icon text, which the text-only toolbar buttons show.
        if (*def.Short)
            action->setIconText(QString::fromUtf8(def.Short));
        if (def.Run)
            connect(action, &QAction::triggered, this, def.Run);
    }
    struct TStyle {
        const char* Name;
        std::function<void(QTextCharFormat&, bool)> Set;
    };
    const TStyle styles[] = {
        {"ActionFBold", [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }},
        {"ActionFItalic", [](QTextCharFormat& f, bool on) { f.setFontItalic(on); }},
        {"ActionFUnderLine", [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); }},
    };
    for (const TStyle& style : styles) {
        QAction* action = Action(style.Name);
        action->setCheckable(true);
        // SelectionChanged checks these actions to match the caret's format, which emits toggled.
        // Without the synchronising_ guard, that would merge the format back into the text. A real
        // toggle merges only the one property into the selection or the caret format.
        connect(action, &QAction::toggled, this, [this, set = style.Set](bool on) {
            if (synchronising_)
                return;
            QTextCharFormat format;
            set(format, on);
            richEditor_->mergeCurrentCharFormat(format);
        });
    }
    // The exclusive group keeps exactly one alignment checked.
    auto* alignment = new QActionGroup(this);
    for (const char* name : {"ActionFALeft", "ActionFACenter", "ActionFARight"}) {
        Action(name)->setCheckable(true);
        alignment->addAction(Action(name));
    }
    Action("ActionFBullets")->setCheckable(true);
    Action("ActionWordWrap")->setCheckable(true);
    // Word wrap starts checked; SetTextType then matches it to the wrap mode the editor really
    // has.
    Action("ActionWordWrap")->setChecked(true);
    Action("ActionHTMLView")->setCheckable(true);
    QAction* mark = Action("ActionSpellMark");
    mark->setCheckable(true);
    connect(mark, &QAction::toggled, this, [this](bool on) { highlighter_->SetEnabled(on); });
}

QToolBar* TEditForm::CreateToolbar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolbarExt");
    bar->setWindowTitle("Toolbar Format");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* name : {"ActionFontMenu", "ActionFBold", "ActionFItalic", "ActionFUnderLine", "ActionFALeft",
                             "ActionFACenter", "ActionFARight", "ActionFBullets", "ActionFIndentDec",
                             "ActionFIndentInc", "ActionInsFile", "ActionInsGraph"})
        bar->addAction(Action(name));
    QFont bold = bar->font();
    bold.setBold(true);
    // Only the bold button's own caption is drawn bold.
    bar->widgetForAction(Action("ActionFBold"))->setFont(bold);

    // Clicking the spell button runs the spelling walk; its arrow opens the user dictionary,
    // import and marking commands.
    auto* spellMenu = new QMenu(bar);
    spellMenu->setObjectName("PMSpell");
    for (const char* name : {"ActionSpell", "ActionUserDic", "ActionImportDic", "ActionSpellMark"})
        spellMenu->addAction(Action(name));
    auto* spell = new QToolButton(bar);
    spell->setObjectName("BtnSpell");
    spell->setDefaultAction(Action("ActionSpell"));
    spell->setMenu(spellMenu);
    spell->setPopupMode(QToolButton::MenuButtonPopup);
    spell->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(spell);
    languages_ = new QComboBox(bar);
    languages_->setObjectName("Languages");
    bar->addWidget(languages_);
    for (const char* name : {"ActionHelp", "ActionSelectAll", "ActionUndo", "ActionRedo", "ActionClipCut",
                             "ActionClipCopy", "ActionClipPaste"})
        bar->addAction(Action(name));
    bar->addSeparator();

    // These buttons are children of the form, not the toolbar; the constructor places them beside
    // it. The text format button triggers ActionSetTextFormat, whose popup is connected in
    // CreateMenus.
    btnTextFormat_ = new QToolButton(this);
    btnTextFormat_->setObjectName("BtnTextFormat");
    connect(btnTextFormat_, &QToolButton::clicked, Action("ActionSetTextFormat"), &QAction::trigger);
    btnHtmlDisplay_ = new QToolButton(this);
    btnHtmlDisplay_->setObjectName("BtnHTMLAnzeige");
    btnHtmlDisplay_->setDefaultAction(Action("ActionHTMLView"));
    btnHtmlDisplay_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Replaces the caption taken from the table; Caption folds the "\n\r" pair into one line feed.
    Action("ActionHTMLView")->setText(Caption("HTML\n\rdisplay"));
    // activated fires only on a user's choice, not on setCurrentIndex, so only a choice made by
    // the user stores and applies a language here.
    connect(languages_, &QComboBox::activated, this,
            [this](int index) { LanguageChanged(languages_->itemData(index).toInt()); });
    return bar;
}

void TEditForm::CreateMenus()
{
    pmEditorFormat_ = new QMenu(this);
    pmEditorFormat_->setObjectName("PMEditorFormat");
    auto* types = new QActionGroup(pmEditorFormat_);
    // Each item's data is its index, 0 to 2. The index is passed to SetTextType and compared with
    // CurrentTextType when the menu opens.
    const char* const captions[3] = {"&TXT-Format", "&RTF-Format", "&HTM-Format"};
    for (int tag = 0; tag < 3; ++tag) {
        QAction* item = pmEditorFormat_->addAction(captions[tag]);
        item->setObjectName(QString("MIFormat%1").arg(tag));
        item->setData(tag);
        item->setCheckable(true);
        types->addAction(item);
        connect(item, &QAction::triggered, this, [this, tag] { SetTextType(tag); });
    }
    // Before popping up, checks the item of the current type and enables the HTML item only when a
    // converter exists. The menu opens at a quarter of the main window's width and half its
    // height.
    connect(Action("ActionSetTextFormat"), &QAction::triggered, this, [this] {
        for (QAction* item : pmEditorFormat_->actions()) {
            item->setChecked(item->data().toInt() == state_.Texts.CurrentTextType);
            if (item->data().toInt() == ttHtml)
                item->setEnabled(state_.Texts.ConverterAvailable);
        }
        QWidget* main = window();
        pmEditorFormat_->popup(main->mapToGlobal(QPoint(main->width() / 4, main->height() / 2)));
    });

    pmEditor_ = new QMenu(this);
    pmEditor_->setObjectName("PMEditor");
    // An empty name stands for a separator.
    for (const char* name : {"ActionClipCut", "ActionClipCopy", "ActionClipPaste", "", "ActionUndo", "ActionRedo", "",
                             "ActionSelectAll", "ActionClearEdit", "", "ActionWordWrap", "ActionFontMenu",
                             "ActionBackColor", "", "ActionTextSnippes", "ActionSearch", "ActionSpell", ""}) {
        if (*name)
            pmEditor_->addAction(Action(name));
        else
            pmEditor_->addSeparator();
    }
    // The HTML toggle is handled separately: ShowEditorMenu sets its caption and enabled state at
    // each opening.
    QAction* html = pmEditor_->addAction("Show as HTML text");
    html->setObjectName("MIHTMLView");
    connect(html, &QAction::triggered, this, &TEditForm::ActionHTMLViewExecute);

    pmHtml_ = new QMenu(this);
    pmHtml_->setObjectName("PMHTML");
    connect(pmHtml_->addAction("Text-Editor"), &QAction::triggered, this, &TEditForm::ActionHTMLViewExecute);
    variantsMenu_ = new QMenu(this);
    variantsMenu_->setObjectName("VariantsMenu");
}

void TEditForm::ShowEditorMenu(const QPoint& position)
{
    // While the HTML viewer is shown instead of the editor, every item except the HTML toggle is
    // disabled for this opening only.
    const bool editing = richEditor_->isVisible();
    for (QAction* item : pmEditor_->actions()) {
        if (item->isSeparator() || item->objectName() == "MIHTMLView")
            continue;
        // Each item's state is saved in a property and restored after exec returns, so the states
        // that signals keep up to date are not lost.
        item->setProperty("BriskoWasEnabled", item->isEnabled());
        if (!editing)
            item->setEnabled(false);
    }
    QAction* html = nullptr;
    for (QAction* item : pmEditor_->actions()) {
        if (item->objectName() == "MIHTMLView")
            html = item;
    }
    html->setText(editing ? "Show as HTML text" : "Back to eMail Editor");
    // The toggle is enabled only when a converter is available, in both modes.
    html->setEnabled(state_.Texts.ConverterAvailable);
    pmEditor_->exec(position);
    for (QAction* item : pmEditor_->actions()) {
        if (!item->isSeparator() && item->objectName() != "MIHTMLView")
            item->setEnabled(item->property("BriskoWasEnabled").toBool());
    }
}

void TEditForm::FillLanguages()
{
    // Uses the stored id, or 1033 when none is stored. Only available languages with a known entry
    // are listed. A missing id falls back to the first entry, and an empty list applies no
    // language, so later reads of the current data give 0.
    const int stored = ReadRegistryInteger(BriskoRegistryKey, "SET", "SpellLang", 1033);
    for (int id : AvailableSpellLanguages()) {
        if (const SpellLanguage* language = FindSpellLanguage(id))
            languages_->addItem(QString::fromStdString(language->name), id);
    }
    int index = languages_->findData(stored);
    if (index < 0 && languages_->count())
        index = 0;
    if (index < 0)
        return;
    languages_->setCurrentIndex(index);
    ApplyLanguage(languages_->itemData(index).toInt());
}

void TEditForm::Status(const std::string& text)
{
    // The host's status callback is preferred; without one, the text goes to the main window's
    // message label.
    if (host_.ShowStatus)
        host_.ShowStatus(text);
    else
        window_.SetMsgLabel(text);
}

void TEditForm::SetTextType(int textType)
{
    // The state is set first because EnableForTextType reads it. PrepareTextControl sets up the
    // editor for the type and returns the name for the format button, and the wrap check then
    // follows the mode it chose.
    state_.Texts.CurrentTextType = textType;
    const std::string name = PrepareTextControl(*richEditor_, textType);
    btnTextFormat_->setText(QString::fromStdString(name));
    Action("ActionWordWrap")->setChecked(richEditor_->lineWrapMode() != QTextEdit::NoWrap);
    EnableForTextType();
}

void TEditForm::EnableForTextType()
{
    const TTypeActions actions = ActionsForTextType(state_.Texts.CurrentTextType);
    for (const char* name : {"ActionFBold", "ActionFItalic", "ActionFUnderLine", "ActionFBullets", "ActionInsGraph",
                             "ActionFIndentDec", "ActionFIndentInc"})
        Action(name)->setEnabled(actions.Formatting);
    // Undo and redo need both a formatting type and history in the document.
    Action("ActionUndo")->setEnabled(actions.Formatting && richEditor_->document()->isUndoAvailable());
    Action("ActionRedo")->setEnabled(actions.Formatting && richEditor_->document()->isRedoAvailable());
    Action("ActionInsFile")->setEnabled(actions.InsertFile);
    Action("ActionHTMLView")->setEnabled(actions.HtmlDisplay && state_.Texts.ConverterAvailable);
    Action("ActionClearEdit")->setEnabled(true);
    Action("ActionSelectAll")->setEnabled(true);
}

void TEditForm::SelectionChanged()
{
    synchronising_ = true;
    const QTextCursor cursor = richEditor_->textCursor();
    const QTextCharFormat format = richEditor_->currentCharFormat();
    // Any weight from Bold up checks bold; only the single underline style checks underline.
    Action("ActionFBold")->setChecked(format.fontWeight() >= QFont::Bold);
    Action("ActionFItalic")->setChecked(format.fontItalic());
    Action("ActionFUnderLine")->setChecked(format.underlineStyle() == QTextCharFormat::SingleUnderline);
    Action("ActionFBullets")->setChecked(cursor.currentList() != nullptr);
    const Qt::Alignment alignment = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    Action("ActionFACenter")->setChecked(alignment == Qt::AlignHCenter);
    Action("ActionFARight")->setChecked(alignment == Qt::AlignRight);
    // Left is checked for every other alignment, including justified and the default.
    Action("ActionFALeft")->setChecked(alignment != Qt::AlignHCenter && alignment != Qt::AlignRight);
    synchronising_ = false;
    ShowPositionStatus();
}

void TEditForm::ShowPositionStatus()
{
    const QTextCursor cursor = richEditor_->textCursor();
    window_.SetStatusPanel(spMessage, RowColumnText(cursor.blockNumber() + 1, cursor.positionInBlock() + 1));
}

void TEditForm::ShowModified(bool modified)
{
    // Shares the message panel with the position and link texts; an unmodified document clears it.
    window_.SetStatusPanel(spMessage, modified ? "Modified" : "");
}

void TEditForm::UpdateClipboardCommands()
{
    // Re-run on every clipboard change, so paste is enabled only while the clipboard holds
    // something the editor can insert.
    Action("ActionClipPaste")->setEnabled(richEditor_->canPaste());
}

void TEditForm::SetEditing(bool editing)
{
    toolbar_->setEnabled(editing);
    btnTextFormat_->setEnabled(editing);
    // The back button is looked up by name in the window and toggled only when it exists.
    if (auto* back = window()->findChild<QAbstractButton*>("BtnBackToSend"))
        back->setEnabled(editing);
}

void TEditForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, such as restoring from minimised, change nothing.
    if (event->spontaneous())
        return;
    // The text control is prepared again on every shown-by-program event; the hand-over loading
    // that follows happens only in hand-over mode.
    btnTextFormat_->setText(QString::fromStdString(PrepareTextControl(*richEditor_, state_.Texts.CurrentTextType)));
    // The open mode stays: the outgoing view takes the text back by it when shown again.
    if (state_.OpenMode != omHandOverText)
        return;
    EnableForTextType();
    richEditor_->setAcceptDrops(true);
    UpdateClipboardCommands();
    // Loads only when the hand-over file exists; an HTML text loads into both the editor and the
    // viewer. Errors are reported, and the rest of the show still runs.
    RunShowingError(dialogs_, [this] {
        if (!HandoverFileExists(TempHtmlFile()))
            return;
        if (state_.Texts.CurrentTextType == ttHtml)
            LoadEditorHandover(*richEditor_, *htmlViewer_);
        else
            LoadHandoverIntoEditor(*richEditor_);
        PrepareTextControl(*richEditor_, state_.Texts.CurrentTextType);
    });
    // Cleared after loading, so the loaded text counts as unmodified and HandBack asks only about
    // the user's own edits.
    richEditor_->document()->setModified(false);
    richEditor_->setFocus();
}

void TEditForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimised, or the whole program closing (which asks about the outgoing text itself):
    // the text stays where it is.
    if (event->spontaneous() || (window() != this && isVisibleTo(window())))
        return;
    // If the HTML view is showing, the form switches back to the editor first, so HandBack works
    // on the editor's text.
    if (htmlViewer_->isVisibleTo(this))
        ActionHTMLViewExecute();
    HandBack();
}

void TEditForm::HandBack()
{
    // Asks only when the document is modified; declining leaves the handed-over text as it was.
    if (!richEditor_->document()->isModified() ||
        dialogs_.MessageDlg("Apply modifications?", mtConfirmation, mbYesNo) != mrYes)
        return;
    // EditorModified is set before writing and is passed on for HTML texts. The modified flag is
    // cleared afterwards so a later hide does not ask again.
    state_.Texts.EditorModified = true;
    RunShowingError(dialogs_, [this] {
        if (state_.Texts.CurrentTextType == ttHtml)
            ReturnEditorHandover(*richEditor_, *htmlViewer_, state_.Texts.EditorModified, dialogs_);
        else
            SaveEditorToHandover(*richEditor_);
    });
    richEditor_->document()->setModified(false);
}

bool TEditForm::eventFilter(QObject* watched, QEvent* event)
{
    // Every key press in the viewer is swallowed, whether or not the user agrees to swap to
    // editing.
    if (watched == htmlViewer_ && event->type() == QEvent::KeyPress) {
        if (dialogs_.MessageDlg("Swap to editing mode?", mtConfirmation, mbYesNo) == mrYes)
            ActionHTMLViewExecute();
        return true;
    }
    // Events of any other watched object pass on unchanged.
    if (watched != richEditor_->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QString anchor = richEditor_->anchorAt(mouse->position().toPoint());
        // Over an anchor the pointing hand shows and the anchor goes to the status panel;
        // elsewhere the I-beam shows.
        richEditor_->viewport()->setCursor(anchor.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        if (!anchor.isEmpty())
            window_.SetStatusPanel(spMessage, anchor.toStdString());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left click without a selection opens a link, so dragging a selection across a
        // link does not.
        if (mouse->button() == Qt::LeftButton && !richEditor_->textCursor().hasSelection()) {
            const QTextCursor at = richEditor_->cursorForPosition(mouse->position().toPoint());
            if (!richEditor_->anchorAt(mouse->position().toPoint()).isEmpty()) {
                // The link's text: the run of characters around the click with the same anchor.
                const QTextBlock block = at.block();
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    // A fragment ending exactly at the click position also matches, because
                    // cursorForPosition can return the position just after the link's last
                    // character.
                    if (fragment.contains(at.position()) || fragment.position() + fragment.length() == at.position()) {
                        if (fragment.charFormat().isAnchor()) {
                            // The fragment's visible text is passed on, not the anchor's target.
                            OpenTextLink(fragment.text());
                            break;
                        }
                    }
                }
            }
        }
    }
    // Events are passed on after handling, so the editor still moves the caret and processes the
    // clicks.
    return QWidget::eventFilter(watched, event);
}
