// Field limits count bytes; a cut never ends inside a UTF-8 sequence, so a cut name still
// displays.
#include "platform/ConnectionSets.h"

#include <filesystem>
#include <strings.h>

#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/PasswordScramble.h"

namespace {
// Cuts `text` to at most `limit` bytes, moving the cut back to the start of a UTF-8 sequence that
// the limit would split; text within the limit comes back whole.
std::string Cut(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // text[end] is the first byte the cut drops, and it exists because the text is longer than the
    // limit. Up to three continuation bytes (10xxxxxx) are stepped over. With limit 40 and a
    // two-byte character at bytes 39 and 40, end stops at 39.
    while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    // Only a sequence that really started below the limit is dropped; 8-bit text that is not
    // UTF-8 is cut at the limit.
    if (end < limit && (static_cast<unsigned char>(text[end]) & 0xC0) != 0xC0)
        end = limit;
    // In that example the result is the first 39 bytes, one under the limit. When the byte at the
    // limit is ASCII the loop never moves, so the cut is exactly at `limit`.
    return text.substr(0, end);
}

// An unknown choice reads like a missing one.
int Security(const IniFile& ini, const std::string& key)
{
    // The values 0 to 2 are kept. Any other stored number, such as 3 or -1, and a missing key both
    // give ssNone.
    const int value = ini.ReadInteger("Security", key, ssNone);
    return value == ssStartTls || value == ssSslTls ? value : ssNone;
}
}  // namespace

std::string ConnectionSetPath(const std::string& name)
{
    // The exact name is tried first, so a set file with the expected spelling needs no folder
    // scan.
    const std::string wanted = name + ".Set";
    const std::string path = DataRootFile(wanted);
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return path;
    // Set files copied from elsewhere may be called "x.SET" or "x.set"; the set selection
    // lists them, so activating one must find it again at the next start.
    for (std::filesystem::directory_iterator it(DataRoot(), error), end; !error && it != end; it.increment(error)) {
        // Through the error_code overloads, a folder error ends the scan without raising. The
        // first match in directory order wins, and a folder with a matching name fails the
        // regular-file test.
        const std::string found = it->path().filename().string();
        if (::strcasecmp(found.c_str(), wanted.c_str()) == 0 && it->is_regular_file(error))
            return it->path().string();
    }
    // When nothing matches, the exact name in the data root is returned although it does not
    // exist, so a later write creates the file under that spelling.
    return path;
}

void ReadConnectionSet(const std::string& path, TClientRec& client, int& mailMaxSize)
{
    // The record is reset first, so nothing of the previously active set remains in it.
    client = TClientRec{};
    IniFile ini(path);
    client.Timeout = ini.ReadInteger("ProgSet", "Timeout", 60);
    client.IniDescript = Cut(ini.ReadString("ProgSet", "IniDescript", "Empty"), 60);
    client.RASService = ini.ReadInteger("RASSet", "RASService", 0);
    // The incoming mailMaxSize serves as the default, so a file without the key keeps the caller's
    // value.
    mailMaxSize = ini.ReadInteger("RASSet", "MailMaxSize", mailMaxSize);
    client.LANClient = ini.ReadBool("RASSet", "LANClient", false);
    client.POPServer = Cut(ini.ReadString("POPClient", "Server", ""), 40);
    client.UserName = Cut(ini.ReadString("POPClient", "UserName", ""), 40);
    // The password is bytes, not display text: it is cut without regard to characters.
    client.Password = UnscramblePassword(ini.ReadString("POPClient", "Password", "")).substr(0, 25);
    client.POPPort = ini.ReadInteger("POPClient", "DefPort", 110);
    client.MailAddress = Cut(ini.ReadString("POPClient", "MailAddress", ""), 40);
    client.MailName = Cut(ini.ReadString("POPClient", "MailName", ""), 40);
    client.CharSet = ini.ReadInteger("POPClient", "CharSet", 0);
    client.Encoding = ini.ReadInteger("POPClient", "Encoding", 0);
    client.SMTPServer = Cut(ini.ReadString("SMTPClient", "Server", ""), 40);
    client.SMTPPort = ini.ReadInteger("SMTPClient", "DefPort", 25);
    client.SMTPIdent = ini.ReadBool("SMTPClient", "SMTPIdent", false);
    client.ReturAddress = Cut(ini.ReadString("SMTPClient", "ReturAddress", ""), 40);
    client.SMTPUser = Cut(ini.ReadString("SMTPClient", "SMTPUser", ""), 255);
    // Unlike the POP password, this one is taken whole, with no cut.
    client.SMTPPassword = UnscramblePassword(ini.ReadString("SMTPClient", "SMTPPassword", ""));
    client.SMTPAuthWithoutTLS = ini.ReadBool("SMTPClient", "AuthWithoutTLS", false);
    client.POPSecurity = Security(ini, "POPSecurity");
    client.POPTrustedCert = Cut(ini.ReadString("Security", "POPTrustedCert", ""), 255);
    client.SMTPSecurity = Security(ini, "SMTPSecurity");
    client.SMTPTrustedCert = Cut(ini.ReadString("Security", "SMTPTrustedCert", ""), 255);
}

void WriteConnectionSet(const std::string& path, const TClientRec& client, int mailMaxSize)
{
    // Values are written as the record holds them, without the cuts that ReadConnectionSet
    // applies. A longer text is cut only when the file is read back.
    IniFile ini(path);
    ini.WriteInteger("ProgSet", "Timeout", client.Timeout);
    ini.WriteInteger("RASSet", "RASService", client.RASService);
    ini.WriteInteger("RASSet", "MailMaxSize", mailMaxSize);
    ini.WriteString("ProgSet", "IniDescript", client.IniDescript);
    ini.WriteBool("RASSet", "LANClient", client.LANClient);
    ini.WriteString("POPClient", "Server", client.POPServer);
    ini.WriteString("POPClient", "UserName", client.UserName);
    ini.WriteString("POPClient", "Password", ScramblePassword(client.Password));
    ini.WriteInteger("POPClient", "DefPort", client.POPPort);
    ini.WriteString("POPClient", "MailAddress", client.MailAddress);
    ini.WriteString("POPClient", "MailName", client.MailName);
    ini.WriteInteger("POPClient", "CharSet", client.CharSet);
    ini.WriteInteger("POPClient", "Encoding", client.Encoding);
    ini.WriteString("SMTPClient", "Server", client.SMTPServer);
    ini.WriteInteger("SMTPClient", "DefPort", client.SMTPPort);
    ini.WriteBool("SMTPClient", "SMTPIdent", client.SMTPIdent);
    ini.WriteString("SMTPClient", "ReturAddress", client.ReturAddress);
    ini.WriteString("SMTPClient", "SMTPUser", client.SMTPUser);
    ini.WriteString("SMTPClient", "SMTPPassword", ScramblePassword(client.SMTPPassword));
    ini.WriteBool("SMTPClient", "AuthWithoutTLS", client.SMTPAuthWithoutTLS);
    ini.WriteInteger("Security", "POPSecurity", client.POPSecurity);
    ini.WriteString("Security", "POPTrustedCert", client.POPTrustedCert);
    ini.WriteInteger("Security", "SMTPSecurity", client.SMTPSecurity);
    ini.WriteString("Security", "SMTPTrustedCert", client.SMTPTrustedCert);
    ini.Save();
}

void WriteTrustedCertificate(const std::string& path, const std::string& key, const std::string& fingerprint)
{
    // The file is read afresh, so its other keys keep what is on disk, not what the record in
    // memory holds.
    IniFile ini(path);
    ini.WriteString("Security", key, fingerprint);
    ini.Save();
}

int DialEntryIndex(const TClientRec& client, int entryCount)
{
    // For example, RASService 5 with 3 entries becomes 0. With 0 entries every index becomes 0,
    // since entryCount - 1 is -1. The LAN test comes last, so a LAN set gives -1 whatever its
    // index.
    int index = client.RASService;
    if (index < 0 || index > entryCount - 1)
        index = 0;
    return client.LANClient ? -1 : index;
}

std::string ConnectionSetCaption(const TClientRec& client)
{
    // The prefix takes 12 bytes, leaving 66 for IniDescript. ReadConnectionSet already limits that
    // field to 60 bytes, so only a longer designation held in memory is cut here.
    return Cut("Brisko for: " + client.IniDescript, 78);
}
