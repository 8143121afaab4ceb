// What a receive row is made of, as one comparable text: the tests, the listing fuzz target and
// the benchmark's check compare the whole message with its listing text through it.
#pragma once

#include <string>

#include "mime/msExceptions.h"
#include "mime/msmsg.h"

// The priority, the header lines and the attachment names the reader makes of `text`, or the
// error that keeps the message out of the list.
inline std::string RowSource(std::string text)
{
    TmsMessage message;
    try {
        message.LoadFromBytes(std::move(text));
    } catch (const Exception& error) {
        return "error " + error.Message();
    }
    std::string source = std::to_string(static_cast<int>(message.Priority())) + "\n";
    for (const std::string& line : message.Headers())
        source += line + "\n";
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i)
        source += "name " + message.Attachments().Items(i).FileName() + "\n";
    return source;
}
