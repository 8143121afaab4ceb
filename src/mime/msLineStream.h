// The line reader that the message reader pulls its lines from. It keeps the whole text
// in memory and hands out views into it, so reading a message costs no copy per line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TLineStream {
public:
    // Four bytes of value 255: handed out once the data has ended.
    static constexpr std::string_view EndMarker{"\xFF\xFF\xFF\xFF", 4};

    TLineStream() = default;
    explicit TLineStream(std::string text) : text_(std::move(text)) {}

    // The next line without its line end (CR LF, CR or LF), of any length and with any
    // bytes, NUL included; at the end the end marker, with EndOfData() set. The view stays
    // valid while the stream lives and is not given new text.
    std::string_view ReadLine();
    bool EndOfData() const { return endOfData_; }
    void Reset();
    // Hands out the text from this byte offset again (an offset Position() gave).
    void SetPosition(std::size_t position)
    {
        position_ = position;
        endOfData_ = false;
    }

    const std::string& Text() const { return text_; }
    // Byte offset of the first line not yet handed out.
    std::size_t Position() const { return position_; }

private:
    std::string text_;
    std::size_t position_ = 0;
    bool endOfData_ = false;
};
