// POP3 over TLS by the STLS upgrade: after the greeting the client asks for the server's
// capabilities and upgrades before the user name and password go out. A server that does
// not offer STLS, or refuses it, ends the session: falling back to plain text would hand the
// password to whoever removed the offer on the way.
#include "mime/msExceptions.h"
#include "net/Mspop.h"

namespace {
const char* const kNotSent = ": the session was ended before the user name and password were sent";
}  // namespace

bool TmsPOPClient::OffersCapability(std::string_view name)
{
    std::string capabilities;
    try {
        capabilities = UnstuffDotTerminated(Command("CAPA", true));
    } catch (const EmsServerError&) {
        // A server without CAPA has no extensions at all.
        return false;
    }
    for (const std::string& capability : SplitLines(capabilities)) {
        const std::string_view line = TrimView(capability);
        if (EqualsNoCase(line.substr(0, line.find(' ')), name))
            return true;
    }
    return false;
}

void TmsPOPClient::UpgradeToTls()
{
    if (Security() != TmsSecurity::StartTls)
        return;
    if (!OffersCapability("STLS")) {
        Disconnect();
        throw EmsError(std::string("The POP3 server does not offer STLS") + kNotSent);
    }
    try {
        Command("STLS");
    } catch (const EmsServerError&) {
        Disconnect();
        throw EmsError("The POP3 server refused STLS (" + lastReply_ + ")" + kNotSent);
    }
    StartTls();
    // What the server said in plain text counts no more; it is asked again when needed.
    answers_.clear();
    pipelining_ = -1;
}
