// Attachment names from received mail reduced to something that is safe to write.
#pragma once

#include <string>
#include <string_view>

// The last path component ("/" and "\" both separate), with control characters replaced by
// "_"; an empty result, "." or ".." becomes "attachment". At most 255 bytes.
std::string SafeFileName(std::string_view name);
