// Attachment names come from the sender; before one becomes a file on disk it is reduced to a
// plain name that cannot climb out of the target folder or carry control characters.
#include "mime/msSafeName.h"

#include <algorithm>

#include "mime/msText.h"

std::string SafeFileName(std::string_view name)
{
    // File names on this system are UTF-8; a name in another 8-bit charset is read by the rule
    // that shows header texts, so the file carries the name the user sees.
    std::string safe(LastPathComponent(ToUtf8(name)));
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
