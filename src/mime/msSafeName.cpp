// Attachment names come from the sender; before one becomes a file on disk it is reduced to a
// plain name that cannot climb out of the target folder or carry control characters.
#include "mime/msSafeName.h"

#include <algorithm>

#include "mime/msText.h"

std::string SafeFileName(std::string_view name)
{
    std::string safe(LastPathComponent(name));
    for (char& c : safe) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            c = '_';
    }
    safe = ShortText(safe);
    // Names of dots and blanks alone mean the folder itself or its parent on some systems,
    // and vanish on others.
    if (std::all_of(safe.begin(), safe.end(), [](char c) { return c == '.' || c == ' '; }))
        return "attachment";
    return safe;
}
