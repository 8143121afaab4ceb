// The form of the POP3 password in a connection set file: never the plain text, but groups of
// five decimal digits, each a pair of bytes plus a fixed offset.
#pragma once

#include <string>

// The first byte encoded is the length (a password is cut to 255 bytes); a short password is
// repeated to fill at least ten bytes, and an empty one is padded with the digits of the
// millisecond clock, so two saves of "no password" differ. At least five groups.
std::string ScramblePassword(const std::string& password);
// Any text reads without error: a group that is not a number counts as 0, and an empty text
// is an empty password.
std::string UnscramblePassword(const std::string& scrambled);
