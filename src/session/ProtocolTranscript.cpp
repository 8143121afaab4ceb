/*
 * Puts each reply under the command it answers. Sent writes a command at once only when no earlier
 * one still awaits its reply, and queues it otherwise. Each reply to the awaited command lets the
 * oldest queued command be written next. Written lines share one string plus their end offsets,
 * which Lines cuts apart again.
 */
#include "session/ProtocolTranscript.h"

void TProtocolTranscript::Add(const std::string& line)
{
    text_ += line;
    ends_.push_back(text_.size());
}

void TProtocolTranscript::Sent(const std::string& line)
{
    if (awaiting_) {
        held_.push_back(line);
        return;
    }
    Add(line);
    awaiting_ = true;
}

void TProtocolTranscript::Received(const std::string& line)
{
    Add(line);
    // A line while nothing is awaited is the greeting or a line the server sent unasked.
    if (!awaiting_)
        return;
    awaiting_ = false;
    if (held_.empty())
        return;
    // The held command's turn has come; it now becomes the awaited one.
    Add(held_.front());
    held_.pop_front();
    awaiting_ = true;
}

TStringList TProtocolTranscript::Lines() const
{
    TStringList lines;
    lines.reserve(ends_.size() + held_.size());
    std::size_t start = 0;
    for (std::size_t end : ends_) {
        lines.push_back(text_.substr(start, end - start));
        start = end;
    }
    lines.insert(lines.end(), held_.begin(), held_.end());
    return lines;
}

void TProtocolTranscript::Clear()
{
    text_.clear();
    text_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
    held_.clear();
    awaiting_ = false;
}
