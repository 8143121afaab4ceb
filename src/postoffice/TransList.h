// The list-transfer file: another program names message files in the Postoffice's
// "TransList.DAT", one full path a line, for this program to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Full path of the list-transfer file in the Postoffice.
std::string TransListPath();

// The lines of a list-transfer text: CR LF, a bare CR or a bare LF ends a line; empty lines
// are dropped.
std::vector<std::string> TransListLines(std::string_view text);

// The lines that name an existing regular file by an absolute path ending in ".EML" (any
// case), in their order.
std::vector<std::string> ValidTransListFiles(const std::vector<std::string>& lines);

// The lines of the file at `path`; nothing when it does not exist. Raises EFOpenError when it
// exists but cannot be read. The caller removes the file once it has been read.
std::vector<std::string> ReadTransList(const std::string& path);
