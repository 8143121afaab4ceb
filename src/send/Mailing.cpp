/*
 * Runs one mailing. Run copies the composed message into the transfer message, writes the protocol
 * heading and the body, then calls SendTo for each To entry until one fails or Stop is called.
 * SendTo readdresses the transfer message, stamps it and sends it, calling Connect on first use.
 * Finish closes SMTP, POP and the sending connection, points the SMTP client back at the composed
 * message and files it in SentFolder. An error caught in SendTo is kept in error_ and raised from
 * Run only after Finish.
 */
#include "send/Mailing.h"

#include <cstdio>
#include <ctime>

#include <QDateTime>
#include <QLocale>

#include "mime/msExceptions.h"
#include "mime/msStreams.h"
#include "mime/msaddred.h"
#include "mime/msText.h"
#include "platform/Folders.h"
#include "postoffice/MailFileWriter.h"
#include "send/OutgoingMessage.h"

std::string MailingSeparator()
{
    return std::string(72, '=') + " ";
}

std::string MailingLine(const std::string& kind, const std::string& entry)
{
    std::string address;
    std::string name;
    SplitAddress(entry, address, name);
    return kind + "\t" + address + "\t\t\t" + name;
}

TMailing::TMailing(TmsSMTPClient& smtp, TmsPOPClient& pop, const TClientRec& client, TmsMessage& composed,
                   TmsMessage& transfer)
    : SentFolder(::SentFolder()), smtp_(smtp), pop_(pop), client_(client), composed_(composed), transfer_(transfer)
{
}

void TMailing::Status(const std::string& text)
{
    if (ShowStatus)
        ShowStatus(text);
}

// Only sets a flag and cancels a wait in progress; SendTo then writes "Failed for:" for the
// current entry and Run's loop ends.
void TMailing::Stop()
{
    stopped_ = true;
    if (smtp_.Waiting())
        smtp_.Cancel();
}

void TMailing::Connect()
{
    if (SendConnection)
        SendConnection(true);
    // Set before the logins, so Finish also closes the sending connection when the POP login or
    // Open throws.
    connected_ = true;
    if (client_.SMTPIdent && !pop_.Connected()) {
        pop_.Login();
        // Lets Finish quit only a POP session that this mailing opened.
        popLogin_ = true;
    }
    // The sending connection may leave the socket connected without an SMTP session (no
    // greeting read, no EHLO): the mailing opens its own, as a single send does.
    smtp_.Open();
}

bool TMailing::SendTo(const std::string& entry)
{
    std::string address;
    std::string name;
    SplitAddress(entry, address, name);
    // Only the To address is replaced; the Cc and Bcc copied from the composed message stay, so
    // each transaction also reaches them.
    transfer_.Recipients().Clear();
    transfer_.Recipients().AddAddress(address, name);
    // Each transaction gets a fresh Date and Message-ID.
    StampForSending(transfer_, std::time(nullptr));
    if (!stopped_) {
        try {
            if (!connected_)
                Connect();
            smtp_.SendMessage();
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    if (stopped_ || error_) {
        Write(MailingLine("Failed for:", entry));
        return false;
    }
    ++result_.Sent;
    Write(MailingLine("OK for:", entry));
    Status("MAILING sent to: " + address + ", " + name);
    return true;
}

void TMailing::Run(const std::vector<std::string>& toEntries)
{
    result_ = {};
    result_.Total = static_cast<int>(toEntries.size());
    error_ = nullptr;
    stopped_ = false;
    connected_ = false;
    popLogin_ = false;
    running_ = true;
    transfer_.Clear();
    transfer_.Assign(composed_);
    smtp_.SetMailMessage(&transfer_);

    Write("MAILING PROTOCOL");
    Write(" ");
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    Write("This Mailing was sent at: " + locale.toString(now.date(), QLocale::ShortFormat).toStdString() + " " +
          locale.toString(now.time(), QLocale::LongFormat).toStdString());
    Write("Content of Mailing:");
    Write(MailingSeparator());
    if (transfer_.Body().empty()) {
        Write(NoMailingTextLine);
    } else {
        for (const std::string& line : transfer_.Body())
            Write(line);
        Write(MailingSeparator());
        Write(" ");
        Write("Mailing was sent to:");
        Write(" ");
        Write(" ");
        std::size_t next = 0;
        // With five entries and the third failing, next stays 2: entry 2 gets "Failed for:" and
        // entries 3 and 4 go to NotTried.
        while (next < toEntries.size() && SendTo(toEntries[next]))
            ++next;
        // Beyond the stop or failure: the addresses a later sending must still reach.
        for (std::size_t i = next + 1; i < toEntries.size(); ++i) {
            result_.NotTried.push_back(toEntries[i]);
            Write(MailingLine("Not tried:", toEntries[i]));
        }
    }
    bool serverInStep = true;
    if (error_) {
        try {
            std::rethrow_exception(error_);
        } catch (const EmsServerError&) {
            serverInStep = true;
        } catch (...) {
            serverInStep = false;
        }
    }
    Finish(serverInStep && !stopped_);
    running_ = false;
    if (error_)
        std::rethrow_exception(error_);
}

void TMailing::Finish(bool serverInStep)
{
    // A QUIT after a time-out or a cancel would be read as the answer of the command still
    // running: such a connection is dropped, and the server discards the unfinished message.
    if (smtp_.Connected()) {
        try {
            if (serverInStep)
                smtp_.Quit();
            else
                smtp_.Disconnect();
        } catch (const Exception&) {
            smtp_.Disconnect();
        }
    }
    if (popLogin_ && pop_.Connected()) {
        try {
            pop_.Quit();
        } catch (const Exception&) {
            pop_.Disconnect();
        }
    }
    if (SendConnection && connected_) {
        try {
            SendConnection(false);
        } catch (const Exception& error) {
            Status(error.Message());
        }
    }
    // The SMTP client leaves with the composed message set again, and the transfer copy is
    // emptied.
    smtp_.SetMailMessage(&composed_);
    transfer_.Clear();

    std::string filing;
    try {
        TmsMemoryStream bytes;
        // The composed message, with all its recipients, is filed once; a filing error goes only
        // into the protocol and the status.
        composed_.SaveToStream(bytes);
        result_.FiledAs = WriteNewMailFile(SentFolder, "S", bytes.Bytes(), std::time(nullptr));
        filing = "Mailing filed as \"" + result_.FiledAs + "\"";
    } catch (const Exception& error) {
        filing = "Mailing could not be filed: " + error.Message();
    }
    char count[96];
    std::snprintf(count, sizeof count, "%d eMail from %d sent as MAILING", result_.Sent, result_.Total);
    Write(" ");
    Write(count);
    Write(filing);
    Status(filing);
    const bool online = Online && Online();
    Status(std::string(count) + "\r" + (online ? "Connection is online!" : "Connection offline!"));
}
