/*
 * Checks both texts for CR or LF before storing either. A refusal therefore leaves the target
 * wholly unchanged and names the first failing field, the name before the address.
 */
#include "session/MailAddressRules.h"

#include "mime/msMailAddress.h"

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::optional<TAddressFieldError> StoreAddressFields(TmsMailAddress& target, std::string_view name,
                                                     std::string_view address)
{
    if (HasLineBreak(name))
        return TAddressFieldError{TAddressField::Name, "The name must not contain a line break."};
    if (HasLineBreak(address))
        return TAddressFieldError{TAddressField::Address, "The address must not contain a line break."};
    target.SetName(name);
    target.SetAddress(address);
    return std::nullopt;
}
