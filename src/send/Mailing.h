// The mailing: one composed message sent to every address of a To list individually, one
// SMTP transaction per address over one connection, each also to the message's Cc and Bcc
// addresses, with a written protocol and the message filed once in "Sent". No widget: the
// outgoing form starts it and shows the protocol; tests drive it against a real server.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "mime/msmsg.h"
#include "net/Mspop.h"
#include "net/msSmtp.h"
#include "platform/ConnectionSets.h"

inline const std::string NoMailingTextLine = "No Text found for Mailing!!, sending terminated.";

// What one mailing did.
struct TMailingResult {
    TStringList Protocol;
    int Sent = 0;
    int Total = 0;
    std::string FiledAs;                 // the "Sent" file, empty when filing failed
    std::vector<std::string> NotTried;   // the To entries after a stop or failure
};

class TMailing {
public:
    // `smtp` and `pop` are configured with the set already (host, port, security, login,
    // time-out); `composed` is the message with all its recipients, left as it is;
    // `transfer` is the message that goes out, once per To address.
    TMailing(TmsSMTPClient& smtp, TmsPOPClient& pop, const TClientRec& client, TmsMessage& composed,
             TmsMessage& transfer);

    // Opens (true) and closes (false) the sending connection around the mailing; unset, the
    // SMTP client connects on its own.
    std::function<void(bool open)> SendConnection;
    std::function<void(const std::string& text)> ShowStatus;
    // Whether the connection is online when the mailing ends, for the closing status text.
    std::function<bool()> Online;
    // Where the composed message is filed.
    std::string SentFolder;

    // Sends to each entry ("address, name") in order and files the message. The protocol and
    // the counts are in Result() afterwards, also when a client's error ends the mailing:
    // that error is raised after the mailing has finished.
    void Run(const std::vector<std::string>& toEntries);
    // The Stop command: ends the mailing at the address being sent, which gets a "Failed
    // for:" line.
    void Stop();
    bool Running() const { return running_; }
    const TMailingResult& Result() const { return result_; }

private:
    void Write(const std::string& line) { result_.Protocol.push_back(line); }
    void Status(const std::string& text);
    void Connect();
    // Sends the transfer message to one entry; false when the mailing ends here.
    bool SendTo(const std::string& entry);
    void Finish(bool serverInStep);

    TmsSMTPClient& smtp_;
    TmsPOPClient& pop_;
    const TClientRec& client_;
    TmsMessage& composed_;
    TmsMessage& transfer_;
    TMailingResult result_;
    bool running_ = false;
    bool stopped_ = false;
    bool connected_ = false;
    bool popLogin_ = false;
    std::exception_ptr error_;
};

// The protocol's separator: 72 equals signs and a blank.
std::string MailingSeparator();
// "OK for:\t" / "Failed for:\t" / "Not tried:\t" + address + "\t\t\t" + name.
std::string MailingLine(const std::string& kind, const std::string& entry);
