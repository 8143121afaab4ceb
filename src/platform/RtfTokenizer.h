// Splits RTF bytes into groups, control words, control symbols, \'hh bytes, text and \bin
// payloads. Every input is a valid sequence of tokens: nothing here can fail, and every
// call consumes at least one byte until the end.
#pragma once

#include <cstddef>
#include <string_view>

struct RtfToken {
    enum Kind { End, GroupStart, GroupEnd, Word, Symbol, HexByte, Text, Binary };
    Kind kind = End;
    // Word: the name (at most MaxWordLength letters); Text: raw bytes; Binary: the payload.
    // Valid until the next call of RtfTokenizer::Next.
    std::string_view text;
    bool hasParameter = false;
    // Clamped to +-MaxParameter, so arithmetic on it never overflows.
    int parameter = 0;
    // Symbol: the character after the backslash; HexByte: the byte.
    unsigned char byte = 0;
};

class RtfTokenizer {
public:
    static constexpr std::size_t MaxWordLength = 32;
    static constexpr int MaxParameter = 1'000'000'000;

    explicit RtfTokenizer(std::string_view input) : input_(input) {}

    // The next token. `codePage` is the page the text is read in: in a double-byte page a
    // lead byte always takes the next byte with it, even when that looks like \ { or }.
    RtfToken Next(int codePage);
    bool AtEnd() const { return pos_ >= input_.size(); }

private:
    RtfToken ControlWord();
    RtfToken TextRun(int codePage);

    std::string_view input_;
    std::size_t pos_ = 0;
    char pair_[2] = {};
};
