// The editor view driven offscreen through its named controls: the hand-over round trip for
// each text type, commands by text type, the HTML display, links, the spelling suggestions
// and dialog, and the search bar; with pictures of each.
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../app/WindowTestSupport.h"
#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "editor/EditorUnit.h"
#include "editor/SearchBar.h"
#include "editor/SpellDialog.h"
#include "editor/SpellHighlighter.h"
#include "mime/msmsg.h"
#include "platform/Folders.h"
#include "platform/SpellChecker.h"
#include "session/ScriptedDialogs.h"
#include "session/TextFormats.h"

namespace fs = std::filesystem;

namespace {

// Rich text with one bold word, as the outgoing form's control would hold it.
std::string BoldRtf(const QString& before, const QString& bold)
{
    // Builds the text through a real control prepared for rich text, so ControlRtf yields the same
    // RTF the outgoing form would produce.
    QTextEdit control;
    PrepareTextControl(control, ttRichText);
    QTextCursor cursor = control.textCursor();
    cursor.insertText(before);
    // The bold format is passed only to the second insertText; the first text keeps the cursor's
    // default format.
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    cursor.insertText(bold, format);
    return ControlRtf(control);
}

// Checks only the first occurrence document.find returns, and gives false when the word is
// missing.
bool HasBoldWord(const QTextDocument& document, const QString& word)
{
    const QTextCursor hit = document.find(word);
    return !hit.isNull() && hit.charFormat().fontWeight() == QFont::Bold;
}

// Fixture for the edit form. State, fake main window, scripted dialogs and host callbacks are
// shared members, so a test can inspect what the form changed, asked or opened.
class EditFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the data folder inside this test's home before any form reads or writes
        // hand-over files there.
        fs::create_directories(DataRoot());
        // The host callbacks only record URLs and status texts, so nothing is really opened and
        // tests can compare the lists.
        host_.OpenUrl = [this](const std::string& url) { opened_.push_back(url); };
        host_.ShowStatus = [this](const std::string& text) { statuses_.push_back(text); };
    }
    void TearDown() override
    {
        // Releases form_ before tables_, the reverse of building order, since the form is
        // constructed from *tables_.
        form_.reset();
        tables_.reset();
    }
    // Sets the text type in state_ before construction, so the new form starts in that type. Every
    // call builds fresh tables and a fresh form on the same state_, which is how a setting can
    // carry over to a second form.
    TEditForm& Form(int textType)
    {
        state_.Texts.CurrentTextType = textType;
        tables_ = std::make_unique<TMailTables>(dialogs_);
        form_ = std::make_unique<TEditForm>(state_, window_, dialogs_, *tables_, host_);
        form_->resize(900, 560);
        return *form_;
    }
    // The form shown as the outgoing view's editor: it takes TempHTML (and TempRTF).
    void OpenForHandOver()
    {
        // OpenMode must be set before show(), because the hand-over file is read when the form is
        // shown. processEvents runs whatever the show queued.
        state_.OpenMode = omHandOverText;
        form_->show();
        QApplication::processEvents();
    }
    // Appends at the end through a cursor copy, then sets it back, so the editor's own caret ends
    // up after the typed text.
    void Type(const QString& text)
    {
        QTextCursor cursor = form_->RichEditor().textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        form_->RichEditor().setTextCursor(cursor);
    }

    // Each fixture gets its own test home; as the first member it is built first and torn down
    // last.
    TestHome home_{"editor-form"};
    TAppState state_;
    TFakeMainWindow window_;
    TScriptedDialogs dialogs_;
    TEditorHost host_;
    std::vector<std::string> opened_;
    std::vector<std::string> statuses_;
    std::unique_ptr<TMailTables> tables_;
    std::unique_ptr<TEditForm> form_;
};

TEST_F(EditFormTest, PlainTextRoundTripKeepsTheText)
{
    TEditForm& form = Form(ttPlainText);
    // The hand-over file is written with CRLF line ends; the form is expected to show them as
    // '\n'.
    WriteHandoverFile(TempHtmlFile(), "Dear Anna,\r\nthe plan stands.");
    OpenForHandOver();
    EXPECT_EQ(form.RichEditor().toPlainText(), "Dear Anna,\nthe plan stands.");
    EXPECT_FALSE(HandoverFileExists(TempHtmlFile())) << "the reader deletes the hand-over file";
    // Loading the hand-over must not count as an edit, or the form would ask to apply unchanged
    // text.
    EXPECT_FALSE(form.RichEditor().document()->isModified());
    EXPECT_FALSE(form.RichEditor().acceptRichText());
    EXPECT_EQ(state_.OpenMode, omHandOverText) << "the outgoing view takes the text back by it";
    Type("\nRegards");
    SaveScreenshot(form, "editor-plain-text");
    // The answer is queued before hide(), because the "Apply modifications?" question is asked
    // while the form hides.
    dialogs_.Answer(mrYes);
    form.hide();
    EXPECT_TRUE(dialogs_.Asked("Apply modifications?"));
    EXPECT_TRUE(state_.Texts.EditorModified);
    QTextEdit outgoing;
    // LoadHandoverIntoEditor reads back what the form wrote on hide, standing in for the outgoing
    // view taking the text.
    ASSERT_TRUE(LoadHandoverIntoEditor(outgoing));
    EXPECT_EQ(outgoing.toPlainText(), "Dear Anna,\nthe plan stands.\nRegards");
}

TEST_F(EditFormTest, RichTextRoundTripKeepsTheFormatting)
{
    TEditForm& form = Form(ttRichText);
    // Rich text travels as RTF in the same TempHtml hand-over file as plain text.
    WriteHandoverFile(TempHtmlFile(), BoldRtf("Meeting ", "tomorrow"));
    OpenForHandOver();
    EXPECT_TRUE(HasBoldWord(*form.RichEditor().document(), "tomorrow"));
    Type(" at nine");
    SaveScreenshot(form, "editor-rich-text");
    dialogs_.Answer(mrYes);
    form.hide();
    QTextEdit outgoing;
    ASSERT_TRUE(LoadHandoverIntoEditor(outgoing));
    EXPECT_EQ(outgoing.toPlainText(), "Meeting tomorrow at nine");
    EXPECT_TRUE(HasBoldWord(*outgoing.document(), "tomorrow"));
}

// For HTML the hand-over is not written by hand: SaveBodyAndEditor produces it from the outgoing
// control and the message.
TEST_F(EditFormTest, HtmlRoundTripGivesBackRichTextAndHtml)
{
    TEditForm& form = Form(ttHtml);
    QTextEdit outgoing;
    PrepareTextControl(outgoing, ttRichText);
    LoadControlText(outgoing, BoldRtf("Offer ", "valid"));
    TmsMessage message;
    message.Body().push_back("<html><body>Offer <b>valid</b></body></html>");
    SaveBodyAndEditor(outgoing, message);
    OpenForHandOver();
    EXPECT_TRUE(HasBoldWord(*form.RichEditor().document(), "valid"));
    Type(" until Friday");
    SaveScreenshot(form, "editor-html-text");
    dialogs_.Answer(mrYes);
    form.hide();
    QTextBrowser viewer;
    // TakeBackFromEditor updates both the outgoing control and the message body. The body is then
    // expected to hold the added words and the bold as CSS font-weight.
    TakeBackFromEditor(outgoing, viewer, message, state_.Texts.EditorModified);
    EXPECT_EQ(outgoing.toPlainText(), "Offer valid until Friday");
    EXPECT_TRUE(HasBoldWord(*outgoing.document(), "valid"));
    const std::string body = MessageBodyText(message).Text;
    EXPECT_NE(body.find("until Friday"), std::string::npos) << body;
    EXPECT_NE(body.find("font-weight"), std::string::npos) << body;
}

// Answering No still consumes the hand-over file, but EditorModified stays false, so the outgoing
// text is left as it was.
TEST_F(EditFormTest, AnsweringNoKeepsTheOutgoingText)
{
    TEditForm& form = Form(ttRichText);
    WriteHandoverFile(TempHtmlFile(), BoldRtf("Keep ", "me"));
    OpenForHandOver();
    Type(" changed");
    dialogs_.Answer(mrNo);
    form.hide();
    EXPECT_FALSE(HandoverFileExists(TempHtmlFile()));
    EXPECT_FALSE(state_.Texts.EditorModified);
}

// The form is a child of mainWindow and is deleted with it. Hiding the parent hides the form
// without a question; hiding the form itself while the parent is shown asks.
TEST_F(EditFormTest, ClosingTheWindowAsksNothingButSwitchingViewsDoes)
{
    state_.Texts.CurrentTextType = ttPlainText;
    tables_ = std::make_unique<TMailTables>(dialogs_);
    QWidget mainWindow;
    auto* form = new TEditForm(state_, window_, dialogs_, *tables_, host_, &mainWindow);
    mainWindow.show();
    // textCursor() returns a copy, but inserting through it still edits the shared document and
    // marks it modified.
    form->RichEditor().textCursor().insertText("typed");
    ASSERT_TRUE(form->RichEditor().document()->isModified());
    mainWindow.hide();
    EXPECT_TRUE(dialogs_.Calls().empty());
    mainWindow.show();
    dialogs_.Answer(mrNo);
    form->hide();
    EXPECT_TRUE(dialogs_.Asked("Apply modifications?"));
}

// With no edit the form asks nothing on hide. The hand-over file is gone anyway, since reading it
// removes it.
TEST_F(EditFormTest, UnchangedTextAsksNothingAndHandsNothingBack)
{
    TEditForm& form = Form(ttPlainText);
    WriteHandoverFile(TempHtmlFile(), "Unchanged");
    OpenForHandOver();
    form.hide();
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_FALSE(HandoverFileExists(TempHtmlFile()));
}

// Expected command state per text type: Formatting covers the bold-to-indent group, HtmlDisplay
// covers ActionHTMLView.
struct TTypeCase {
    const char* Name;
    int TextType;
    bool Formatting;
    bool HtmlDisplay;
};
void PrintTo(const TTypeCase& c, std::ostream* out) { *out << c.Name; }

class EditFormTypeTest : public EditFormTest, public ::testing::WithParamInterface<TTypeCase> {};

TEST_P(EditFormTypeTest, EnablesTheCommandsOfTheTextType)
{
    const TTypeCase& c = GetParam();
    TEditForm& form = Form(c.TextType);
    // These formatting actions switch together; the actions after the loop are expected on for
    // every text type.
    for (const char* name : {"ActionFBold", "ActionFItalic", "ActionFUnderLine", "ActionFBullets", "ActionInsGraph",
                             "ActionFIndentDec", "ActionFIndentInc"})
        EXPECT_EQ(form.Action(name)->isEnabled(), c.Formatting) << name;
    EXPECT_TRUE(form.Action("ActionInsFile")->isEnabled());
    EXPECT_TRUE(form.Action("ActionClearEdit")->isEnabled());
    EXPECT_TRUE(form.Action("ActionSelectAll")->isEnabled());
    EXPECT_EQ(form.Action("ActionHTMLView")->isEnabled(), c.HtmlDisplay);
    // The format button's caption names the current text type.
    EXPECT_EQ(form.findChild<QToolButton*>("BtnTextFormat")->text().toStdString(), TextTypeName(c.TextType));
}

INSTANTIATE_TEST_SUITE_P(Types, EditFormTypeTest,
                         ::testing::Values(TTypeCase{"PlainText", ttPlainText, false, false},
                                           TTypeCase{"RichText", ttRichText, true, false},
                                           TTypeCase{"Html", ttHtml, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The text type menu holds three entries, and the second one is expected to switch to rich text.
// Switching updates state_, enables formatting and lets the editor accept rich text.
TEST_F(EditFormTest, TextTypeMenuSwitchesTheType)
{
    TEditForm& form = Form(ttPlainText);
    QMenu* menu = form.findChild<QMenu*>("PMEditorFormat");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[2]->text(), "&HTM-Format");
    menu->actions()[1]->trigger();
    EXPECT_EQ(state_.Texts.CurrentTextType, ttRichText);
    EXPECT_TRUE(form.Action("ActionFBold")->isEnabled());
    EXPECT_TRUE(form.RichEditor().acceptRichText());
}

// The caret sits in the middle block, yet in plain text centering is expected on every block.
TEST_F(EditFormTest, PlainTextAlignsTheWholeText)
{
    TEditForm& form = Form(ttPlainText);
    form.RichEditor().setPlainText("one\ntwo\nthree");
    QTextCursor cursor(form.RichEditor().document()->findBlockByNumber(1));
    form.RichEditor().setTextCursor(cursor);
    form.Action("ActionFACenter")->trigger();
    for (QTextBlock block = form.RichEditor().document()->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter)
            << block.text().toStdString();
}

// After setPlainText the caret is in the first block, so right alignment is expected there alone.
// Two indent steps make 30 points, 30 * 96 / 72 = 40 pixels, and one step back leaves 20. Margin
// and first-line indent are summed, so it does not matter how a step splits between them. Bullets
// toggle on and off.
TEST_F(EditFormTest, RichTextAlignsTheParagraphAndIndentsInSteps)
{
    TEditForm& form = Form(ttRichText);
    form.RichEditor().setPlainText("one\ntwo");
    form.Action("ActionFARight")->trigger();
    EXPECT_EQ(form.RichEditor().document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_NE(form.RichEditor().document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    form.Action("ActionFIndentInc")->trigger();
    form.Action("ActionFIndentInc")->trigger();
    const QTextBlockFormat indented = form.RichEditor().textCursor().blockFormat();
    EXPECT_NEAR(indented.leftMargin() + indented.textIndent(), 30 * 96.0 / 72.0, 0.01);
    form.Action("ActionFIndentDec")->trigger();
    const QTextBlockFormat back = form.RichEditor().textCursor().blockFormat();
    EXPECT_NEAR(back.leftMargin() + back.textIndent(), 15 * 96.0 / 72.0, 0.01);
    form.Action("ActionFBullets")->trigger();
    EXPECT_NE(form.RichEditor().textCursor().currentList(), nullptr);
    form.Action("ActionFBullets")->trigger();
    EXPECT_EQ(form.RichEditor().textCursor().currentList(), nullptr);
}

// Cursor moved 3 right in the second block gives column 4, so columns count from 1. The status
// panel is updated by the cursor move alone. setModified(false) first lets the later insert prove
// the flag is set by typing.
TEST_F(EditFormTest, StatusPanelShowsPositionAndModified)
{
    TEditForm& form = Form(ttRichText);
    form.RichEditor().setPlainText("first\nsecond line");
    form.RichEditor().document()->setModified(false);
    QTextCursor cursor(form.RichEditor().document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    form.RichEditor().setTextCursor(cursor);
    EXPECT_EQ(window_.StatusPanel(spMessage), "Row:    2 \xC3\xB7   4");
    form.RichEditor().textCursor().insertText("x");
    EXPECT_TRUE(form.RichEditor().document()->isModified());
}

TEST_F(EditFormTest, HtmlDisplayShowsTheTextAndMailtoOpensTheOutgoingView)
{
    TEditForm& form = Form(ttHtml);
    // The form is shown first; isVisible is only true for widgets whose parents are shown.
    form.show();
    form.RichEditor().setHtml("<p>Write to <a href=\"mailto:anna@example.org\">Anna</a></p>");
    // The viewer takes the editor's place. Switching is not expected to write a hand-over file.
    form.ActionHTMLViewExecute();
    EXPECT_TRUE(form.HTMLViewer().isVisible());
    EXPECT_FALSE(form.RichEditor().isVisible());
    EXPECT_TRUE(form.HTMLViewer().toPlainText().contains("Write to Anna"));
    EXPECT_EQ(statuses_.back(), "HTML display mode");
    EXPECT_FALSE(HandoverFileExists(TempHtmlFile()));
    SaveScreenshot(form, "editor-html-display");
    // A mailto link prepares a new message to that address and switches the main window to the
    // send view.
    form.HtmlLinkClicked("mailto:anna@example.org");
    EXPECT_EQ(state_.OpenMode, omNewToAddress);
    EXPECT_EQ(state_.CurrentMailFile, "anna@example.org");
    ASSERT_FALSE(window_.SwitchedViews.empty());
    EXPECT_EQ(window_.SwitchedViews.back(), vmSend);
    // A file link is only named in the status panel; the host's OpenUrl is never called.
    form.HtmlLinkClicked("setup.exe -install");
    EXPECT_EQ(window_.StatusPanel(spMessage), "setup.exe -install") << "a program is named, never run";
    EXPECT_TRUE(opened_.empty());
    // Calling it again toggles back to the editor.
    form.ActionHTMLViewExecute();
    EXPECT_TRUE(form.RichEditor().isVisible());
    EXPECT_EQ(statuses_.back(), "RTF editing mode");
}

// Text links go through EditorLinkUrl's rules and reach the host's OpenUrl in click order.
TEST_F(EditFormTest, TextLinksOpenByTheLinkRules)
{
    TEditForm& form = Form(ttRichText);
    form.OpenTextLink("www.example.org");
    form.OpenTextLink("anna@example.org");
    EXPECT_EQ(opened_, (std::vector<std::string>{"http://www.example.org", "mailto:anna@example.org"}));
}

// Link detection runs on queued events, so processEvents follows every edit. The URL must stay
// plain until a blank follows, then becomes an anchor with the URL as href; the word after it must
// not be included.
TEST_F(EditFormTest, TypedLinkBecomesALinkOnceABlankFollows)
{
    TEditForm& form = Form(ttRichText);
    form.RichEditor().setPlainText("See ");
    form.RichEditor().moveCursor(QTextCursor::End);
    QApplication::processEvents();
    form.RichEditor().textCursor().insertText("http://example.org");
    QApplication::processEvents();
    EXPECT_FALSE(form.RichEditor().document()->find("example").charFormat().isAnchor());
    for (QChar c : QString(" today")) {
        form.RichEditor().textCursor().insertText(c);
        QApplication::processEvents();
    }
    QApplication::processEvents();
    const QTextCharFormat link = form.RichEditor().document()->find("example").charFormat();
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), "http://example.org");
    EXPECT_FALSE(form.RichEditor().document()->find("today").charFormat().isAnchor());
}

// The dialog's answer supplies the path, the file's RTF lands at the caret (here the end), and its
// bold survives. The first dialog asked carries the text "Insert file".
TEST_F(EditFormTest, InsertFileTakesTheFileAtTheCaret)
{
    TEditForm& form = Form(ttRichText);
    const fs::path file = home_.Folder() / "part.rtf";
    std::ofstream(file, std::ios::binary) << BoldRtf("inserted ", "bold");
    form.RichEditor().setPlainText("Start: ");
    form.RichEditor().moveCursor(QTextCursor::End);
    dialogs_.Answer(file.string());
    form.ActionInsFileExecute();
    EXPECT_EQ(form.RichEditor().toPlainText(), "Start: inserted bold");
    EXPECT_TRUE(HasBoldWord(*form.RichEditor().document(), "bold"));
    EXPECT_EQ(dialogs_.Calls().front().Text, "Insert file");
}

// Skips every spelling test when language 1033 is not among the installed dictionaries. GTEST_SKIP
// in SetUp skips the test body.
class EditFormSpellingTest : public EditFormTest {
protected:
    void SetUp() override
    {
        EditFormTest::SetUp();
        const auto available = AvailableSpellLanguages();
        if (std::find(available.begin(), available.end(), 1033) == available.end())
            GTEST_SKIP() << "en_US dictionary not installed";
    }
};

// Position 6 lies inside "house". A right word gives no menu, reports itself in the status panel
// and beeps.
TEST_F(EditFormSpellingTest, RightWordShowsIsCorrectAndNoMenu)
{
    TEditForm& form = Form(ttRichText);
    form.RichEditor().setPlainText("The house stands");
    EXPECT_EQ(form.SpellingSuggestions(6), nullptr);
    EXPECT_EQ(window_.StatusPanel(spMessage), "house is correct");
    EXPECT_EQ(dialogs_.Calls().back().Kind, "Beep");
}

// Position 4 lies inside "recieve". The menu opens with the orthography entry on F7, then Add word
// and a separator, followed by the suggestions; triggering one replaces the word.
TEST_F(EditFormSpellingTest, WrongWordOffersSuggestionsThatReplaceIt)
{
    TEditForm& form = Form(ttRichText);
    form.RichEditor().setPlainText("I recieve mail");
    QMenu* menu = form.SpellingSuggestions(4);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "orthography");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(items[1]->text(), "Add word");
    EXPECT_TRUE(items[2]->isSeparator());
    QAction* receive = nullptr;
    for (QAction* item : items) {
        if (item->text() == "receive")
            receive = item;
    }
    ASSERT_NE(receive, nullptr);
    receive->trigger();
    EXPECT_EQ(form.RichEditor().toPlainText(), "I receive mail");
    // Position 0 is on "I", a single letter, for which no menu is offered.
    EXPECT_EQ(form.SpellingSuggestions(0), nullptr) << "one letter is no word";
}

// Only "wrodd" (start 5, length 5) gets the spell-check underline. Highlighting runs in the
// background, so the loops wait until Pending is false. Turning marking off clears the formats
// again.
TEST_F(EditFormSpellingTest, UnderlineMarksOnlyMisspeltWords)
{
    TEditForm& form = Form(ttRichText);
    form.RichEditor().setPlainText("Good wrodd here");
    form.Action("ActionSpellMark")->setChecked(true);
    while (form.Highlighter().Pending())
        QApplication::processEvents();
    const QList<QTextLayout::FormatRange> formats = form.RichEditor().document()->firstBlock().layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 5);
    EXPECT_EQ(formats[0].length, 5);
    EXPECT_EQ(formats[0].format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
    form.Action("ActionSpellMark")->setChecked(false);
    while (form.Highlighter().Pending())
        QApplication::processEvents();
    EXPECT_TRUE(form.RichEditor().document()->firstBlock().layout()->formats().isEmpty());
}

// The scripted Yes answers the question about creating the user dictionary. The dialog is
// modeless, titled with the language name, and starts by selecting the first wrong word.
TEST_F(EditFormSpellingTest, SpellingDialogWalksAndFinishes)
{
    TEditForm& form = Form(ttRichText);
    form.show();
    form.RichEditor().setPlainText("Ths text has one wrodd.");
    form.RichEditor().document()->setModified(false);
    dialogs_.Answer(mrYes);  // create the user dictionary
    form.ActionSpellExecute();
    EXPECT_TRUE(fs::exists(UserDictionaryPath(1033)));
    TSpellDialog* dialog = form.SpellDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Spelling " + FindSpellLanguage(1033)->name);
    EXPECT_EQ(form.RichEditor().textCursor().selectedText(), "Ths");
    auto* suggestions = dialog->findChild<QListWidget*>("ListSuggestions");
    const QList<QListWidgetItem*> this_ = suggestions->findItems("This", Qt::MatchExactly);
    ASSERT_EQ(this_.size(), 1);
    // Picking a suggestion fills the change-to field; Change replaces the word and selects the
    // next wrong one.
    suggestions->setCurrentItem(this_.front());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("EditChangeTo")->text(), "This");
    SaveScreenshot(*dialog, "editor-spelling-dialog");
    dialog->findChild<QPushButton*>("BtnChange")->click();
    EXPECT_EQ(form.RichEditor().textCursor().selectedText(), "wrodd");
    dialog->findChild<QLineEdit*>("EditChangeTo")->setText("word");
    // After the last wrong word, queued work has to run before the finish question can be checked.
    dialog->findChild<QPushButton*>("BtnChange")->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs_.Asked("Spelling finished"));
    EXPECT_EQ(form.RichEditor().toPlainText(), "This text has one word.");
    EXPECT_TRUE(form.RichEditor().document()->isModified());
}

// The chosen language is kept in the shared state_, so a second form built on it starts with 1031
// in both speller and combo box.
TEST_F(EditFormSpellingTest, LanguageChoiceIsStoredAsSpellLang)
{
    TEditForm& form = Form(ttRichText);
    auto* languages = form.findChild<QComboBox*>("Languages");
    ASSERT_NE(languages, nullptr);
    ASSERT_GE(languages->findData(1031), 0);
    form.LanguageChanged(1031);
    EXPECT_EQ(form.Speller().LanguageId(), 1031);
    TEditForm& again = Form(ttRichText);
    EXPECT_EQ(again.Speller().LanguageId(), 1031);
    EXPECT_EQ(again.findChild<QComboBox*>("Languages")->currentData().toInt(), 1031);
}

// Replace buttons stay off until something is found. An empty search and a miss each give a
// message, and a miss leaves the caret at 0.
TEST_F(EditFormTest, SearchBarFindsReplacesAndCounts)
{
    TEditForm& form = Form(ttRichText);
    form.show();
    form.RichEditor().setPlainText("a banana\nand a cabana");
    form.Action("ActionSearch")->trigger();
    TPanelSearch& bar = form.PanelSearch();
    EXPECT_TRUE(bar.isVisible());
    auto* replace = bar.findChild<QPushButton*>("BtnReplace");
    auto* replaceAll = bar.findChild<QPushButton*>("BtnReplAll");
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_FALSE(replaceAll->isEnabled());
    bar.BtnFindClick();
    EXPECT_TRUE(dialogs_.Asked("Empty search string"));
    bar.FindTextBox()->setCurrentText("zebra");
    bar.BtnFindClick();
    EXPECT_TRUE(dialogs_.Asked("Text \xC2\xAB" "zebra\xC2\xBB not found"));
    EXPECT_EQ(dialogs_.Calls().back().Caption, "Message");
    EXPECT_EQ(form.RichEditor().textCursor().position(), 0);
    bar.FindTextBox()->setCurrentText("a");
    bar.BtnFindClick();
    EXPECT_TRUE(replaceAll->isEnabled());
    EXPECT_EQ(form.RichEditor().textCursor().selectionStart(), 0);
    bar.findChild<QLineEdit*>("EditReplace")->setText("aa");
    SaveScreenshot(form, "editor-search-bar");
    // The caret goes back to the start so replace-all covers the whole text. "a banana\nand a
    // cabana" holds 1 + 3 + 1 + 1 + 3 = 9 hits, each replaced once though "aa" contains "a".
    QTextCursor start(form.RichEditor().document());
    form.RichEditor().setTextCursor(start);
    bar.BtnReplAllClick();
    EXPECT_EQ(dialogs_.Texts("MessageDlg").back(), "9 replacements performed");
    EXPECT_EQ(form.RichEditor().toPlainText(), "aa baanaanaa\naand aa caabaanaa");
    EXPECT_GE(bar.FindTextBox()->findText("a"), 0) << "the search text joins the history";
}

}  // namespace
