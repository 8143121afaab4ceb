// A small JSON writer for one object per line; texts that are not UTF-8 are read as
// windows-1252, so the output is always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(long long value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    const std::string& Text() const { return text_; }

private:
    void Separate();

    std::string text_;
    bool needComma_ = false;
};
