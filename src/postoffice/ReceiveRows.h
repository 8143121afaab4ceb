// The rows of the receive list: what a server row and a local row show, the local row's
// picture and the date and priority texts both kinds share.
#pragma once

#include <string>
#include <vector>

#include "mime/msmsg.h"

// The mode of a row without a state picture (a local row, or a server row already handled).
constexpr int NoStatePicture = -1;

// A row's header texts (subject, sender, attachment names) are UTF-8: header bytes that are
// not are read as windows-1252, the rule by which the display and the quarantine show them
// too. FileName is the path as the file system has it.
struct TReceiveRow {
    std::string Subject;
    std::string Sender;
    std::string Priority;
    std::string Size;
    std::string Date;
    std::string Attachments;
    std::string FileName;  // empty for a server row
    int Mode = NoStatePicture;
    int Picture = 1;
    // The moment of Date, in milliseconds since 1970 (UTC), by which the list sorts.
    long long Moment = 0;
    // The header a server row was listed with, for "eMail Header" on that row: its lines,
    // each ended by LF, in one string (a list keeps up to a million rows; a vector of lines
    // cost several times the text). At most kMaxRowHeader bytes, cut at a line end.
    std::string Header;
    // A server row whose message this set has filed before (its UIDL id is known).
    bool InPostoffice = false;
};

// What a server row keeps of its header: real ones stay far below, and a server that answers
// every TOP with megabytes cannot make the list hold megabytes per row.
constexpr std::size_t kMaxRowHeader = 64 << 10;

// The lines each followed by LF, as "eMail Header" shows them.
std::string HeaderText(const std::vector<std::string>& lines);

// "!" low, "!!" normal, "!!!" high.
std::string PriorityMarks(TmsPriority priority);
// The sender's name, or the address when the name is empty.
std::string SenderText(const std::string& address, const std::string& name);
// The picture of a local row from its first attachment's name (empty: none), its priority
// and the locked extensions.
int LocalRowPicture(const std::string& firstAttachment, TmsPriority priority, const std::vector<std::string>& lockExt);

// A server row from the header the POP3 client fetched into `message`, keeping that header.
TReceiveRow ServerRow(const TmsMessage& message, const std::string& sizeText, int mode);
// A local row from a message file read into `message`.
TReceiveRow LocalRow(const TmsMessage& message, const std::string& path, const std::string& sizeText,
                     const std::vector<std::string>& lockExt);
