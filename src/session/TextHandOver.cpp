/*
 * Names the two hand-over files in the data root, writes each file whole in one step, and takes a
 * file by reading all of it and deleting it. WriteBodyToHandover chooses how a message body is
 * written into TempHTML.
 */
#include "TextHandOver.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "TextDecoding.h"
#include "TextTypes.h"
#include "mime/msExceptions.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

std::string TempHtmlFile()
{
    return DataRootFile("TempHTML.$$$");
}

std::string TempRtfFile()
{
    return DataRootFile("TempRTF.$$$");
}

void WriteHandoverFile(const std::string& path, std::string_view content)
{
    ReplaceFileAtomically(path, std::string(content));
}

bool HandoverFileExists(const std::string& path)
{
    std::error_code error;
    // With the error_code overload, a path that cannot be checked counts as no file rather than
    // raising.
    return std::filesystem::is_regular_file(path, error);
}

std::optional<std::string> TakeHandoverFile(const std::string& path)
{
    std::error_code error;
    // A path whose existence cannot be checked is treated as absent.
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    // A path that exists but is not a regular file, such as a directory, also raises EFOpenError.
    if (!file || !std::filesystem::is_regular_file(path, error))
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only bad() signals a read error; reaching the end sets eof and fail, which is normal here.
    if (file.bad())
        throw EFOpenError("Cannot read file \"" + path + "\".");
    // Closed before removal, so the file is no longer held open when it is deleted.
    file.close();
    // remove returns false with no error when the file is already gone; only a real error raises.
    if (!std::filesystem::remove(path, error) && error)
        throw EWriteError("Cannot delete file \"" + path + "\". " + error.message());
    return content;
}

void WriteBodyToHandover(const TmsMessage& message)
{
    const TBodyText body = MessageBodyText(message);
    // RTF is passed on byte for byte; LoadControlText later recognises it by its "{\rtf" start.
    if (body.ContentType == "text/rtf" || LooksLikeRtf(body.Text)) {
        WriteHandoverFile(TempHtmlFile(), body.Text);
        return;
    }
    // HTML is decoded with its <meta> charset when none is declared, and all text is re-encoded as
    // UTF-8 with CR LF line ends.
    const bool html = body.ContentType == "text/html" || SniffTextType(body.Text) == ttHtml;
    WriteHandoverFile(TempHtmlFile(), EncodeText(html ? DecodeHtmlText(body.Text, body.Charset)
                                                      : DecodeBodyText(body.Text, body.Charset)));
}
