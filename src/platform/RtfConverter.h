// The text converter between HTML and RTF: HTML is read and written by Qt's QTextDocument
// (read through the safe document, so the HTML loads nothing), RTF by our own reader and
// writer. It is built in, so it is always available.
#pragma once

#include <string>

bool ConverterAvailable();

// The HTML file `sourceFile` as RTF text in `rtf`. False when the file does not exist;
// raises EFOpenError when it exists but cannot be read. The file's bytes are taken as
// UTF-8 (or UTF-16/32 with a byte order mark) and, when they are not valid UTF-8, as
// windows-1252.
bool ImportWithConverter(const std::string& sourceFile, std::string& rtf);

// The RTF text `rtf` as an HTML file `targetFile` (UTF-8), written in one step. Raises
// EFCreateError when the file cannot be written; true otherwise.
bool ExportWithConverter(const std::string& targetFile, const std::string& rtf);

// The conversions themselves, without files.
std::string HtmlToRtf(const std::string& html);
std::string RtfToHtml(const std::string& rtf);
