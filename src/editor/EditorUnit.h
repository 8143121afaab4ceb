// "eMail Editor": the view in which the body of an outgoing message is written and formatted
// as plain text, rich text or HTML, with the HTML display, spelling, search and replace, file
// and snippet insertion, and links. The text comes from the outgoing view and goes back to it
// through the hand-over files.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "editor/SpellDialog.h"
#include "editor/Speller.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MailTables.h"
#include "session/MainWindowPort.h"

class QAction;
class QComboBox;
class QMenu;
class QTextBrowser;
class QTextEdit;
class QToolBar;
class QToolButton;
class TPanelSearch;
class TSpellHighlighter;

// What the view asks of the program around it.
struct TEditorHost {
    // A status text (status line and session log).
    std::function<void(const std::string& text)> ShowStatus;
    // Opens an address with the desktop.
    std::function<void(const std::string& url)> OpenUrl;
    std::function<void(int helpContext)> ShowHelp;
    // Rebuilds the snippet table file and reports the outcome.
    std::function<void()> ReorganizeSnippets;
};

class TEditForm : public QWidget {
public:
    TEditForm(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailTables& tables, TEditorHost host,
              QWidget* parent = nullptr);
    ~TEditForm() override;

    QTextEdit& RichEditor() const { return *richEditor_; }
    QTextBrowser& HTMLViewer() const { return *htmlViewer_; }
    TSpeller& Speller() { return speller_; }
    TSpellHighlighter& Highlighter() const { return *highlighter_; }
    TPanelSearch& PanelSearch() const { return *panelSearch_; }
    // The action of that name ("ActionFBold"), or nullptr.
    QAction* Action(const char* name) const;

    // Commands, as the actions run them.
    void SetTextType(int textType);
    void ActionFontMenuExecute();
    void ActionFAlignExecute(Qt::Alignment alignment);
    void ActionFBulletsExecute();
    void IndentExecute(bool increase);
    void BackgroundColourExecute();
    void ActionInsFileExecute();
    void ActionInsGraphExecute();
    void ActionTextSnippesExecute();
    void ActionHTMLViewExecute();
    void WordWrapExecute();
    void ActionSpellExecute();
    void ActionUserDicExecute();
    void ImportDictionaryExecute();
    void LanguageChanged(int languageId);
    // The Ctrl + right click menu for the word at `position` of the text; nothing when the
    // word is right or too short.
    QMenu* SpellingSuggestions(int position);
    // A link of the text clicked: opened by the link rules.
    void OpenTextLink(const QString& linkText);
    void HtmlLinkClicked(const QString& target);

    // The spelling dialog while it is open.
    TSpellDialog* SpellDialog() const { return spellDialog_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    QToolBar* CreateToolbar();
    void CreateMenus();
    QAction* AddAction(const char* name, const QString& caption, const QKeySequence& key = {});
    void EnableForTextType();
    void SelectionChanged();
    void UpdateClipboardCommands();
    void ShowModified(bool modified);
    void SetEditing(bool editing);
    void ShowPositionStatus();
    void DetectLinks(int position, int removed, int added);
    void UnlinkTypedText(int position, int length);
    void FillLanguages();
    void ApplyLanguage(int languageId);
    void Status(const std::string& text);
    void ShowEditorMenu(const QPoint& position);
    void HandBack();

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TMailTables& tables_;
    TEditorHost host_;
    TSpeller speller_;
    QTextEdit* richEditor_ = nullptr;
    QTextBrowser* htmlViewer_ = nullptr;
    TSpellHighlighter* highlighter_ = nullptr;
    TPanelSearch* panelSearch_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QComboBox* languages_ = nullptr;
    QToolButton* btnTextFormat_ = nullptr;
    QToolButton* btnHtmlDisplay_ = nullptr;
    QMenu* pmEditorFormat_ = nullptr;
    QMenu* pmEditor_ = nullptr;
    QMenu* pmHtml_ = nullptr;
    QMenu* variantsMenu_ = nullptr;
    QPointer<TSpellDialog> spellDialog_;
    std::map<std::string, QAction*> actions_;
    // Set while the toolbar follows the selection, so its buttons do not format.
    bool synchronising_ = false;
    bool linksPending_ = false;
};
