// The three address lists of the outgoing form (To, Cc, Bcc) as plain data: how an entry is
// written, and what adding, changing and removing an entry do to a list and its selection.
// The form asks the questions and shows the lists; the rules here decide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum TAddressListKind { alTo = 0, alCc = 1, alBcc = 2 };

// One address list and its selected entry (-1: none).
struct TAddressList {
    std::vector<std::string> Entries;
    int Selected = -1;
};

// "Edit \"To\" address list", "Edit \"Cc\" address list", "Edit \"Bcc\" address list".
std::string AddressDialogTitle(TAddressListKind kind);
// The prompt of the input box: the entry form with an example.
std::string AddressDialogPrompt();

// An entry the address book hands to the Cc or Bcc list, and one of a mail link (typed
// entries: TypedAddressEntry): address + "," + name.
std::string AddressEntryText(std::string_view address, std::string_view name);
// An entry the address book hands to the To list, and one of a loaded message:
// address + ", " + name.
std::string BookToAddressEntry(std::string_view address, std::string_view name);

// Adds the entry unless the list holds the same text already; the last entry is selected.
void AddAddressEntry(TAddressList& list, const std::string& entry);
// The entry a change starts with: the selected one, the first when none is selected, empty
// for an empty list.
std::string ChangeStartValue(const TAddressList& list);
// Replaces the entry that ChangeStartValue named; it stays selected. An empty list takes the
// entry as its first.
void ChangeAddressEntry(TAddressList& list, const std::string& entry);
// The question before removing: "Delete address [entry]" (To) or "Delete address [entry]?"
// (Cc, Bcc).
std::string RemoveAddressQuestion(TAddressListKind kind, std::string_view entry);
// Removes the entry that ChangeStartValue named and selects the first entry (none when the
// list is empty then).
void RemoveAddressEntry(TAddressList& list);
// Appends the lines of an address list file; the first entry is selected.
void AppendAddressEntries(TAddressList& list, const std::vector<std::string>& lines);
