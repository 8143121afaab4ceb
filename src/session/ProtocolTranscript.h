// The lines of a POP3 session as the protocol window shows them. A client that sends several
// commands before it reads the first reply would otherwise leave all the commands first and
// all the replies after them; here every reply stands under the command it answers.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "mime/msText.h"

class TProtocolTranscript {
public:
    // A command line as the client sent it.
    void Sent(const std::string& line);
    // A reply line as it arrived; the server answers its commands in the order they came.
    void Received(const std::string& line);
    // The lines so far; commands still waiting for their reply come last.
    TStringList Lines() const;
    void Clear();

private:
    void Add(const std::string& line);

    // The written lines one after another, and where each ends: a listing adds four short
    // lines per message for the whole session, which as strings of their own cost several
    // times their text.
    std::string text_;
    std::vector<std::size_t> ends_;
    // Sent while an earlier command was still unanswered: written once their turn comes.
    std::deque<std::string> held_;
    // The last written command has not been answered yet.
    bool awaiting_ = false;
};
