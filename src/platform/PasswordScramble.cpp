// The offset keeps every sum within five digits: 65535 + 24680 = 90215.
#include "platform/PasswordScramble.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {
constexpr int ScrambleOffset = 24680;
constexpr size_t MaxPasswordLength = 255;

std::string TickDigits()
{
    // steady_clock milliseconds, cut to 32 bits, give one to ten decimal digits.
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return std::to_string(static_cast<uint32_t>(ms));
}

// A group of up to five characters as a number; anything but digits (after an optional
// minus) gives 0.
int GroupValue(const std::string& group)
{
    // Only called with at most five characters, so the value cannot overflow. A lone "-" gives 0,
    // and "-12" gives -12.
    size_t start = !group.empty() && group[0] == '-' ? 1 : 0;
    if (start == group.size())
        return 0;
    int value = 0;
    for (size_t i = start; i < group.size(); ++i) {
        if (group[i] < '0' || group[i] > '9')
            return 0;
        value = value * 10 + (group[i] - '0');
    }
    return start ? -value : value;
}
}  // namespace

std::string ScramblePassword(const std::string& password)
{
    std::string text = password.substr(0, MaxPasswordLength);
    size_t length = text.size();
    // The length byte fits one char because the text is cut to 255 bytes.
    std::string bytes(1, static_cast<char>(length));
    bytes += text;
    if (text.empty()) {
        bytes += TickDigits();
    } else {
        // Example: "abc" grows to 3, 6, 9, then 12 bytes after the length byte.
        while (bytes.size() - 1 < 10)
            bytes += text;
    }
    // The length byte plus the text, rounded up to even, and at least 10. For "abc" that is 4,
    // raised to 10, so five groups; for 20 bytes it is 22, whose last byte is the zero pad.
    size_t count = length % 2 == 1 ? length + 1 : length + 2;
    if (count < 10)
        count = 10;
    std::string result;
    for (size_t i = 0; i < count; i += 2) {
        unsigned low = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
        unsigned high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        char group[8];
        // The largest value, 90215, fits "%05u" and the 8-byte buffer.
        std::snprintf(group, sizeof group, "%05u", low + 256 * high + ScrambleOffset);
        result += group;
    }
    return result;
}

std::string UnscramblePassword(const std::string& scrambled)
{
    if (scrambled.empty())
        return "";
    // One length byte and at most 255 following ones; positions no group reaches stay blank.
    std::string buffer(MaxPasswordLength + 1, ' ');
    // Groups beyond the 256-byte buffer are ignored.
    for (size_t group = 0; group * 5 < scrambled.size() && group * 2 < buffer.size(); ++group) {
        // The uint16_t cast wraps values outside the offset range instead of failing. The low byte
        // goes to the even position and the high byte to the odd one, as ScramblePassword packed
        // them.
        auto value = static_cast<uint16_t>(GroupValue(scrambled.substr(group * 5, 5)) - ScrambleOffset);
        buffer[group * 2] = static_cast<char>(value & 0xFF);
        buffer[group * 2 + 1] = static_cast<char>(value >> 8);
    }
    // The first byte is the length, at most 255, so 1 + 255 stays within the buffer.
    size_t length = static_cast<unsigned char>(buffer[0]);
    return buffer.substr(1, length);
}
