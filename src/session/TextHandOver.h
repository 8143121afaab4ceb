// The two hand-over files through which the outgoing view, the message viewer, the compose
// editor and printing pass a body to each other. Both live in the data root; whoever reads
// one deletes it, so a text is never taken twice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class TmsMessage;

// "TempHTML.$$$" carries whatever text is handed over (HTML, RTF or plain lines);
// "TempRTF.$$$" the editor's rich text while TempHTML carries its HTML.
std::string TempHtmlFile();
std::string TempRtfFile();

// Writes the file in one step; raises EFCreateError when it cannot be written.
void WriteHandoverFile(const std::string& path, std::string_view content);
// Reads the whole file and deletes it; nothing when it does not exist. Raises EFOpenError
// when it cannot be read and EWriteError when it cannot be deleted (it would be taken
// again later).
std::optional<std::string> TakeHandoverFile(const std::string& path);
bool HandoverFileExists(const std::string& path);

// The message's body into TempHTML: RTF as it is, any other text as UTF-8.
void WriteBodyToHandover(const TmsMessage& message);
