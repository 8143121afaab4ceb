/*
 * Implements the rules for the three address lists on plain TAddressList values. ChangeIndex picks
 * the entry that change and remove work on, so ChangeStartValue, ChangeAddressEntry,
 * RemoveAddressEntry and the question text all name the same entry.
 */
#include "send/SendAddressRules.h"

#include <algorithm>

namespace {

// The selected index when it lies inside the list, else 0; -1 only for an empty list. Example:
// three entries with Selected 5 or -1 give 0, and Selected 2 gives 2.
int ChangeIndex(const TAddressList& list)
{
    if (list.Entries.empty())
        return -1;
    return list.Selected >= 0 && list.Selected < static_cast<int>(list.Entries.size()) ? list.Selected : 0;
}

}  // namespace

std::string AddressDialogTitle(TAddressListKind kind)
{
    static const char* const Names[3] = {"To", "Cc", "Bcc"};
    return std::string("Edit \"") + Names[kind] + "\" address list";
}

std::string AddressDialogPrompt()
{
    return "Format: \"john.miller@example.com, John Miller\"";
}

std::string AddressEntryText(std::string_view address, std::string_view name)
{
    return std::string(address) + "," + std::string(name);
}

std::string BookToAddressEntry(std::string_view address, std::string_view name)
{
    return std::string(address) + ", " + std::string(name);
}

void AddAddressEntry(TAddressList& list, const std::string& entry)
{
    if (std::find(list.Entries.begin(), list.Entries.end(), entry) == list.Entries.end())
        list.Entries.push_back(entry);
    // Runs for a duplicate too, so the last entry is selected even when nothing was added.
    list.Selected = static_cast<int>(list.Entries.size()) - 1;
}

std::string ChangeStartValue(const TAddressList& list)
{
    const int index = ChangeIndex(list);
    return index < 0 ? std::string() : list.Entries[static_cast<std::size_t>(index)];
}

void ChangeAddressEntry(TAddressList& list, const std::string& entry)
{
    const int index = ChangeIndex(list);
    if (index < 0) {
        list.Entries.push_back(entry);
        // An empty list takes the entry as its first and only entry, at index 0.
        list.Selected = 0;
        return;
    }
    list.Entries[static_cast<std::size_t>(index)] = entry;
    list.Selected = index;
}

std::string RemoveAddressQuestion(TAddressListKind kind, std::string_view entry)
{
    return "Delete address [" + std::string(entry) + (kind == alTo ? "]" : "]?");
}

void RemoveAddressEntry(TAddressList& list)
{
    const int index = ChangeIndex(list);
    if (index >= 0)
        list.Entries.erase(list.Entries.begin() + index);
    // The first entry is selected after any removal, whichever entry went.
    list.Selected = list.Entries.empty() ? -1 : 0;
}

void AppendAddressEntries(TAddressList& list, const std::vector<std::string>& lines)
{
    list.Entries.insert(list.Entries.end(), lines.begin(), lines.end());
    // The lines are appended as they are, with no check against entries the list already holds.
    list.Selected = list.Entries.empty() ? -1 : 0;
}
