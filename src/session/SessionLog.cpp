/*
 * Joins every line with CR LF into one text and hands it to ReplaceFileAtomically in a single
 * write.
 */
#include "session/SessionLog.h"

#include "platform/AtomicFile.h"

void TSessionLog::SaveToFile(const std::string& path) const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    ReplaceFileAtomically(path, text);
}
