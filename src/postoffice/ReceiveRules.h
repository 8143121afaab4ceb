// The receive decision procedure: what happens at the server to one waiting message, from
// its collecting mode, the including and excluding requirements, the blocked senders and
// the size limit. Plain functions, so the view and brisko-cli decide alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Collecting modes of a server row.
enum TRtrvMode {
    rmCollectDelete = 0,
    rmCopyLeave = 1,
    rmDelete = 2,
    rmNeutral = 3,
    rmBlocked = 4,  // set for a blocked sender, acts like rmDelete
};

// The two requirement boxes: the selected entry (-1 when the text is not one of the list)
// and the current text. Entry 0 is the fixed "All included" / "Nothing excluded".
struct TReceiveRequirements {
    int IncludeIndex = 0;
    std::string IncludeText = "All included";
    int ExcludeIndex = 0;
    std::string ExcludeText = "Nothing excluded";
};

// What to do at the server.
enum TReceiveAction { raRetrieveDelete, raRetrieveLeave, raDelete, raLeave };

struct TReceiveDecision {
    int Mode = rmCopyLeave;             // the mode in force afterwards
    TReceiveAction Action = raLeave;
    bool Complies = true;               // false: the row stays as it is, mode picture included
    bool CountsBytes = true;            // false: its size leaves the expected total
    std::string LogLine;                // the decision line for the session log, or empty
};

// Upper case for the letters a to z only; every other byte stays.
std::string UpperAZ(std::string_view text);
bool MeetsRequirements(const std::string& subject, const TReceiveRequirements& requirements);
// Whether the address is one of the blocked entries, whole entry, letters a to z folded.
bool IsBlockedSender(const std::string& address, const std::vector<std::string>& blocked);
// The mode of a newly listed row.
int InitialMode(int rtrvMode, const std::string& senderAddress, const std::vector<std::string>& blocked);

// The size question; `sizeText` is the size with thousands separators and two decimals.
std::string SizeQuestionText(const std::string& subject, const std::string& sizeText);

// Decides for one row. `confirmLarge` is asked (with the size question) only for a message
// of mode 0 or 1 that complies and is larger than `maxSize`; false makes it neutral.
TReceiveDecision DecideReceive(int mode, const std::string& subject, long long size,
                               const TReceiveRequirements& requirements, long long maxSize,
                               const std::function<bool()>& confirmLarge);

// A whole number with `group` between every three digits and `decimals` digits after
// `point` ("%8.0n" is FormatGrouped(n, 0, ...) right-aligned to 8).
std::string FormatGrouped(long long value, int decimals, std::string_view group, std::string_view point);
// The size column text: grouped, no decimals, right-aligned to 8 characters.
std::string SizeColumnText(long long size, std::string_view group);
// Reads a size column back: digits, "-" and the decimal point are kept, all else dropped;
// 0 when the rest is not a whole number.
long long ReadSizeColumn(std::string_view text, std::string_view point);
