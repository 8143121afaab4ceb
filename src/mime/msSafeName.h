// Attachment names from received mail reduced to something that is safe to write.
#pragma once

#include <string>
#include <string_view>

// The name in UTF-8 (bytes that are not valid UTF-8 read as windows-1252), then its last path
// component ("/" and "\" both separate), with control characters replaced by "_"; an empty
// result, "." or ".." becomes "attachment". At most 255 bytes, never splitting a character.
std::string SafeFileName(std::string_view name);
