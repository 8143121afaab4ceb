// Connection sets: one mail account and one way of getting online, each in its own INI file
// "NAME.Set" in the data root, and the record that mirrors the active one.
#pragma once

#include <string>

struct TClientRec {
    int Timeout = 0;          // seconds before a network or dial-up wait gives up
    std::string IniDescript;  // designation of the set (60)
    int RASService = 0;       // dial-up entry index; -1 for a LAN set once applied
    bool LANClient = false;
    std::string POPServer;    // host, optionally ":port" (40)
    std::string UserName;     // (40)
    std::string Password;     // plain text in memory, scrambled in the file (25)
    int POPPort = 0;
    std::string MailAddress;  // (40)
    std::string MailName;     // (40)
    int CharSet = 0;          // 0 US ASCII, 1 ISO-8859, 2 ISO-2022 jp
    int Encoding = 0;         // 0 MIME, 1 UUCode
    std::string SMTPServer;   // (40)
    int SMTPPort = 0;
    bool SMTPIdent = false;
    std::string ReturAddress; // (40)
    // How the connections are secured (TSetSecurity), the one certificate per server the user
    // trusts by its SHA-256 fingerprint although it fails verification, and the SMTP login.
    // A set written before these existed reads as plain connections without a login.
    int POPSecurity = 0;
    std::string POPTrustedCert;
    int SMTPSecurity = 0;
    std::string SMTPTrustedCert;
    std::string SMTPUser;     // (255)
    std::string SMTPPassword; // plain text in memory, scrambled in the file (255)
    bool SMTPAuthWithoutTLS = false;
};

// The security choices of a set, as stored.
enum TSetSecurity { ssNone = 0, ssStartTls = 1, ssSslTls = 2 };

// The largest message collected without asking, before any set has given one.
constexpr int DefaultMailMaxSize = 25000;

// The data root + `name` + ".Set"; an existing file whose name differs only in letter case is
// taken instead. An empty name gives ".Set", which normally does not exist, so a program
// without a configured set reads the defaults ("Empty").
std::string ConnectionSetPath(const std::string& name);

// Empties `client`, then reads the file with the defaults of a new set; texts longer than
// their field are cut. A missing file, missing keys and unreadable numbers give the defaults
// without a message. `mailMaxSize` is kept beside the record: a set without the key leaves the
// value of the previously active set.
void ReadConnectionSet(const std::string& path, TClientRec& client, int& mailMaxSize);
// Writes every key (the password scrambled) into the file, creating it when missing and
// keeping its other lines.
void WriteConnectionSet(const std::string& path, const TClientRec& client, int mailMaxSize);

// Writes only the trusted certificate `key` (POPTrustedCert or SMTPTrustedCert) into the set
// file, so that nothing else of the record in memory is saved with it.
void WriteTrustedCertificate(const std::string& path, const std::string& key, const std::string& fingerprint);

// The dial-up entry a set uses among `entryCount` phone-book entries: an index out of range
// becomes 0, and a LAN set then gets -1.
int DialEntryIndex(const TClientRec& client, int entryCount);
// The main window's caption for the active set: "Brisko for: " + IniDescript, at most 78
// characters.
std::string ConnectionSetCaption(const TClientRec& client);
