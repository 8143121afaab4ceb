/*
 * Supports the quarantine dialog for one held message file. TQuarRules loads the file into
 * MessageQar and turns it into a TQuarDisplay: caption, address fields, date text, header, body
 * and a prepared letter. Each new display goes to OnDisplay. Its commands ask the sender by mail,
 * save or reload a copy, print header and body, and record whether the user chose destroy or keep;
 * every message box shown through Ask rereads the held file and clears that choice.
 * QuarantineEndedInView and QuarantineEndedInMain then act on the dialog's result, deleting the
 * current mail file or moving a kept one into the postoffice folder under a name that replaces
 * nothing.
 */
#include "postoffice/QuarRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "mime/msaddred.h"
#include "platform/SetSecurity.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/ViewerRules.h"

namespace fs = std::filesystem;

namespace {

// Indexed by weekday, 0 for Sunday as computed in FormatDate.
const char* const DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// Day 0 of the date values is 1899-12-30; years 1 to 9999 can be shown.
constexpr double FirstShownDay = -693593;
// The first value that cannot be shown; values from FirstShownDay up to just below it are
// formatted.
constexpr double LastShownDay = 2958466;
// 1970-01-01 in the count that starts at 1899-12-30.
constexpr std::int64_t UnixEpochDay = 25569;

// The calendar date of a day counted from 1970-01-01.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    // Moves the count to start on 0000-03-01, so the leap day falls at the end of each counted
    // year. Days are then split into 400-year eras of 146097 days. Worked through for z = 0: era
    // 4, day-of-era 135080, year-of-era 369, day-of-year 306 and mp 10. That gives day 1, month 1
    // and year 369 + 1600 + 1 = 1970.
    z += 719468;
    // Floor division for negative days, so dates before 0000-03-01 land in the era before.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0 to 9 are March to December, 10 and 11 are January and
    // February of the next year, which is why the year gets 1 when month is 1 or 2.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool FormatDate(TDateTime value, std::string& text)
{
    // NaN, infinities and values outside years 1 to 9999 are refused; the caller then falls back
    // to another date.
    if (!std::isfinite(value) || value < FirstShownDay || value >= LastShownDay)
        return false;
    // floor rather than truncation keeps the fraction in [0, 1) for negative values, so the time
    // of day stays in range.
    const double whole = std::floor(value);
    const auto days = static_cast<std::int64_t>(whole) - UnixEpochDay;
    // Rounded to the millisecond first, so 10:12:00 stored as 10:11:59.9999 shows 10:12.
    auto minutes = static_cast<std::int64_t>(std::llround((value - whole) * 86400000.0) / 60000);
    // A fraction so close to 1 that it rounds to 1440 minutes shows as 23:59 instead of rolling
    // over to 24:00.
    minutes = std::min<std::int64_t>(minutes, 24 * 60 - 1);
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // Day 0 is a Thursday (4). C++ remainders of negative days are in -6..0, so 7 is added before
    // the final modulo.
    const int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
    char buffer[96];
    // The value 25569.5 gives days 0 and 720 minutes, shown as "Thursday 1 January 1970 12:00".
    std::snprintf(buffer, sizeof buffer, "%s %d %s %d %02d:%02d", DayNames[weekday], day, MonthNames[month - 1],
                  year, static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    text = buffer;
    return true;
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string QuarCaption(const std::string& subject, const std::string& fileName)
{
    return "eMail Quarantine - Subject: " + subject + " / File: " + FileNameOf(fileName);
}

std::string QuarLabelTop(const std::string& fileName)
{
    return "The eMail, filed as \"" + FileNameOf(fileName) +
           "\", is actual deleted from harddisk drive and moved to a protected buffer. Content and sender can "
           "now been investigated.If the eMail is after investigation not restored, it will be permanentely "
           "erased as soon as the dialog is closed.";
}

std::vector<std::string> AddressEntries(const TmsAddressList& list)
{
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < list.Count(); ++i)
        entries.push_back(list.Items(i).Address() + ", " + list.Items(i).Name());
    return entries;
}

// Where the save and reload choices begin: the user's home, where removable media show up.
std::string StartFolder()
{
    const char* home = std::getenv("HOME");
    std::error_code error;
    // With HOME unset or empty the current folder is used; if that query fails too the result is
    // empty.
    return home && *home ? std::string(home) : fs::current_path(error).string();
}

std::string ExceptionText(const std::exception& error) { return error.what(); }

// Moves `from` to `to` without ever replacing a file there: false with EEXIST when `to` is
// taken. A file from another medium is copied and then removed.
bool PlaceFile(const std::string& from, const std::string& to, std::error_code& error)
{
    // A hard link fails with EEXIST when `to` is taken, so an existing file is never replaced.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0)
            return true;
        // If the source cannot be unlinked the new link is removed again, leaving the source as
        // the only copy.
        error.assign(errno, std::generic_category());
        ::unlink(to.c_str());
        return false;
    }
    // Only a cross-device link or a file system without hard links falls through to copying; any
    // other error is returned.
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) {
        error.assign(errno, std::generic_category());
        return false;
    }
    // copy_options::none makes the copy fail with file_exists when `to` is taken, as the link
    // does.
    if (!fs::copy_file(from, to, fs::copy_options::none, error))
        return false;
    if (fs::remove(from, error))
        return true;
    std::error_code ignored;
    // If the source cannot be removed the copy is removed, so the file does not end up in both
    // places.
    fs::remove(to, ignored);
    return false;
}

}  // namespace

std::string QuarDateText(TDateTime value, TDateTime now)
{
    std::string text;
    if (FormatDate(value, text))
        return text;
    // If the message date cannot be formatted, the current time is shown instead with an
    // "Openingdate: " prefix.
    FormatDate(now, text);
    return "Openingdate: " + text;
}

TDateTime QuarNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed local-time conversion gives 0, which formats as 1899-12-30.
    if (!localtime_r(&now, &local))
        return 0;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

TQuarDisplay EmptyQuarDisplay(const std::string& fileName)
{
    TQuarDisplay display;
    display.Caption = "eMail Quarantine";
    display.LabelTop = QuarLabelTop(fileName);
    return display;
}

TQuarDisplay QuarDisplay(const TmsMessage& message, const std::string& fileName, TDateTime now)
{
    TQuarDisplay display = EmptyQuarDisplay(fileName);
    display.Subject = message.Subject();
    display.Caption = QuarCaption(display.Subject, fileName);
    display.DateHeader = GetHeaderValue(message.Headers(), "Date");
    display.DateText = QuarDateText(ShownDate(message.Headers(), fileName), now);

    const TmsAddressList& to = message.Recipients();
    // EditTo starts with a space. With more than one recipient each entry, the last included, is
    // followed by "; ", e.g. " a - [ A ]; b - [ B ]; ".
    display.EditTo = " ";
    for (std::size_t i = 0; i < to.Count(); ++i) {
        display.EditTo += to.Items(i).Address() + " - [ " + to.Items(i).Name() + " ]";
        if (to.Count() > 1)
            display.EditTo += "; ";
    }
    display.FromAddress = message.Sender().Address();
    display.FromName = message.Sender().Name();
    display.CC = AddressEntries(message.CC());
    display.BCC = AddressEntries(message.BCC());
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i) {
        const std::string& name = message.Attachments().Items(i).FileName();
        display.Attach.push_back(name);
        // Every attachment name, the last included, is followed by "; ".
        display.AttachList += name + "; ";
    }
    display.Header = message.Headers();
    // The header shown and printed ends with a Date line carrying the formatted date text.
    display.Header.push_back("Date: " + display.DateText);
    display.Body = message.Body();

    // The letter is sent as UTF-8: every piece taken from the held message is made UTF-8 on
    // its own, since a raw header may hold another 8-bit charset beside decoded words.
    display.Letter = {
        "Please confirm by return mail, that the eMail with subject \"" + ToUtf8(display.Subject) +
            "\", sent from your address [" + ToUtf8(display.FromAddress) + ", " + ToUtf8(display.FromName) +
            "] on [" + ToUtf8(display.DateHeader) + "], with attachment(s) [" + ToUtf8(display.AttachList) +
            "] is submitted from you and that the attachment(s) are tested and without any virus.",
        " ",
        "Thanks and Regards: " + ToUtf8(display.EditTo),
    };
    return display;
}

void BuildQuestionMail(TmsMessage& mail, const TmsMessage& held, const TClientRec& client, const TStringList& letter)
{
    // The mail is cleared first, then built as a UTF-8 plain-text letter from the client's
    // identity to the held message's sender.
    mail.Clear();
    mail.SetContentType("text/plain");
    mail.Sender().SetAddress(client.MailAddress);
    mail.Sender().SetName(client.MailName);
    mail.SetSubject("Question to: " + ToUtf8(held.Subject()));
    mail.SetBody(letter);
    mail.SetBodyCharset("utf-8");
    mail.Recipients().AddAddress(held.Sender().Address(), held.Sender().Name());
}

void SendQuestionMail(TmsSMTPClient& smtp, TmsPOPClient& pop, const TClientRec& client, TmsMessage& mail)
{
    smtp.SetMailMessage(&mail);
    smtp.SetHost(client.SMTPServer);
    smtp.SetPort(client.SMTPPort);
    ApplySmtpLogin(client, smtp);
    smtp.SetTimeOut(client.Timeout);
    // A POP login is made only when the client's SMTP identification asks for it and no POP
    // session is already open; only such a login of its own is ended again here.
    const bool login = client.SMTPIdent && !pop.Connected();
    try {
        if (login)
            pop.Login();
        smtp.Send();
    } catch (...) {
        // The message pointer is taken back before rethrowing, so smtp holds no pointer to the
        // caller's mail once this returns.
        smtp.SetMailMessage(nullptr);
        // A login of our own must not hold the mailbox after a failure.
        if (login && pop.Connected())
            pop.Disconnect();
        throw;
    }
    smtp.SetMailMessage(nullptr);
    if (login)
        pop.Quit();
}

TQuarRules::TQuarRules(TAppState& state, TDialogs& dialogs, TmsPOPClient& pop, std::string heldFile)
    : state_(state), dialogs_(dialogs), pop_(pop), heldFile_(std::move(heldFile)),
      display_(EmptyQuarDisplay(heldFile_))
{
    // The sending client gets a 30-second timeout, which SendQuestionMail replaces with the
    // client's own value.
    MessageQar.SetContentType("text/plain");
    SMTPClientSend.SetTimeOut(30);
}

void TQuarRules::Activate()
{
    // Every activation clears the destroy choice. Ask calls this after each message box, so a
    // chosen destroy only lasts until the next one.
    destroy_ = false;
    std::error_code error;
    if (!heldFile_.empty() && fs::exists(heldFile_, error))
        Show(heldFile_);
}

bool TQuarRules::Show(const std::string& fileName)
{
    try {
        // On a load error the display is emptied, so no part of an earlier message stays shown.
        MessageQar.LoadFromFile(fileName);
    } catch (const std::exception& error) {
        MessageQar.Clear();
        SetDisplay(EmptyQuarDisplay(fileName));
        // Reported without making the dialog active again, which would read the file again.
        dialogs_.MessageDlg(ExceptionText(error), mtError, mbOK);
        return false;
    }
    SetDisplay(QuarDisplay(MessageQar, fileName, QuarNow()));
    return true;
}

void TQuarRules::SetDisplay(TQuarDisplay display)
{
    display_ = std::move(display);
    // OnDisplay is optional; the display is stored either way.
    if (OnDisplay)
        OnDisplay(display_);
}

int TQuarRules::Ask(const std::string& text, TMsgDlgType type, unsigned buttons)
{
    const int answer = dialogs_.MessageDlg(text, type, buttons);
    // Activate rereads the held file, so the display is refreshed after every answer.
    Activate();
    return answer;
}

void TQuarRules::Report(const std::string& text) { Ask(text, mtError, mbOK); }

bool TQuarRules::SendMail()
{
    // Without a held message there is no sender to ask, and an empty letter to "<>" would be
    // reported as sent.
    if (MessageQar.Sender().Address().empty()) {
        Report(QuarNoSenderText);
        return false;
    }
    TmsMessage mail;
    std::string failure;
    if (OnBusy)
        OnBusy(true);
    try {
        BuildQuestionMail(mail, MessageQar, state_.Client, display_.Letter);
        SendQuestionMail(SMTPClientSend, pop_, state_.Client, mail);
    } catch (const std::exception& error) {
        failure = ExceptionText(error);
        // An exception with an empty text still counts as a failure.
        if (failure.empty())
            failure = "eMail sending failed";
    }
    if (OnBusy)
        OnBusy(false);
    // A beep sounds after every attempt. On failure the fixed failure notice comes first and the
    // error text second, each through Ask.
    dialogs_.Beep();
    if (failure.empty()) {
        Ask("eMail sent successful\rTerminate connection at Status-Bar!", mtInformation, mbOK);
        return true;
    }
    Ask("eMail sending failed\rTerminate connection at Status-Bar!", mtError, mbOK);
    Report(failure);
    return false;
}

int TQuarRules::Destroy()
{
    destroy_ = true;
    return qrDestroy;
}

int TQuarRules::Keep()
{
    destroy_ = false;
    return qrKeep;
}

bool TQuarRules::CanClose()
{
    if (!destroy_)
        return true;
    // Closing needs a second yes only when destroy was chosen; after the answer Ask clears that
    // choice again.
    return Ask("Delete unrecoverable from memory and hard disk?", mtWarning, mbYesNo) == mrYes;
}

bool TQuarRules::SaveExternally()
{
    const std::string start = (fs::path(StartFolder()) / QuarDefaultName).string();
    std::optional<std::string> chosen = dialogs_.SaveFileName("Save eMail", start, QuarFileFilter);
    if (!chosen || chosen->empty())
        return false;
    fs::path target(*chosen);
    // ".eml" is added only to a name without an extension, so "copy" becomes "copy.eml" while
    // "copy.txt" stays.
    if (!target.has_extension())
        target += ".eml";
    try {
        MessageQar.SaveToFile(target.string());
    } catch (const std::exception& error) {
        Report(ExceptionText(error));
        return false;
    }
    return true;
}

bool TQuarRules::Reload()
{
    std::optional<std::string> chosen = dialogs_.OpenFileName("Reload eMail", StartFolder(), QuarFileFilter);
    if (!chosen || chosen->empty())
        return false;
    // CurrentMailFile is set to the choice before it is checked, so a choice that is no regular
    // file still becomes the current file while false is returned.
    state_.CurrentMailFile = *chosen;
    std::error_code error;
    if (!fs::is_regular_file(*chosen, error))
        return false;
    return Show(*chosen);
}

// Item 0 gives the header, 1 the body, 2 the header, an empty line, "BODY:" and the body, and any
// other value the header followed directly by the body. Lines are joined with CRLF.
std::string TQuarRules::PrintText(int item) const
{
    TStringList lines;
    if (item != 1)
        lines = display_.Header;
    if (item == 2) {
        lines.push_back("");
        lines.push_back("BODY:");
    }
    if (item != 0)
        lines.insert(lines.end(), display_.Body.begin(), display_.Body.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

bool QuarantineEndedInView(int result, TAppState& state, TDialogs& dialogs,
                           const std::function<void()>& listPostoffice)
{
    if (result != qrDestroy || state.CurrentMailFile.empty())
        return false;
    std::error_code error;
    // A file that is already gone gives false without an error and counts as deleted.
    if (!fs::remove(state.CurrentMailFile, error) && error) {
        dialogs.MessageDlg("Cannot delete \"" + state.CurrentMailFile + "\". " + error.message(), mtError, mbOK);
        return false;
    }
    state.CurrentMailFile.clear();
    if (listPostoffice)
        listPostoffice();
    return true;
}

std::string QuarantineEndedInMain(int result, TAppState& state, TDialogs& dialogs, const std::string& postoffice,
                                  const std::function<void()>& listPostoffice)
{
    const std::string file = state.CurrentMailFile;
    std::error_code error;
    // Any result but keep clears CurrentMailFile and returns the file only if it still exists, so
    // the caller can deal with it.
    if (result != qrKeep) {
        state.CurrentMailFile.clear();
        return fs::exists(file, error) ? file : std::string();
    }
    if (file.empty() || !fs::is_regular_file(file, error))
        return {};

    const fs::path source(file);
    const fs::path folder(postoffice);
    std::string placed;
    // An error here makes the folders count as different and the move is tried.
    if (fs::equivalent(source.parent_path(), folder, error)) {
        // Already among the received mail: moving it "into the Postoffice" leaves it there.
        placed = file;
    } else {
        const fs::path name = "E" + source.filename().string();
        // "msg.eml" is tried as "Emsg.eml", then "Emsg (2).eml", up to "Emsg (9999).eml"; only a
        // taken name moves on to the next number.
        for (int number = 1; number <= 9999 && placed.empty(); ++number) {
            const fs::path candidate =
                folder / (number == 1 ? name
                                      : fs::path(name.stem().string() + " (" + std::to_string(number) + ")" +
                                                 name.extension().string()));
            error.clear();
            if (PlaceFile(file, candidate.string(), error))
                placed = candidate.string();
            else if (error != std::errc::file_exists)
                break;
        }
        if (placed.empty()) {
            dialogs.MessageDlg("Cannot move \"" + file + "\" into \"" + postoffice + "\". " + error.message(), mtError,
                               mbOK);
            // On failure CurrentMailFile keeps naming the file and the unmoved path is returned.
            return file;
        }
    }
    state.CurrentMailFile.clear();
    if (listPostoffice)
        listPostoffice();
    return placed;
}
