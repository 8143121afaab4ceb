/*
 * Implements the dialogs service with Qt widgets parented to parent_. Message boxes turn the
 * program's mb… button flags into Qt standard buttons, and the clicked Qt button back into an mr…
 * result, through ButtonMap. Input, password, file, folder, font and colour choices return
 * std::nullopt when the user cancels and the chosen value otherwise. Captions and prompts from
 * callers pass through DisplayText before Qt shows them, except in ShowText, which hands them to
 * TFormHelp unchanged. The dialog methods block until their dialog closes.
 */
#include "app/QtDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DisplayText.h"
#include "app/FormHelp.h"
#include "app/FormRasDone.h"

namespace {

// One row ties a program button flag to the Qt standard button that shows it and to the result
// MessageDlg returns when that button is clicked, so the one table serves both directions.
struct TButtonMap {
    unsigned Button;
    QMessageBox::StandardButton Standard;
    int Result;
};

// mbHelp has no row: MessageDlg adds it separately, and because it has no result here, a click on
// it falls through to mrCancel.
const TButtonMap ButtonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

// Caption for a box whose caller gave none; mtCustom, and any value outside the listed cases,
// takes the application name.
QString TypeCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    case mtCustom:
        break;
    }
    return QApplication::applicationName();
}

// mtCustom and any value outside the listed cases show no icon.
QMessageBox::Icon TypeIcon(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// Qt's file dialogs return an empty string when cancelled, so an empty path becomes nullopt.
std::optional<std::string> Chosen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

}  // namespace

// The unnamed int is the help context, accepted and not used. Example: with buttons mbYes|mbNo the
// box shows Yes and No, and clicking No returns mrNo.
int TQtDialogs::MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons, int,
                           const std::string& caption)
{
    QMessageBox box(TypeIcon(type), caption.empty() ? TypeCaption(type) : DisplayText(caption), DisplayText(text),
                    QMessageBox::NoButton, parent_);
    // Texts carry names and subjects from received mail; taken for HTML they could load files.
    box.setTextFormat(Qt::PlainText);
    for (const TButtonMap& map : ButtonMap)
        if (buttons & map.Button)
            box.addButton(map.Standard);
    // Help has no help system behind it yet; the box shows the button so that the choices
    // read as the program describes them, and it answers like Cancel.
    if (buttons & mbHelp)
        box.addButton(QMessageBox::Help);
    // With no recognised flag, for example buttons 0, the box would have no button at all, so OK
    // is added and a click on it returns mrOk.
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const TButtonMap& map : ButtonMap)
        if (clicked == map.Standard)
            return map.Result;
    // Reached when the clicked button matches no row, such as Help.
    return mrCancel;
}

// A plain box with one OK button and the application name as caption, with no icon and no result.
void TQtDialogs::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), DisplayText(text), QMessageBox::Ok,
                    parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<std::string> TQtDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                                const std::string& value)
{
    // getText sets ok to false only on cancel, so an accepted empty text returns an empty string,
    // not nullopt.
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, DisplayText(caption), DisplayText(prompt), QLineEdit::Normal,
                                               QString::fromStdString(value), &ok);
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> TQtDialogs::InputBoxPrepared(const std::string& caption, const std::string& prompt,
                                                        const std::string& value,
                                                        const std::function<void(QLineEdit&)>& prepare)
{
    // Built by hand instead of with getText so the caller can adjust the line edit before the
    // dialog opens; prepare is skipped when no line edit is found.
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(DisplayText(caption));
    dialog.setLabelText(DisplayText(prompt));
    dialog.setTextValue(QString::fromStdString(value));
    if (auto* edit = dialog.findChild<QLineEdit*>())
        prepare(*edit);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().toStdString();
}

// Closing the window or pressing Escape rejects and yields nullopt, while OK with an empty field
// yields an empty string. The widgets are children of dialog and go with it, so the text is read
// before returning.
std::optional<std::string> TQtDialogs::PasswordDialog()
{
    QDialog dialog(parent_);
    dialog.setObjectName("FormPassword");
    dialog.setWindowTitle("Insert password");
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("EditPassword");
    edit->setEchoMode(QLineEdit::Password);
    edit->setToolTip("Insert password");
    auto* ok = new QPushButton("OK", &dialog);
    ok->setObjectName("BtnOK");
    // As the default button, OK is pressed by Enter in the password field.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("  Insert the password as agreed upon with the Service Provider.  ", &dialog));
    layout->addWidget(edit);
    layout->addWidget(ok, 0, Qt::AlignRight);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text().toStdString();
}

std::optional<std::string> TQtDialogs::OpenFileName(const std::string& caption, const std::string& folder,
                                                    const std::string& filter)
{
    return Chosen(QFileDialog::getOpenFileName(parent_, DisplayText(caption), QString::fromStdString(folder),
                                               QString::fromStdString(filter)));
}

// A cancelled dialog and an empty choice both give an empty vector.
std::vector<std::string> TQtDialogs::OpenFileNames(const std::string& caption, const std::string& folder,
                                                  const std::string& filter)
{
    std::vector<std::string> files;
    for (const QString& file : QFileDialog::getOpenFileNames(parent_, DisplayText(caption), QString::fromStdString(folder),
                                                             QString::fromStdString(filter)))
        files.push_back(file.toStdString());
    return files;
}

std::optional<std::string> TQtDialogs::SaveFileName(const std::string& caption, const std::string& path,
                                                    const std::string& filter)
{
    return Chosen(QFileDialog::getSaveFileName(parent_, DisplayText(caption), QString::fromStdString(path),
                                               QString::fromStdString(filter)));
}

std::optional<std::string> TQtDialogs::BrowseFolder(const std::string& caption, const std::string& folder)
{
    return Chosen(
        QFileDialog::getExistingDirectory(parent_, DisplayText(caption), QString::fromStdString(folder)));
}

std::optional<TFontChoice> TQtDialogs::ChooseFont(const TFontChoice& current)
{
    // The dialog opens on the current choice; only family, point size, bold and italic come back.
    QFont initial(QString::fromStdString(current.Name), current.Size);
    initial.setBold(current.Bold);
    initial.setItalic(current.Italic);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent_);
    if (!ok)
        return std::nullopt;
    return TFontChoice{font.family().toStdString(), font.pointSize(), font.bold(), font.italic()};
}

std::optional<unsigned> TQtDialogs::ChooseColour(unsigned current)
{
    // Only the low 24 bits are RGB. For example, 0xAB112233 opens as 0x112233, and the returned
    // value has Qt's alpha byte masked off the same way. An invalid colour means the dialog was
    // cancelled.
    const QColor colour = QColorDialog::getColor(QColor::fromRgb(current & 0xFFFFFFu), parent_);
    if (!colour.isValid())
        return std::nullopt;
    return colour.rgb() & 0xFFFFFFu;
}

void TQtDialogs::ShowText(const std::string& caption, const std::string& text)
{
    TFormHelp form(caption, text, *this, parent_);
    form.exec();
}

int TQtDialogs::RasDoneDialog(bool terminateEnabled)
{
    TFormRasDone form(terminateEnabled, parent_);
    // Returns the form's exec result code unchanged.
    return form.exec();
}

void TQtDialogs::Beep()
{
    QApplication::beep();
}
