// What the address dialog may store. A name or address with a line break would end a header
// line or an SMTP command early and begin one that the typed (or pasted) text chooses, so
// such fields are refused; everything else is stored as typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class TmsMailAddress;

enum class TAddressField { Name, Address };

// Which field cannot be stored, and the text that tells the user why.
struct TAddressFieldError {
    TAddressField Field;
    std::string Text;
};

// Copies the fields into `target` when both are acceptable; otherwise leaves it unchanged
// and returns the first refused field.
std::optional<TAddressFieldError> StoreAddressFields(TmsMailAddress& target, std::string_view name,
                                                     std::string_view address);
