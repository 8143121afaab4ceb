// Making Brisko the program that opens .eml files and mailto: links, and undoing it, the
// freedesktop way: a brisko.desktop file that handles message/rfc822, and the default handler
// of that type in the user's mimeapps.list. The handler found before the first change is kept in the registry
// (OriFiles), so that it can be put back, also after several changes back and forth.
#pragma once

#include <string>

inline const std::string EmlMimeType = "message/rfc822";
inline const std::string BriskoDesktopId = "brisko.desktop";

// $XDG_DATA_HOME/applications/brisko.desktop (default ~/.local/share/applications/brisko.desktop).
std::string BriskoDesktopFilePath();
// $XDG_CONFIG_HOME/mimeapps.list (default ~/.config/mimeapps.list).
std::string MimeAppsListPath();

// The default handlers of message/rfc822 as mimeapps.list gives them (desktop file ids, each
// followed by ";"), or empty text when none is set.
std::string CurrentEmlHandler();
// True when brisko.desktop is the first default handler of message/rfc822.
bool EmlRegisteredToBrisko();

// Keeps the current handler as the one to restore, unless one was kept before: the flag
// "1" as the default value of OriFiles and the handler as ProgrEML of OriFiles\EML.
void SaveOriginalEmlHandler();
// Saves the original handler, writes brisko.desktop to start `programPath` with the file and
// makes it the default handler. Raises EFCreateError when a file cannot be written.
void RegisterEml(const std::string& programPath);
// Makes the saved handler the default again. When none was set before, our entry is removed;
// a handler another program set since is left alone, and so is everything when nothing was
// saved yet. Other lines of mimeapps.list stay as they are.
void RestoreEml();

// mailto: links, the same way: brisko-mailto.desktop starts the program with the link, and it
// becomes the default handler of x-scheme-handler/mailto. The handler found before is kept
// once in the registry (OriFiles\Mailto, ProgrMailto) and put back by RestoreMailto, which
// leaves a handler another program set since alone.
inline const std::string MailtoSchemeType = "x-scheme-handler/mailto";
inline const std::string BriskoMailtoDesktopId = "brisko-mailto.desktop";

std::string BriskoMailtoDesktopFilePath();
std::string CurrentMailtoHandler();
bool MailtoRegisteredToBrisko();
// Raises EFCreateError when a file cannot be written.
void RegisterMailto(const std::string& programPath);
void RestoreMailto();
