/*
 * Turns text typed into an address box into an "address,name" list entry. Empty, unchanged or
 * address-less text gives nothing; an address lacking "@" or "." still gives its entry, with a
 * warning.
 */
#include "send/AddressEntry.h"

#include "mime/msExceptions.h"
#include "mime/msaddred.h"

std::optional<TTypedEntry> TypedAddressEntry(std::string_view typed, std::string_view startValue)
{
    // Text equal to the box's starting value counts as no change.
    if (typed.empty() || typed == startValue)
        return std::nullopt;
    if (typed.find_first_of("\r\n") != std::string_view::npos)
        throw EMessageError("The address must not contain a line break.");
    std::string address;
    std::string name;
    SplitAddress(typed, address, name);
    if (address.empty())
        return std::nullopt;
    TTypedEntry entry{address + "," + name, {}};
    if (address.find('@') == std::string::npos || address.find('.') == std::string::npos)
        entry.Warning = "Is eMail URL [ " + address + " ] correcr so?";
    return entry;
}
