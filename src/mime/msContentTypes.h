// The MIME type of a file from its extension.
#pragma once

#include <string>
#include <string_view>

// Looks the extension up in /etc/mime.types (when present), then in a built-in table of
// common extensions; "application/octet-stream" when neither knows it.
std::string ContentTypeOfFile(std::string_view fileName);

// The same lookup with the given mime.types file, read on every call: lets tests check the
// file's format and the built-in table whatever the machine has installed.
std::string ContentTypeOfFileIn(std::string_view fileName, const std::string& mimeTypesPath);
