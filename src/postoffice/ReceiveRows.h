// The rows of the receive list: what a server row and a local row show, the local row's
// picture and the date and priority texts both kinds share.
#pragma once

#include <string>
#include <vector>

#include "mime/msDate.h"
#include "mime/msmsg.h"

// The mode of a row without a state picture (a local row, or a server row already handled).
constexpr int NoStatePicture = -1;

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
    // A server row whose message this set has filed before (its UIDL id is known).
    bool InPostoffice = false;
};

// "!" low, "!!" normal, "!!!" high.
std::string PriorityMarks(TmsPriority priority);
// The sender's name, or the address when the name is empty.
std::string SenderText(const std::string& address, const std::string& name);
// A date value read from a header, with the zone text that followed its time, as a local
// date-time in the system's short date and long time format. A zone that is not a numeric
// offset or a name of UTC is taken as local time.
std::string ReceiveDateText(TDateTime value, const std::string& zone);
// The same for a "Date" header text; `fallback` (a local date value) when it is missing or
// unreadable, the current time when that is 0 too.
std::string HeaderDateText(const std::string& header, TDateTime fallback);

// The picture of a local row from its first attachment's name (empty: none), its priority
// and the locked extensions.
int LocalRowPicture(const std::string& firstAttachment, TmsPriority priority, const std::vector<std::string>& lockExt);

// A server row from the header the POP3 client fetched into `message`.
TReceiveRow ServerRow(const TmsMessage& message, const std::string& sizeText, int mode);
// A local row from a message file read into `message`.
TReceiveRow LocalRow(const TmsMessage& message, const std::string& path, const std::string& sizeText,
                     const std::vector<std::string>& lockExt);
