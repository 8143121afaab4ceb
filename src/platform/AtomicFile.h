// Replacing a settings file so that a crash or a full disk never leaves it half written:
// readers see either the old contents or the new ones.
#pragma once

#include <string>

// Writes `content` to a temporary file in the folder of `path` (mode 0600), flushes it to disk
// and renames it over `path`. A missing folder is created with mode 0700. Raises EFCreateError
// with the system's reason when any step fails; the old file is then left as it was.
void ReplaceFileAtomically(const std::string& path, const std::string& content);

// The same for a file that the desktop's other programs share: a symbolic link is written
// through (its final target is replaced, the link stays), and the file keeps its mode; a new
// file gets mode 0644.
void ReplaceSharedFileAtomically(const std::string& path, const std::string& content);

// Raises EFOpenError when `path` exists but cannot be opened for reading: rewriting such a
// file from what could be read (nothing) would lose its contents. A missing file is no error.
void CheckReadable(const std::string& path);
