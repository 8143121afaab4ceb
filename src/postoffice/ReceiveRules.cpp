// The receive decision procedure and the size column's text.
#include "postoffice/ReceiveRules.h"

#include <charconv>

namespace {

bool Contains(const std::string& haystack, const std::string& needle)
{
    // An empty text names nothing, so it occurs in no subject.
    return !needle.empty() && haystack.find(needle) != std::string::npos;
}

std::string DecisionLine(const std::string& subject, const char* text)
{
    // The text must begin with the closing quote: subject Hi with "\"; eMail not considered
    // (neutral)" gives the line "Hi"; eMail not considered (neutral).
    return "\"" + subject + text;
}

}  // namespace

std::string UpperAZ(std::string_view text)
{
    // Only ASCII a to z change, so the bytes of UTF-8 sequences and windows-1252 letters pass
    // through untouched.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool MeetsRequirements(const std::string& subject, const TReceiveRequirements& requirements)
{
    // Index 0 in both boxes is the fixed entry that filters nothing, so no text is compared. Index
    // -1 (typed text) and indexes above 0 filter by the box's text.
    if (requirements.IncludeIndex == 0 && requirements.ExcludeIndex == 0)
        return true;
    const std::string upper = UpperAZ(subject);
    // Both sides are folded the same way, so "invoice" in the box matches the subject "INVOICE
    // 42". A filtering include box with empty text contains nothing, so every subject then fails
    // to comply.
    const bool included = requirements.IncludeIndex == 0 || Contains(upper, UpperAZ(requirements.IncludeText));
    const bool notExcluded = requirements.ExcludeIndex == 0 || !Contains(upper, UpperAZ(requirements.ExcludeText));
    return included && notExcluded;
}

bool IsBlockedSender(const std::string& address, const std::vector<std::string>& blocked)
{
    const std::string upper = UpperAZ(address);
    // Skipping empty entries keeps an empty address from matching a blank entry. The match is
    // against the whole address, never a part of it.
    for (const std::string& entry : blocked)
        if (!entry.empty() && UpperAZ(entry) == upper)
            return true;
    return false;
}

int InitialMode(int rtrvMode, const std::string& senderAddress, const std::vector<std::string>& blocked)
{
    // A blocked sender overrides the retrieve mode that the caller passes.
    return IsBlockedSender(senderAddress, blocked) ? rmBlocked : rtrvMode;
}

std::string SizeQuestionText(const std::string& subject, const std::string& sizeText)
{
    return "Shall \"" + subject + "\" with size of " + sizeText + " bytes be considered?";
}

TReceiveDecision DecideReceive(int mode, const std::string& subject, long long size,
                               const TReceiveRequirements& requirements, long long maxSize,
                               const std::function<bool()>& confirmLarge)
{
    TReceiveDecision decision;
    decision.Mode = mode;
    // The modes that need no download are decided here at once, before the requirements or the
    // size are looked at. A deleted or blocked message is therefore deleted even when its subject
    // fails the requirements.
    switch (mode) {
    case rmDelete:
        decision.Action = raDelete;
        decision.CountsBytes = false;
        decision.LogLine = DecisionLine(subject, "\" unconsidered; eMail deleted at Server");
        return decision;
    case rmNeutral:
        decision.CountsBytes = false;
        decision.LogLine = DecisionLine(subject, "\"; eMail not considered (neutral)");
        return decision;
    case rmBlocked:
        decision.Action = raDelete;
        decision.CountsBytes = false;
        decision.LogLine = DecisionLine(subject, "\"; eMail deleted at Server, or moved to quarantine");
        return decision;
    case rmCollectDelete:
    case rmCopyLeave:
        break;
    default:
        // A mode from nowhere touches nothing at the server.
        decision.CountsBytes = false;
        return decision;
    }
    // Only the two collect modes reach this point. A failing row keeps its mode, because Mode
    // stays as passed and Action stays raLeave.
    if (!MeetsRequirements(subject, requirements)) {
        decision.Complies = false;
        decision.CountsBytes = false;
        decision.LogLine =
            DecisionLine(subject, "\" unconsidered; complies not with the In- or Ex-cluding requirements");
        return decision;
    }
    // Through the short-circuit, confirmLarge is called only when the size exceeds maxSize. For
    // example, size 5000000 with maxSize 1000000 asks the question, and a refusal turns the row
    // neutral.
    if (size > maxSize && !confirmLarge()) {
        decision.Mode = rmNeutral;
        decision.CountsBytes = false;
        decision.LogLine = DecisionLine(subject, "\" unconsidered; exceeds the max size requirements");
        return decision;
    }
    // Both collect modes download the message; only rmCollectDelete also deletes it at the server.
    decision.Action = mode == rmCollectDelete ? raRetrieveDelete : raRetrieveLeave;
    return decision;
}

std::string FormatGrouped(long long value, int decimals, std::string_view group, std::string_view point)
{
    const bool negative = value < 0;
    // -(value + 1) + 1ULL negates without overflow, so even the smallest long long yields its
    // digits. For example, -1234567 gives "1234567".
    std::string digits = std::to_string(negative ? -(value + 1) + 1ULL : static_cast<unsigned long long>(value));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three. With group ",", "1234567" becomes "1,234,567", and "-" is put back in front at
        // the end.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += group;
        grouped += digits[i];
    }
    // The decimals are always zeros because value is whole: decimals 2 with point "." turn "1,000"
    // into "1,000.00".
    if (decimals > 0)
        grouped += std::string(point) + std::string(static_cast<std::size_t>(decimals), '0');
    return negative ? "-" + grouped : grouped;
}

std::string SizeColumnText(long long size, std::string_view group)
{
    std::string text = FormatGrouped(size, 0, group, {});
    // Alignment counts characters, and a separator may be several bytes of UTF-8.
    std::size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted. For
    // example, 1234 grouped with a two-byte separator is 6 bytes but 5 characters, so 3 spaces are
    // added.
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    return characters < 8 ? std::string(8 - characters, ' ') + text : text;
}

long long ReadSizeColumn(std::string_view text, std::string_view point)
{
    std::string kept;
    for (std::size_t i = 0; i < text.size();) {
        // The point is matched whole before single bytes, so a multibyte point survives; group
        // separators and padding spaces are dropped.
        if (!point.empty() && text.substr(i, point.size()) == point) {
            kept += point;
            i += point.size();
        } else {
            if ((text[i] >= '0' && text[i] <= '9') || text[i] == '-')
                kept += text[i];
            ++i;
        }
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(kept.data(), kept.data() + kept.size(), value);
    // Anything left after the number makes the result 0. "1.234,00" with point "," keeps "1234,00"
    // and reads back as 0, while "   1.234" keeps "1234" and reads as 1234.
    return error == std::errc() && end == kept.data() + kept.size() ? value : 0;
}
