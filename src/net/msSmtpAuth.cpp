// The extended SMTP session: EHLO and its keywords, the STARTTLS upgrade and AUTH PLAIN or
// AUTH LOGIN. A set that asks for STARTTLS never falls back to plain text, and the password
// goes out over TLS only unless the set allows otherwise; the logs never show AUTH data.
#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "net/msSmtp.h"
#include "net/msWinsock.h"

namespace {
const char* const kNotSent = ": the session was ended before the sender and the password were sent";
// No server has more keywords than this; one that goes on is not answering but flooding.
constexpr std::size_t kMaxEhloLines = 100;

std::string_view Keyword(std::string_view extension)
{
    return extension.substr(0, extension.find_first_of(" ="));
}

bool HasWord(std::string_view words, std::string_view word)
{
    while (!words.empty()) {
        std::size_t end = words.find(' ');
        if (EqualsNoCase(words.substr(0, end), word))
            return true;
        words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
    }
    return false;
}
}  // namespace

bool TmsSMTPClient::OpenExtended()
{
    if (Security() != TmsSecurity::StartTls && userName_.empty())
        return false;
    Ehlo();
    if (Security() == TmsSecurity::StartTls) {
        UpgradeToTls();
        // The keywords the server named in plain text count no more.
        Ehlo();
    }
    if (!userName_.empty())
        Authenticate();
    return true;
}

void TmsSMTPClient::Ehlo()
{
    extensions_.clear();
    SendLine("EHLO " + Winsock().LocalHostName());
    const int code = ReadReply();
    TStringList lines{lastReply_};
    while (code > 0 && lastReply_.size() >= 4 && lastReply_[3] == '-') {
        if (lines.size() >= kMaxEhloLines)
            throw EmsError("The SMTP server's answer to EHLO does not end");
        ReadReply();
        lines.push_back(lastReply_);
    }
    if (code != 250)
        throw EmsServerError(lastReply_);
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].size() > 4)
            extensions_.push_back(Trim(std::string_view(lines[i]).substr(4)));
}

bool TmsSMTPClient::Offers(std::string_view keyword, std::string* parameters) const
{
    for (const std::string& extension : extensions_) {
        if (!EqualsNoCase(Keyword(extension), keyword))
            continue;
        if (parameters) {
            // "AUTH PLAIN LOGIN", and the older "AUTH=PLAIN LOGIN".
            std::string_view rest = std::string_view(extension).substr(Keyword(extension).size());
            if (!rest.empty())
                rest.remove_prefix(1);
            *parameters = Trim(rest);
        }
        return true;
    }
    return false;
}

void TmsSMTPClient::UpgradeToTls()
{
    if (!Offers("STARTTLS")) {
        Disconnect();
        throw EmsError(std::string("The SMTP server does not offer STARTTLS") + kNotSent);
    }
    if (Command("STARTTLS") != 220) {
        std::string reply = lastReply_;
        Disconnect();
        throw EmsError("The SMTP server refused STARTTLS (" + reply + ")" + kNotSent);
    }
    StartTls();
}

int TmsSMTPClient::HiddenCommand(std::string_view command, std::string_view shown)
{
    std::string line(command);
    line += "\r\n";
    SendBuffer(line.data(), line.size());
    RecordSent(shown);
    return ReadMultiLineReply();
}

void TmsSMTPClient::Authenticate()
{
    if (!Secure() && !authWithoutTls_)
        throw EmsError("The SMTP password is sent over TLS only: choose STARTTLS or SSL/TLS for the SMTP server");
    std::string mechanisms;
    if (!Offers("AUTH", &mechanisms))
        throw EmsError("The SMTP server does not offer authentication (AUTH)");
    int reply = 0;
    if (HasWord(mechanisms, "PLAIN")) {
        std::string credentials = std::string(1, '\0') + userName_ + '\0' + password_;
        reply = HiddenCommand("AUTH PLAIN " + Base64EncodeLine(credentials), "AUTH PLAIN *Hidden*");
    } else if (HasWord(mechanisms, "LOGIN")) {
        reply = Command("AUTH LOGIN");
        if (reply == 334)
            reply = HiddenCommand(Base64EncodeLine(userName_), "*Hidden*");
        if (reply == 334)
            reply = HiddenCommand(Base64EncodeLine(password_), "*Hidden*");
    } else {
        throw EmsError("The SMTP server offers no authentication that Brisko knows (PLAIN, LOGIN): " + mechanisms);
    }
    if (reply == 235)
        return;
    if (reply == 535)
        throw EmsServerError("Wrong SMTP user name or password: " + lastReply_);
    throw EmsServerError(lastReply_);
}
