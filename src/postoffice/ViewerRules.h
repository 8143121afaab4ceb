// The rules of the display view that need no widget: the texts of its header area, the
// locked-extension check of attachments, and where a clicked link in a message may lead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mime/msDate.h"
#include "mime/msmsg.h"

class TDialogs;

// Header area -------------------------------------------------------------------------------

// "eMail subject:" + subject + " / File: " + file name without folder.
std::string ViewCaption(const std::string& subject, const std::string& path);
// "eMail file: " + path + " not found".
std::string NotFoundCaption(const std::string& path);
// " " + address + ", " + name; empty when address + ", " + name has at most 3 characters,
// which means the entry is not listed.
std::string RecipientEntry(const TmsMailAddress& address);
// The listed entries of a recipient list, in order.
std::vector<std::string> RecipientEntries(const TmsAddressList& list);
// The To entry to select: the first, or with 2 or more the first whose lower-cased text
// holds the lower-cased own address. -1 for no entries.
int SelectedToEntry(const std::vector<std::string>& entries, const std::string& ownAddress);
// " " + address + " - [ " + name + " ]".
std::string SenderText(const TmsMailAddress& sender);
// Count + " x".
std::string TimesText(std::size_t count);
// The moment of the "Date" header as a date value on this computer's clock, the same moment
// the receive list shows; the file's date when the header gives none.
TDateTime ShownDate(const TmsHeaders& headers, const std::string& path);
// " " + the date as "dddd d mmmm yyyy hh:nn"; " Alternative date" + now when `date` cannot
// be shown.
std::string DateText(TDateTime date);

// Whether `path` is the reply draft the view hands to the outgoing view ("Reply.EML" in
// `dataRoot`): the display shows received and stored messages, never that draft.
bool IsReplyDraft(const std::string& path, const std::string& dataRoot);

// Attachments -------------------------------------------------------------------------------

// The part of a file name from its last dot on (".exe"), empty without a dot.
std::string FileExtension(std::string_view fileName);
// Whether the extension of `fileName` is a whole entry of `lockExt`, letters compared without
// regard to case (".EXE" locks "setup.exe"; "EXE" or ".ex" do not).
bool IsLockedExtension(std::string_view fileName, const std::vector<std::string>& lockExt);
// Whether the row caption names an alternative body part ("_alt.1").
bool IsAlternativePart(std::string_view caption);
// The name an alternative part is opened under: the message file's base name + the last
// character of the part's name + ".htm" ("E783.EML" and "_alt.2" give "E7832.htm").
std::string AlternativePartCopyName(const std::string& mailFile, std::string_view caption);

// Links -------------------------------------------------------------------------------------

// The URL a clicked link of the text view opens: a scheme prefix chosen by the link text
// ("mailto:", "https://", "http://", "ftp://", "file://", "news:") + the text after its first
// "//" (the whole text for mail addresses, which keep a "mailto:" they already have, and
// for links without "//").
std::string LinkUrl(std::string_view linkText);
// What a hot spot of the HTML view does.
enum THotSpotKind {
    hsLocalFile,  // a file on this machine (no scheme, a drive letter, or "file:")
    hsMailTo,     // a new message to Target
    hsWeb,        // the desktop's browser opens Target
    hsViewer,     // anything else stays inside the view
};
struct THotSpot {
    THotSpotKind Kind = hsViewer;
    // The file (link cut before its parameters), the address or the URL.
    std::string Target;
    // Local files: the text after the first blank (or, without one, the first "?").
    std::string Parameters;
    // Local files: the upper-cased extension (".WAV").
    std::string Extension;
};
THotSpot ClassifyHotSpot(std::string_view link);
// Sounds and videos that a local hot spot may open with the desktop's player, after asking.
bool IsMediaExtension(std::string_view upperExtension);
// Whether a file would run as a program when opened: by its extension (Windows and Linux
// programs, scripts, desktop entries) or by its execute permission. Nothing from a received
// message may start one.
bool IsProgramFile(const std::string& path);
// Whether a link clicked in a received message may be handed to the desktop: a file it names
// only after the user agreed, a program never (with a warning).
bool MayOpenMessageLink(const std::string& url, TDialogs& dialogs);

