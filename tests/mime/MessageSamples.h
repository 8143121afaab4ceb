// Small builders for sample messages and the two directions of their text form, shared by
// the model, writer, reader and round-trip tests. Header-only: every test file is its own
// program.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "mime/msStreams.h"
#include "mime/msmsg.h"

namespace samples {

// The lines, each followed by CR LF: expected message texts read like the message itself.
inline std::string Crlf(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

// An attachment as the reader or a form would hold it: the name stored as it is, then the
// type and encoding given here (not the ones the extension would suggest).
inline std::unique_ptr<TmsAttItem> Attachment(std::string_view fileName, std::string_view contentType,
                                              std::uint8_t encoding, std::string data)
{
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(fileName);
    item->SetContentType(contentType);
    item->SetEncoding(encoding);
    item->Data().Buffer() = std::move(data);
    return item;
}

inline void AddAttachment(TmsCustomMessage& message, std::string_view fileName, std::string_view contentType,
                          std::uint8_t encoding, std::string data)
{
    message.Attachments().Add(Attachment(fileName, contentType, encoding, std::move(data)));
}

// A message from a sender to one recipient, with a subject and body lines.
inline std::unique_ptr<TmsMessage> SimpleMessage(std::initializer_list<std::string> body = {"Hello"})
{
    auto message = std::make_unique<TmsMessage>();
    message->Sender().SetAddress("sender@example.com");
    message->Sender().SetName("Sender");
    message->Recipients().AddAddress("to@example.org", "To");
    message->SetSubject("Sample");
    for (const std::string& line : body)
        message->Body().push_back(line);
    return message;
}

// The text the writer produces for the message.
inline std::string Write(TmsCustomMessage& message)
{
    TmsMemoryStream stream;
    message.SaveToStream(stream);
    return stream.Bytes();
}

// A new e-mail read from the text.
inline std::unique_ptr<TmsMessage> Read(std::string text)
{
    auto message = std::make_unique<TmsMessage>();
    TmsMemoryStream stream(std::move(text));
    message->LoadFromStream(stream);
    return message;
}

}  // namespace samples
