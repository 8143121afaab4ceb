// What the Add and Change commands of the To, Cc and Bcc lists make of a typed address.
// The form may call TypedAddressEntry with the text of its input box and show the warning.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TTypedEntry {
    std::string Entry;    // address + "," + name
    std::string Warning;  // "Is eMail URL [ %s ] correcr so?" for an address without "@" or "."
};

// Nothing when the text is empty, equals `startValue` or gives no address. The entry is still
// taken when the address looks wrong; the warning is information only. Raises EMessageError
// when the text holds a line break, which the message could not carry.
std::optional<TTypedEntry> TypedAddressEntry(std::string_view typed, std::string_view startValue);
