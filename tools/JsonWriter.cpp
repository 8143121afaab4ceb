// JSON output for brisko-cli.
#include "JsonWriter.h"

#include <cstdio>

#include "mime/msText.h"

// Adds a comma before every value except the first after an opening bracket or a key, then asks
// for one before the next value.
void JsonWriter::Separate()
{
    if (needComma_)
        text_ += ',';
    needComma_ = true;
}

JsonWriter& JsonWriter::BeginObject()
{
    Separate();
    text_ += '{';
    // Cleared so the first member gets no comma: BeginObject, Key("a"), Null gives {"a":null.
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    // Closing never takes a comma, but the flag is set so that a following sibling is separated
    // from this one.
    text_ += '}';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    Separate();
    text_ += '[';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    text_ += ']';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key)
{
    // Written as a string so it gets the separating comma; the flag is cleared afterwards so the
    // value after the colon gets none.
    String(key);
    text_ += ':';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view raw)
{
    Separate();
    text_ += '"';
    // Escaping runs on the UTF-8 form, so bytes from 0x80 up pass through unchanged.
    for (char c : ToUtf8(raw)) {
        switch (c) {
        case '"': text_ += "\\\""; break;
        case '\\': text_ += "\\\\"; break;
        case '\n': text_ += "\\n"; break;
        case '\r': text_ += "\\r"; break;
        case '\t': text_ += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                text_ += escaped;
            } else {
                text_ += c;
            }
        }
    }
    text_ += '"';
    return *this;
}

JsonWriter& JsonWriter::Number(long long value)
{
    Separate();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    Separate();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    Separate();
    text_ += "null";
    return *this;
}
