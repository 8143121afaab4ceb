// Writes outgoing messages of every text type with two attachments into a folder, as the send
// commands compose and stamp them, for check_outgoing.py to read with Python's email package.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "send/OutgoingMessage.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    // Without exactly one folder argument, the program prints its usage and exits with code 2.
    if (argc != 2) {
        std::cerr << "Usage: write_outgoing FOLDER\n";
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder / "files");
    // Binary mode writes the CRLF line ends and the bytes unchanged. data.bin contains a zero
    // byte, so its string is built with an explicit length of 5, since a C-string constructor
    // would stop at the zero.
    std::ofstream(folder / "files" / "notes.txt", std::ios::binary) << "first line\r\nsecond line\r\n";
    std::ofstream(folder / "files" / "data.bin", std::ios::binary) << std::string("\0\1\2\xff\xfe", 5);

    TClientRec client;
    client.MailAddress = "alice@example.org";
    client.MailName = "Alice";
    // One body per text type, indexed by TextType 0 to 2: plain text, RTF and HTML. The plain and
    // HTML bodies contain non-ASCII UTF-8 bytes, so the reader sees encoded text.
    const TStringList bodies[] = {
        {"Hi Bob,", "the files are attached.", "\xC3\xBC" "ber"},
        {"{\\rtf1\\ansi Hi {\\b Bob},\\par the files are attached.\\par}"},
        {"<html><body><p>Hi <b>Bob</b>,</p><p>the files are attached. \xC3\xBC" "ber</p></body></html>"},
    };
    const char* names[] = {"plain.eml", "rich.eml", "html.eml"};
    // type is both the TextType and the index into bodies and names, so message 0 is plain.eml.
    for (int type = 0; type < 3; ++type) {
        TOutgoingFields fields;
        // Addresses are written as "address,name".
        fields.To = {"bob@example.org,Bob"};
        fields.Bcc = {"hidden@example.org,Hidden"};
        fields.Subject = "Files";
        fields.TextType = type;
        fields.Body = bodies[type];
        fields.Attachments = {(folder / "files" / "notes.txt").string(), (folder / "files" / "data.bin").string()};
        TmsMessage message;
        std::int32_t total = 0;
        ComposeMessage(fields, client, message, total);
        // Stamped with the current time, as the send commands do before sending.
        StampForSending(message, std::time(nullptr));
        std::ofstream(folder / names[type], std::ios::binary) << MessageText(message);
    }
    return 0;
}
