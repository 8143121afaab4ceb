/*
 * Produces texts and decisions for the message viewer: captions, recipient and sender texts, the
 * shown date, attachment extension checks, link URLs and the handling of clicked links. Most
 * functions only compute a result. DateText goes through ToDateTime, which reads a TDateTime as
 * days counted from 30 December 1899, with the fraction as the time of day. ClassifyHotSpot sorts
 * a link by its form. IsProgramFile, IsReplyDraft and MayOpenMessageLink decide whether a file
 * link or a reply path may be opened, asking the user through TDialogs where needed.
 */
#include "postoffice/ViewerRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include <QDateTime>
#include <QUrl>
#include <QLocale>

#include "mime/msaddred.h"
#include "postoffice/MailFileNames.h"
#include "session/Dialogs.h"

std::string ViewCaption(const std::string& subject, const std::string& path)
{
    return "eMail subject:" + subject + " / File: " + std::string(LastPathComponent(path));
}

std::string NotFoundCaption(const std::string& path)
{
    return "eMail file: " + path + " not found";
}

std::string RecipientEntry(const TmsMailAddress& address)
{
    std::string entry = address.Address() + ", " + address.Name();
    // Entries of three characters or fewer give an empty string, for example an empty address and
    // name (", ") or "a" without a name ("a, "). Longer entries get a leading blank.
    return entry.size() > 3 ? " " + entry : std::string();
}

std::vector<std::string> RecipientEntries(const TmsAddressList& list)
{
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        std::string entry = RecipientEntry(list.Items(i));
        if (!entry.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

int SelectedToEntry(const std::vector<std::string>& entries, const std::string& ownAddress)
{
    if (entries.empty())
        return -1;
    const std::string own = LowerCase(ownAddress);
    if (entries.size() < 2 || own.empty())
        return 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (LowerCase(entries[i]).find(own) != std::string::npos)
            return static_cast<int>(i);
    return 0;
}

std::string SenderText(const TmsMailAddress& sender)
{
    return " " + sender.Address() + " - [ " + sender.Name() + " ]";
}

std::string TimesText(std::size_t count)
{
    return std::to_string(count) + " x";
}

TDateTime ShownDate(const TmsHeaders& headers, const std::string& path)
{
    long long moment = 0;
    // The moment is used only when HeaderMoment succeeds; an unreadable Date header, or one that
    // gives 0, falls back to MailFileDate.
    const TDateTime date = HeaderMoment(GetHeaderValue(headers, "Date"), moment) ? LocalDateTime(moment) : 0;
    return date != 0 ? date : MailFileDate(path);
}

namespace {

constexpr const char* DateFormat = "dddd d MMMM yyyy hh:mm";

QDateTime ToDateTime(TDateTime date)
{
    // Values that are not finite, not positive or too large give an invalid QDateTime, which
    // DateText replaces with the current time.
    if (!std::isfinite(date) || date <= 0 || date > 2958466)
        return {};
    const double days = std::floor(date);
    // The day fraction becomes milliseconds, for example 0.5 gives 43200000, which is noon.
    const auto msecs = static_cast<qint64>(std::llround((date - days) * 86400000.0));
    const QDate day = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    return QDateTime(day, QTime(0, 0)).addMSecs(msecs);
}

}  // namespace

std::string DateText(TDateTime date)
{
    const QDateTime shown = ToDateTime(date);
    const QLocale locale;
    // An invalid date is labelled " Alternative date", and the current time is shown in its place.
    std::string text = shown.isValid() ? " " : " Alternative date";
    text += locale.toString(shown.isValid() ? shown : QDateTime::currentDateTime(), DateFormat).toStdString();
    return text;
}

std::string FileExtension(std::string_view fileName)
{
    // Takes the last dot and keeps it: "a.b.PDF" gives ".PDF", and a name without a dot gives an
    // empty string.
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

bool IsLockedExtension(std::string_view fileName, const std::vector<std::string>& lockExt)
{
    const std::string extension = FileExtension(fileName);
    if (extension.empty())
        return false;
    // Compares case-insensitively, so lockExt entries must include the dot that FileExtension
    // returns.
    return std::any_of(lockExt.begin(), lockExt.end(),
                       [&extension](const std::string& entry) { return EqualsNoCase(entry, extension); });
}

bool IsAlternativePart(std::string_view caption)
{
    return LowerCase(caption).find("_alt") != std::string::npos;
}

std::string AlternativePartCopyName(const std::string& mailFile, std::string_view caption)
{
    const std::string name(LastPathComponent(mailFile));
    const std::size_t dot = name.rfind('.');
    // Example: "/x/Msg.EML" with caption "part_alt2" gives "Msg2.htm"; only the last character of
    // the caption is added.
    std::string copy = dot == std::string::npos ? name : name.substr(0, dot);
    if (!caption.empty())
        copy += caption.back();
    return copy + ".htm";
}

namespace {

// The text after the first "//", or the whole text without one.
std::string_view AfterSlashes(std::string_view text)
{
    const std::size_t slashes = text.find("//");
    return slashes == std::string_view::npos ? text : text.substr(slashes + 2);
}

}  // namespace

std::string LinkUrl(std::string_view linkText)
{
    if (linkText.find('@') != std::string_view::npos)
        return StartsWithNoCase(linkText, "mailto:") ? std::string(linkText) : "mailto:" + std::string(linkText);
    struct TScheme {
        const char* Start;
        const char* Prefix;
    };
    static constexpr std::array<TScheme, 5> Schemes{{
        {"HTTPS", "https://"},
        {"HTTP", "http://"},
        {"FTP", "ftp://"},
        {"FILE", "file://"},
        {"NEWS", "news:"},
    }};
    const std::string rest(AfterSlashes(linkText));
    for (const TScheme& scheme : Schemes)
        if (StartsWithNoCase(linkText, scheme.Start))
            return scheme.Prefix + rest;
    return "http://" + rest;
}

THotSpot ClassifyHotSpot(std::string_view link)
{
    THotSpot spot;
    const std::size_t colon = link.find(':');
    // A link is local when it has no colon, has a colon at index 1 or 2 (a drive-letter form such
    // as "C:\"), or contains "FILE:" anywhere.
    const bool local = colon == std::string_view::npos || colon == 1 || colon == 2 ||
                       FindNoCase(link, "FILE:") != std::string::npos;
    if (local) {
        spot.Kind = hsLocalFile;
        // Splits at the first blank, otherwise at the first "?": "/a/doc.pdf?p=1" gives Target
        // "/a/doc.pdf", Parameters "p=1" and Extension ".PDF".
        std::size_t split = link.find(' ');
        if (split == std::string_view::npos)
            split = link.find('?');
        if (split != std::string_view::npos) {
            spot.Parameters = std::string(link.substr(split + 1));
            link = link.substr(0, split);
        }
        spot.Target = std::string(link);
        spot.Extension = UpperCase(FileExtension(LastPathComponent(link)));
        return spot;
    }
    if (FindNoCase(link, "MAILTO:") != std::string::npos) {
        spot.Kind = hsMailTo;
        // Cuts the first seven characters, the length of "mailto:".
        spot.Target = link.size() > 7 ? std::string(link.substr(7)) : std::string();
        return spot;
    }
    // Secure pages go to the browser like plain ones: the view itself never fetches a page.
    if (FindNoCase(link, "HTTP:") != std::string::npos || FindNoCase(link, "HTTPS:") != std::string::npos) {
        spot.Kind = hsWeb;
        spot.Target = std::string(link);
        return spot;
    }
    // Any other link keeps the default Kind of THotSpot.
    spot.Target = std::string(link);
    return spot;
}

bool IsMediaExtension(std::string_view upperExtension)
{
    return upperExtension == ".WAV" || upperExtension == ".MID" || upperExtension == ".AVI";
}

bool IsProgramFile(const std::string& path)
{
    static constexpr std::array<const char*, 22> Programs{
        ".EXE", ".COM", ".BAT", ".CMD", ".PIF", ".SCR", ".VBS", ".VBE", ".JS",  ".JSE", ".WSF",
        ".MSI", ".LNK", ".SH",  ".RUN", ".BIN", ".APPIMAGE", ".DESKTOP", ".JAR", ".PY", ".PL", ".PS1",
    };
    // The listed extensions are checked first; a regular file with any execute bit set counts as a
    // program too, while a missing file or a directory does not.
    const std::string extension = UpperCase(FileExtension(LastPathComponent(path)));
    if (!extension.empty() &&
        std::any_of(Programs.begin(), Programs.end(), [&extension](const char* e) { return extension == e; }))
        return true;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

bool IsReplyDraft(const std::string& path, const std::string& dataRoot)
{
    if (path.empty())
        return false;
    const std::filesystem::path draft = std::filesystem::path(dataRoot) / "Reply.EML";
    std::error_code error;
    // equivalent reports an error when either path does not exist, so the lexical comparison below
    // also catches a draft path that does not exist yet.
    if (std::filesystem::equivalent(path, draft, error))
        return true;
    return std::filesystem::path(path).lexically_normal() == draft.lexically_normal();
}

bool MayOpenMessageLink(const std::string& url, TDialogs& dialogs)
{
    if (!StartsWithNoCase(url, "file:"))
        return true;
    // QUrl turns the file URL into a local path, decoding percent escapes, before the program
    // check.
    const std::string path = QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
    if (IsProgramFile(path)) {
        dialogs.MessageDlg("The file " + path + " is a program and is not started from an eMail.", mtWarning, mbOK);
        return false;
    }
    // Links that are not file links open without asking; a file that is not a program opens only
    // after the user answers Yes.
    return dialogs.MessageDlg("Open the file " + path + "?", mtConfirmation, mbYesNo) == mrYes;
}
