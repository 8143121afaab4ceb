// The editor works on the live record of the active set: the time-out and the dial-up entry
// take effect at once, everything else when saved. Set names become file names in the data
// root, so every name the user types is reduced to a plain file name first.
#include "app/SetEditorRules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "mime/msExceptions.h"
#include "platform/RegistrySettings.h"
#include "platform/SetSecurity.h"

namespace {
// Registry section holding the names of the sets whose CheckerAcc box is checked; checkAss_
// mirrors it in memory.
const std::string CheckAssSection = "CheckAss";

const std::string NoEntryWarning = "A RAS entry is is not yet installed!\n\r"
                                   "The Brisko needs at least one RAS entry.\n\r"
                                   "Start \"Edit entry\" for introducing new entry!";
// Set once the user has answered NoEntryWarning.
const std::string NoEntryAnswered = "NoEntryAnswered";

// Removes spaces only; tabs and other blanks stay.
std::string RemoveBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
}  // namespace

// Example: "C:\My Sets\home.ini" loses its blanks, everything up to the last slash or backslash,
// and everything from the last dot, leaving "home". An answer such as ".ini" reduces to "", which
// every caller rejects.
std::string SetNameFromAnswer(const std::string& answer)
{
    std::string name = RemoveBlanks(answer);
    std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// Cuts at limit bytes without splitting a UTF-8 character. It looks back at most three bytes from
// text[limit], the first byte dropped. Example: "ab" + C3 A9 + "c" with limit 3 has a continuation
// byte at index 3, so end goes back to 2, where the lead byte C3 is found, and the result is "ab".
std::string CutText(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    // Only a sequence that really started below the limit is dropped; 8-bit text that is not
    // UTF-8 is cut at the limit.
    if (end < limit && (static_cast<unsigned char>(text[end]) & 0xC0) != 0xC0)
        end = limit;
    return text.substr(0, end);
}

// Accepts an optional sign followed only by digits: "+12" gives 12, while "", "-", " 5" and "1.0"
// throw EConvertError. A value that leaves int's range, or overflows strtol itself, throws as
// well.
int TextToInteger(const std::string& text)
{
    const std::string error = "'" + text + "' is not a valid integer value";
    std::size_t digits = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        throw EConvertError(error);
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw EConvertError(error);
    return static_cast<int>(value);
}

// Holds references to the dialogs, dial-up, program and client records and the maximum mail size,
// so all of them must outlive the editor.
TSetEditorRules::TSetEditorRules(TDialogs& dialogs, const TDialUp& dialUp, TProgRec& prog, TClientRec& client,
                                 int& mailMaxSize, TSetEditorHost host)
    : dialogs_(dialogs), dialUp_(dialUp), prog_(prog), client_(client), mailMaxSize_(mailMaxSize),
      host_(std::move(host))
{
}

// Resets the pending new-set state and reads the dial-up entries once for the editor's lifetime.
// The flag is written whatever the user answers.
void TSetEditorRules::Create()
{
    pendingName_.clear();
    newSet_ = false;
    entries_ = dialUp_.Entries();
    fields_.RASService = client_.RASService;
    // Said once: on a machine without dial-up profiles every opening would say it again.
    if (entries_.empty() && ReadRegistryText(BriskoRegistryKey, ProgramSettingsSection, NoEntryAnswered, "0") != "1") {
        dialogs_.MessageDlg(NoEntryWarning, mtWarning, mbYesNo);
        WriteRegistryFlag(BriskoRegistryKey, ProgramSettingsSection, NoEntryAnswered, true);
    }
}

void TSetEditorRules::Activate()
{
    // The fields are filled before an empty set name is replaced by "NewSet", so the CheckerAcc
    // lookup in FillFromRecord uses the name as it was.
    FillFromRecord();
    if (prog_.DFUIniName.empty())
        prog_.DFUIniName = "NewSet";
}

// Copies the record into the edit fields, with numbers as text. saveEnabled_ is cleared before
// LoadCheckAss, so pruning a vanished set from the checker list leaves Save enabled.
void TSetEditorRules::FillFromRecord()
{
    fields_.IniDescript = client_.IniDescript;
    fields_.MailMax = std::to_string(mailMaxSize_);
    fields_.Timeout = client_.Timeout;
    fields_.RASService = client_.RASService;
    fields_.LANAccess = client_.LANClient;
    fields_.CharSet = client_.CharSet;
    fields_.Encoding = client_.Encoding;
    fields_.MailAddress = client_.MailAddress;
    fields_.MailName = client_.MailName;
    fields_.RetAddress = client_.ReturAddress;
    fields_.POPServer = client_.POPServer;
    fields_.POPUser = client_.UserName;
    fields_.POPPassword = client_.Password;
    fields_.POPPort = std::to_string(client_.POPPort);
    fields_.SMTPServer = client_.SMTPServer;
    fields_.SMTPPort = std::to_string(client_.SMTPPort);
    fields_.SMTPIdent = client_.SMTPIdent;
    fields_.POPSecurity = client_.POPSecurity;
    fields_.POPTrustedCert = client_.POPTrustedCert;
    fields_.SMTPSecurity = client_.SMTPSecurity;
    fields_.SMTPTrustedCert = client_.SMTPTrustedCert;
    fields_.SMTPUser = client_.SMTPUser;
    fields_.SMTPPassword = client_.SMTPPassword;
    fields_.SMTPAuthWithoutTLS = client_.SMTPAuthWithoutTLS;
    // For example, a long description is cut so the caption stays within 77 bytes.
    caption_ = CutText("RAS setting for: " + client_.IniDescript, 77);
    saveEnabled_ = false;
    LoadCheckAss();
    fields_.CheckerAcc = checkAss_.count(prog_.DFUIniName) > 0;
}

// Sets whose file has gone are dropped; the next save writes the shorter list.
void TSetEditorRules::LoadCheckAss()
{
    std::vector<std::string> list;
    ReadRegistryList(BriskoRegistryKey, CheckAssSection, false, list);
    checkAss_.clear();
    for (const std::string& name : list) {
        std::error_code error;
        // The error_code overload does not throw; a path that cannot be checked counts as gone.
        if (std::filesystem::exists(ConnectionSetPath(name), error))
            checkAss_.insert(name);
        else
            saveEnabled_ = true;
    }
}

// Another set of that name would be replaced whole, its password included: only on Yes.
bool TSetEditorRules::MayReplaceSet(const std::string& name) const
{
    std::error_code error;
    if (!std::filesystem::exists(ConnectionSetPath(name), error))
        return true;
    return dialogs_.MessageDlg("Setting file [" + name + "] exists already.\rReplace it?", mtConfirmation,
                               mbYesNo) == mrYes;
}

// While a new set is pending, its name is not yet DFUIniName, so checker changes go to the pending
// name.
const std::string& TSetEditorRules::TargetName() const
{
    return newSet_ ? pendingName_ : prog_.DFUIniName;
}

// Writes straight into the client record as well as the field, unlike most other change handlers.
void TSetEditorRules::TimeoutChanged(int seconds)
{
    fields_.Timeout = seconds;
    client_.Timeout = seconds;
    saveEnabled_ = true;
}

void TSetEditorRules::EntryChanged(int index)
{
    fields_.RASService = index;
    client_.RASService = index;
    saveEnabled_ = true;
}

// Only the field changes; the record takes it on Save.
void TSetEditorRules::LANAccessChanged(bool checked)
{
    fields_.LANAccess = checked;
    saveEnabled_ = true;
}

void TSetEditorRules::CheckerAccChanged(bool checked)
{
    // Only the in-memory list changes; StoreToRecord writes it to the registry.
    fields_.CheckerAcc = checked;
    if (checked)
        checkAss_.insert(TargetName());
    else
        checkAss_.erase(TargetName());
    saveEnabled_ = true;
}

void TSetEditorRules::POPSecurityChanged(int choice)
{
    fields_.POPSecurity = choice;
    // The port text is passed along with the new choice and the usual port, and the result
    // replaces the field.
    fields_.POPPort = ProposedPort(fields_.POPPort, choice, UsualPopPort);
    saveEnabled_ = true;
}

void TSetEditorRules::SMTPSecurityChanged(int choice)
{
    fields_.SMTPSecurity = choice;
    fields_.SMTPPort = ProposedPort(fields_.SMTPPort, choice, UsualSmtpPort);
    saveEnabled_ = true;
}

// The parsed values are discarded; the call is only there to throw. MailMax must parse even when
// empty, but empty ports pass because StoreToRecord fills them with 110 and 25.
void TSetEditorRules::CheckNumbers() const
{
    TextToInteger(fields_.MailMax);
    if (!fields_.POPPort.empty())
        TextToInteger(fields_.POPPort);
    if (!fields_.SMTPPort.empty())
        TextToInteger(fields_.SMTPPort);
}

// Text fields are cut to per-field byte limits with CutText. Empty ports are filled into the
// fields as well as the record, so the editor shows the defaults afterwards.
void TSetEditorRules::StoreToRecord()
{
    client_.LANClient = fields_.LANAccess;
    client_.RASService = fields_.RASService;
    client_.IniDescript = CutText(fields_.IniDescript, 60);
    client_.Timeout = fields_.Timeout;
    mailMaxSize_ = TextToInteger(fields_.MailMax);
    client_.CharSet = fields_.CharSet;
    client_.Encoding = fields_.Encoding;
    client_.Password = CutText(fields_.POPPassword, 25);
    client_.UserName = CutText(fields_.POPUser, 40);
    client_.POPServer = CutText(fields_.POPServer, 40);
    if (fields_.POPPort.empty())
        fields_.POPPort = "110";
    client_.POPPort = TextToInteger(fields_.POPPort);
    client_.MailAddress = CutText(fields_.MailAddress, 40);
    client_.MailName = CutText(fields_.MailName, 40);
    client_.SMTPServer = CutText(fields_.SMTPServer, 40);
    if (fields_.SMTPPort.empty())
        fields_.SMTPPort = "25";
    client_.SMTPPort = TextToInteger(fields_.SMTPPort);
    client_.SMTPIdent = fields_.SMTPIdent;
    client_.ReturAddress = CutText(fields_.RetAddress, 40);
    client_.POPSecurity = fields_.POPSecurity;
    client_.POPTrustedCert = CutText(fields_.POPTrustedCert, 255);
    client_.SMTPSecurity = fields_.SMTPSecurity;
    client_.SMTPTrustedCert = CutText(fields_.SMTPTrustedCert, 255);
    client_.SMTPUser = CutText(fields_.SMTPUser, 255);
    client_.SMTPPassword = CutText(fields_.SMTPPassword, 255);
    client_.SMTPAuthWithoutTLS = fields_.SMTPAuthWithoutTLS;
    WriteRegistryList(BriskoRegistryKey, CheckAssSection, {checkAss_.begin(), checkAss_.end()});
}

// EConvertError from CheckNumbers leaves this method and reaches the caller with nothing written.
void TSetEditorRules::Save()
{
    // A number that does not parse stops the save before the set's name, the selection list
    // or the record change.
    CheckNumbers();
    if (newSet_) {
        prog_.DFUIniName = pendingName_;
        // The result of AddSetRow is ignored here; the set is saved either way.
        if (host_.AddSetRow)
            host_.AddSetRow(pendingName_, fields_.IniDescript);
        // The row is there now: a second save of the same set must not add it again.
        newSet_ = false;
    }
    StoreToRecord();
    // The active set's name is stored before its file is written, and the host is told to apply it
    // only after the file exists.
    WriteRegistryText(BriskoRegistryKey, ProgramSettingsSection, "DFUIniName", prog_.DFUIniName);
    WriteConnectionSet(ConnectionSetPath(prog_.DFUIniName), client_, mailMaxSize_);
    if (host_.ApplyConnectionSet)
        host_.ApplyConnectionSet();
    saveEnabled_ = false;
}

// Rereads the file after any save so the record holds exactly what was written, cut lengths
// included.
void TSetEditorRules::OkApply()
{
    if (saveEnabled_)
        Save();
    ReadConnectionSet(ConnectionSetPath(prog_.DFUIniName), client_, mailMaxSize_);
}

void TSetEditorRules::CloseQuery()
{
    // On No, the time-out and dial-up entry already written into the record stay there; only the
    // flag is cleared.
    if (saveEnabled_ && dialogs_.MessageDlg("Save modified data?", mtConfirmation, mbYesNo) == mrYes)
        Save();
    saveEnabled_ = false;
}

void TSetEditorRules::NewEntry()
{
    // The previous pending name is offered again, so a second attempt starts from it. Cancel
    // leaves everything unchanged.
    std::optional<std::string> answer = dialogs_.InputBox("New entry name", "Insert name", pendingName_);
    if (!answer)
        return;
    std::string name = SetNameFromAnswer(*answer);
    if (name.empty() || !MayReplaceSet(name))
        return;
    // Only the fields change; the record and the file wait for Save. Example: "My Home.ini"
    // becomes the pending name "MyHome".
    pendingName_ = name;
    caption_ = "New RAS entry setting: " + name;
    fields_.POPPassword.clear();
    fields_.POPUser.clear();
    fields_.POPServer.clear();
    fields_.SMTPServer.clear();
    fields_.MailAddress.clear();
    fields_.MailName.clear();
    fields_.POPPort = "110";
    fields_.SMTPPort = "25";
    fields_.POPSecurity = fields_.SMTPSecurity = ssNone;
    fields_.POPTrustedCert.clear();
    fields_.SMTPTrustedCert.clear();
    fields_.SMTPUser.clear();
    fields_.SMTPPassword.clear();
    fields_.SMTPAuthWithoutTLS = false;
    fields_.Timeout = 60;
    fields_.CharSet = client_.CharSet;
    fields_.Encoding = client_.Encoding;
    fields_.IniDescript = "New";
    fields_.RASService = client_.RASService;
    fields_.MailMax = std::to_string(mailMaxSize_);
    // Without a dial-up entry there is nothing to dial: the new set reaches its servers directly.
    fields_.LANAccess = entries_.empty();
    saveEnabled_ = true;
    newSet_ = true;
}

void TSetEditorRules::CopyEntry()
{
    std::optional<std::string> answer =
        dialogs_.InputBox("Copy [" + prog_.DFUIniName + "] as...", "New name", prog_.DFUIniName);
    // The answer is compared with the current name both raw and after reduction, so "x.ini" cannot
    // copy set x onto itself.
    if (!answer || answer->empty() || *answer == prog_.DFUIniName)
        return;
    std::string name = SetNameFromAnswer(*answer);
    if (name.empty() || name == prog_.DFUIniName || !MayReplaceSet(name))
        return;
    const std::string target = ConnectionSetPath(name);
    // The copy is written from the record, so unsaved edits other than the description are not in
    // it.
    client_.IniDescript = CutText("Copy from: " + fields_.IniDescript, 60);
    WriteConnectionSet(target, client_, mailMaxSize_);
    // If the host refuses the row, the file stays written and the active set does not change.
    if (host_.AddSetRow && !host_.AddSetRow(name, client_.IniDescript))
        return;
    prog_.DFUIniName = name;
    ReadConnectionSet(target, client_, mailMaxSize_);
    FillFromRecord();
}

// Returns true only when the file was removed. The confirmation names the set's description, not
// its file name.
bool TSetEditorRules::DeleteEntry()
{
    const std::string designation = fields_.IniDescript;
    if (dialogs_.MessageDlg("Really delete file [" + designation + "]", mtConfirmation, mbYesNo) != mrYes)
        return false;
    // Making another set active changes DFUIniName, so the deleted set's name is kept here.
    const std::string deleted = prog_.DFUIniName;
    std::error_code error;
    if (!std::filesystem::remove(ConnectionSetPath(deleted), error)) {
        dialogs_.ShowMessage("Setting file [" + designation + "]\r" + "could not been deleted");
        return false;
    }
    if (host_.RemoveSetRow)
        host_.RemoveSetRow(deleted);
    if (host_.ActivateFirstSet)
        host_.ActivateFirstSet();
    // The stored list is read afresh rather than written from checkAss_, so other unsaved checker
    // changes stay unsaved.
    std::vector<std::string> list;
    ReadRegistryList(BriskoRegistryKey, CheckAssSection, false, list);
    auto found = std::find(list.begin(), list.end(), deleted);
    if (found != list.end()) {
        list.erase(found);
        WriteRegistryList(BriskoRegistryKey, CheckAssSection, list);
    }
    checkAss_.erase(deleted);
    saveEnabled_ = false;
    return true;
}
