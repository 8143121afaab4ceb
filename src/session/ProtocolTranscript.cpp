#include "session/ProtocolTranscript.h"

void TProtocolTranscript::Sent(const std::string& line)
{
    if (awaiting_) {
        held_.push_back(line);
        return;
    }
    lines_.push_back(line);
    awaiting_ = true;
}

void TProtocolTranscript::Received(const std::string& line)
{
    lines_.push_back(line);
    // A line while nothing is awaited is the greeting or a line the server sent unasked.
    if (!awaiting_)
        return;
    awaiting_ = false;
    if (held_.empty())
        return;
    lines_.push_back(std::move(held_.front()));
    held_.pop_front();
    awaiting_ = true;
}

TStringList TProtocolTranscript::Lines() const
{
    TStringList lines = lines_;
    lines.insert(lines.end(), held_.begin(), held_.end());
    return lines;
}

void TProtocolTranscript::Clear()
{
    lines_.clear();
    held_.clear();
    awaiting_ = false;
}
