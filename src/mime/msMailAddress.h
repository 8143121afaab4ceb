// One mail address: a display name and the mailbox, both short texts.
#pragma once

#include <string>
#include <string_view>

#include "mime/msText.h"

// Holds a mailbox and its display name, each passed through ShortText whenever it is set; Assign
// copies both fields as they stand, and two addresses are equal only when both fields match.
class TmsMailAddress {
public:
    TmsMailAddress() = default;
    // The address comes first, then the name.
    TmsMailAddress(std::string_view address, std::string_view name) { SetAddress(address); SetName(name); }

    const std::string& Name() const { return name_; }
    void SetName(std::string_view name) { name_ = ShortText(name); }
    const std::string& Address() const { return address_; }
    void SetAddress(std::string_view address) { address_ = ShortText(address); }

    void Assign(const TmsMailAddress& source) { name_ = source.name_; address_ = source.address_; }
    void Clear() { name_.clear(); address_.clear(); }

    bool operator==(const TmsMailAddress&) const = default;

private:
    std::string name_;
    std::string address_;
};
