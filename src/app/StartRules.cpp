// Program settings are written only by "&Apply"; the safety lists and the .eml registration
// take effect the moment they are changed, each on its own.
#include "app/StartRules.h"

#include <algorithm>
#include <cctype>

#include "mime/msExceptions.h"
#include "platform/EmlRegistration.h"
#include "platform/RegistrySettings.h"

const std::string RegistrationInfo =
    "Opening files, having \"EML\" as extention, by double clicking can be converted at the Windows system "
    "control for to be performed by Tarnwel Brisko.\r\nSetting can any time be reversed to the initial condition.";

const std::string RegistrationExplanation =
    "Opening eMail files by double click\n\n"
    "Files with the extension .eml hold one eMail each. The desktop opens them with the program that is "
    "registered as the default handler of the type message/rfc822.\n\n"
    "Check the box and press \"OK apply\" to make Tarnwel Brisko that program. Brisko then installs the "
    "file brisko.desktop among your applications and names it as the default handler in your mimeapps.list.\n\n"
    "The handler that was registered before Brisko changed anything is kept. Uncheck the box and press "
    "\"OK apply\" to make it the default handler again. Do this before you remove Tarnwel Brisko from your "
    "computer, so that .eml files open with the earlier program again.";

namespace {
// Only spaces and tabs are stripped from both ends. An empty text, or one made only of these,
// gives an empty string.
std::string Trim(const std::string& text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Converts byte by byte with std::toupper under the current C locale. The cast to unsigned char
// keeps bytes above 127 from reaching toupper as negative values.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Entries of the safety lists are compared without regard to letter case, as the receive
// filter looks them up.
bool Contains(const std::vector<std::string>& list, const std::string& entry)
{
    // The wanted entry is upper-cased once and each list entry per comparison, so ".exe" matches
    // ".EXE". The scan is linear.
    const std::string wanted = Upper(entry);
    return std::any_of(list.begin(), list.end(), [&wanted](const std::string& e) { return Upper(e) == wanted; });
}
}  // namespace

// The dialogs, the settings record and the components are held by reference and must outlive the
// rules; the host hooks are moved in.
TStartRules::TStartRules(TDialogs& dialogs, TProgRec& prog, TProgComponents& components, TStartHost host)
    : dialogs_(dialogs), prog_(prog), components_(components), host_(std::move(host))
{
}

void TStartRules::Open()
{
    // Open copies the record into the fields each time it runs, so field values left unapplied
    // from an earlier opening are replaced.
    fields_.MailPath = prog_.MailPath;
    fields_.RemaindTime = prog_.RemaindTime;
    fields_.AutoDial = prog_.AutoDial;
    fields_.ShowRASPanel = prog_.RASPanel;
    fields_.AskPassword = prog_.AskPassword;
    fields_.Maximized = prog_.ShowMaxi;
    fields_.PostIt = prog_.ShowPostIt;
    fields_.HintWin = prog_.PostItIndex;
    fields_.Remainder = prog_.WithSound;
    // The sound radio index follows WaveSound: true gives 1 (sound system), false gives 0 (loud
    // speaker).
    fields_.Sound = prog_.WaveSound ? 1 : 0;
    fields_.RetrieveMode = prog_.RtrvMode;
    fields_.CheckPostIn = prog_.CheckPostIn;
    // The two safety lists come from their registry sections, not from the settings record.
    ReadRegistryList(BriskoRegistryKey, LockExtSection, false, fields_.LockExt);
    ReadRegistryList(BriskoRegistryKey, BlockURLSection, false, fields_.BlockURL);
    if (host_.MailFont)
        mailFont_ = host_.MailFont();
    else
        mailFont_ = TFontChoice{prog_.FontName, prog_.FontSize};
    // Both change flags start cleared, so a fresh opening shows Apply and the registration button
    // disabled.
    applyEnabled_ = false;
    emlApplyEnabled_ = false;
    // A registration that cannot be read is reported; the settings stay editable.
    try {
        SaveOriginalEmlHandler();
        ReadRegistration();
    } catch (const Exception& error) {
        dialogs_.MessageDlg(error.Message(), mtError, mbOK);
    }
}

void TStartRules::ReadRegistration()
{
    // Refreshes the handler text, the registered flag and the check box together, so the box loses
    // any click not yet applied.
    emlHandler_ = CurrentEmlHandler();
    emlRegistered_ = EmlRegisteredToBrisko();
    fields_.EMLSet = emlRegistered_;
}

void TStartRules::RemaindTimeChanged(int minutes)
{
    // Unlike most fields, the interval also goes into the record immediately. Cancel clears only
    // the flag and leaves this value in the record, and writing the settings out still needs
    // Apply.
    fields_.RemaindTime = minutes;
    prog_.RemaindTime = minutes;
    applyEnabled_ = true;
}

void TStartRules::BrowseMailPath()
{
    std::optional<std::string> folder = dialogs_.BrowseFolder("eMail working folder", fields_.MailPath);
    // A cancelled dialog or the same folder leaves the fields and the Apply flag untouched. A new
    // folder goes into the record at once, like the interval.
    if (!folder || *folder == fields_.MailPath)
        return;
    fields_.MailPath = *folder;
    prog_.MailPath = *folder;
    applyEnabled_ = true;
}

void TStartRules::ChooseMailFont()
{
    std::optional<TFontChoice> font = dialogs_.ChooseFont(mailFont_);
    if (!font)
        return;
    mailFont_ = *font;
    // The host gets the font at once, but the record's FontName and FontSize change only on Apply.
    if (host_.SetMailFont)
        host_.SetMailFont(mailFont_);
    applyEnabled_ = true;
}

void TStartRules::PostItChanged(bool checked)
{
    // This flag also drives HintWinEnabled, and the one below drives SoundEnabled; each enables
    // its radio group.
    fields_.PostIt = checked;
    applyEnabled_ = true;
}

void TStartRules::RemainderChanged(bool checked)
{
    fields_.Remainder = checked;
    applyEnabled_ = true;
}

void TStartRules::Apply()
{
    // Apply copies every field and the chosen font into the record. It writes them, together with
    // the components' ShowHint, in one WriteProgramSettings call, and then runs the host hook so
    // the main window sees the written values.
    components_.ShowHint = fields_.PostIt;
    prog_.RemaindTime = fields_.RemaindTime;
    prog_.WithSound = fields_.Remainder;
    prog_.ShowMaxi = fields_.Maximized;
    prog_.AskPassword = fields_.AskPassword;
    prog_.MailPath = fields_.MailPath;
    prog_.RtrvMode = fields_.RetrieveMode;
    prog_.RASPanel = fields_.ShowRASPanel;
    prog_.FontName = mailFont_.Name;
    prog_.FontSize = mailFont_.Size;
    prog_.ShowPostIt = fields_.PostIt;
    prog_.AutoDial = fields_.AutoDial;
    // Any sound index other than 1, including -1 when no radio is checked, stores false.
    prog_.WaveSound = fields_.Sound == 1;
    prog_.PostItIndex = fields_.HintWin;
    prog_.CheckPostIn = fields_.CheckPostIn;
    WriteProgramSettings(prog_, components_);
    if (host_.ApplySettings)
        host_.ApplySettings();
    // If writing or the hook raises, this line is not reached and Apply stays enabled.
    applyEnabled_ = false;
}

void TStartRules::CloseQuery()
{
    // No discards the pending changes only by clearing the flag; values the interval or folder
    // already put into the record stay there. If Apply raises, the flag is not cleared and the
    // exception leaves CloseQuery.
    if (applyEnabled_ && dialogs_.MessageDlg("Save modification?", mtConfirmation, mbYesNo) == mrYes)
        Apply();
    applyEnabled_ = false;
}

void TStartRules::WriteList(const std::string& section, const std::vector<std::string>& list)
{
    // The whole list replaces its registry section. The main window then reloads both lists, so
    // the receive filter uses the new entries.
    WriteRegistryList(BriskoRegistryKey, section, list);
    if (host_.ReloadSafetyLists)
        host_.ReloadSafetyLists();
}

void TStartRules::AddLockExt()
{
    std::optional<std::string> answer = dialogs_.InputBox("Add extention", "Format f.i.: .EXE", ".");
    if (!answer)
        return;
    // Example: " exe " becomes "EXE" and then ".EXE". "tar.gz" already has a dot and becomes
    // "TAR.GZ" without a dot added.
    std::string extension = Upper(Trim(*answer));
    if (extension.find('.') == std::string::npos)
        extension = "." + extension;
    // A lone dot would lock every attachment without an extension.
    if (extension == ".")
        return;
    // A duplicate is not added, but the list is still written and the host still reloads.
    if (!Contains(fields_.LockExt, extension))
        fields_.LockExt.push_back(extension);
    WriteList(LockExtSection, fields_.LockExt);
}

void TStartRules::RemoveLockExt(int index)
{
    // An index of -1, as from a list without a selection, or one past the end changes nothing.
    if (index < 0 || index >= static_cast<int>(fields_.LockExt.size()))
        return;
    fields_.LockExt.erase(fields_.LockExt.begin() + index);
    WriteList(LockExtSection, fields_.LockExt);
}

void TStartRules::AddBlockURL()
{
    std::optional<std::string> answer =
        dialogs_.InputBox("Add address", "Format f. i.: john.doe@example.com", "");
    if (!answer)
        return;
    // Addresses are trimmed but keep their letter case. Duplicates are found without regard to
    // case, so "A@x" is not added beside "a@x".
    std::string address = Trim(*answer);
    if (address.empty())
        return;
    if (!Contains(fields_.BlockURL, address))
        fields_.BlockURL.push_back(address);
    WriteList(BlockURLSection, fields_.BlockURL);
}

void TStartRules::RemoveBlockURL(int index)
{
    if (index < 0 || index >= static_cast<int>(fields_.BlockURL.size()))
        return;
    fields_.BlockURL.erase(fields_.BlockURL.begin() + index);
    WriteList(BlockURLSection, fields_.BlockURL);
}

void TStartRules::EMLSetChanged(bool checked)
{
    // Only the box and the flag of its button change; the registration itself waits for
    // EMLOkApply.
    fields_.EMLSet = checked;
    emlApplyEnabled_ = true;
}

void TStartRules::EMLOkApply()
{
    // The box decides the direction. Checked registers this program for both .eml files and mailto
    // links; unchecked restores both. Answering No in either branch changes nothing.
    if (fields_.EMLSet) {
        if (dialogs_.MessageDlg("Setting for files with type \".EML\"\r\nReally chage to \"TWL Brisko\"?",
                                mtConfirmation, mbYesNo) == mrYes) {
            RegisterEml(host_.ProgramPath);
            RegisterMailto(host_.ProgramPath);
            dialogs_.MessageDlg("IMPORTANT:\rIf you intend to de-install the Tarnwel Brisko,\r"
                                "you must RESET to initial condition BEFORE de-Installation!",
                                mtInformation, mbOK);
        }
    } else if (dialogs_.MessageDlg("Setting for files with type \".EML\"\r\nReally change back to initial setting?",
                                   mtConfirmation, mbYesNo) == mrYes) {
        RestoreEml();
        RestoreMailto();
    }
    // The box follows what is registered now, also when the user said No.
    ReadRegistration();
    emlApplyEnabled_ = false;
}

void TStartRules::ShowRegistrationHelp()
{
    dialogs_.ShowText("Textanzeige", RegistrationExplanation);
}
