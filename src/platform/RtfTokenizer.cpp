/*
 * Turns RTF bytes into tokens one call at a time: Next skips line ends and NULs, answers braces
 * itself, and hands off to ControlWord after a backslash or to TextRun for other bytes. Between
 * calls the only state is pos_, plus pair_, which holds a double-byte character whose bytes a line
 * end may have split. The code page is passed on each call, not stored, so each token can be read
 * in a different page.
 */
#include "RtfTokenizer.h"

#include <algorithm>

#include "RtfCodePages.h"

namespace {
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Value of a hex digit in either case, or -1 for any other byte, which ends a \'hh escape early.
int HexValue(unsigned char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Line ends and NULs carry no meaning in RTF (a NUL often follows the final brace).
bool IsIgnored(unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; }
}  // namespace

RtfToken RtfTokenizer::Next(int codePage)
{
    while (pos_ < input_.size() && IsIgnored(static_cast<unsigned char>(input_[pos_])))
        ++pos_;
    RtfToken token;
    if (pos_ >= input_.size())
        return token;
    switch (input_[pos_]) {
    case '{':
        ++pos_;
        token.kind = RtfToken::GroupStart;
        return token;
    case '}':
        ++pos_;
        token.kind = RtfToken::GroupEnd;
        return token;
    case '\\':
        return ControlWord();
    default:
        return TextRun(codePage);
    }
}

RtfToken RtfTokenizer::ControlWord()
{
    RtfToken token;
    ++pos_;
    if (pos_ >= input_.size())
        return token;
    auto first = static_cast<unsigned char>(input_[pos_]);
    // A non-letter after the backslash is a one-byte control symbol such as \~ or \{, except \'
    // which reads a hex byte.
    if (!IsLetter(first)) {
        ++pos_;
        if (first != '\'') {
            token.kind = RtfToken::Symbol;
            token.byte = first;
            return token;
        }
        // \'hh: a malformed escape is dropped together with the hex digits it has.
        int value = 0;
        int digits = 0;
        // At most two hex digits are read: \'e9 gives byte 0xE9, while \'e followed by a non-hex
        // byte has one digit and falls to the Symbol below, with the e consumed.
        while (digits < 2 && pos_ < input_.size() && HexValue(static_cast<unsigned char>(input_[pos_])) >= 0) {
            value = value * 16 + HexValue(static_cast<unsigned char>(input_[pos_]));
            ++pos_;
            ++digits;
        }
        if (digits < 2) {
            // The reader ignores this symbol.
            token.kind = RtfToken::Symbol;
            token.byte = '\'';
            return token;
        }
        token.kind = RtfToken::HexByte;
        token.byte = static_cast<unsigned char>(value);
        return token;
    }

    std::size_t start = pos_;
    while (pos_ < input_.size() && IsLetter(static_cast<unsigned char>(input_[pos_])))
        ++pos_;
    token.kind = RtfToken::Word;
    // The name is cut to MaxWordLength letters, but pos_ is already past all of them, so an
    // overlong word still ends where its letters end.
    token.text = input_.substr(start, std::min(pos_ - start, MaxWordLength));

    bool negative = false;
    // A minus counts only when a digit follows; otherwise it is left to be read as text.
    if (pos_ + 1 < input_.size() && input_[pos_] == '-' && IsDigit(static_cast<unsigned char>(input_[pos_ + 1]))) {
        negative = true;
        ++pos_;
    }
    if (pos_ < input_.size() && IsDigit(static_cast<unsigned char>(input_[pos_]))) {
        long long value = 0;
        while (pos_ < input_.size() && IsDigit(static_cast<unsigned char>(input_[pos_]))) {
            // Digits stop adding once value reaches MaxParameter; value is below 1e9 before each
            // step, so value*10+9 fits in long long, and the clamp caps the rest: \fs99999999999
            // gives 1000000000.
            if (value < MaxParameter)
                value = value * 10 + (input_[pos_] - '0');
            ++pos_;
        }
        if (value > MaxParameter)
            value = MaxParameter;
        token.hasParameter = true;
        token.parameter = static_cast<int>(negative ? -value : value);
    }
    // One space after a control word is its delimiter, not text.
    if (pos_ < input_.size() && input_[pos_] == ' ')
        ++pos_;

    if (token.text == "bin") {
        // The payload is raw bytes, braces and backslashes included; a count beyond the
        // end of the input takes what is there.
        std::size_t count = token.parameter > 0 ? static_cast<std::size_t>(token.parameter) : 0;
        count = std::min(count, input_.size() - pos_);
        token.kind = RtfToken::Binary;
        token.text = input_.substr(pos_, count);
        pos_ += count;
    }
    return token;
}

RtfToken RtfTokenizer::TextRun(int codePage)
{
    RtfToken token;
    token.kind = RtfToken::Text;
    std::size_t start = pos_;
    while (pos_ < input_.size()) {
        auto c = static_cast<unsigned char>(input_[pos_]);
        if (c == '{' || c == '}' || c == '\\' || IsIgnored(c))
            break;
        // A lead byte ends any run before it, so each double-byte character starts its own token.
        if (IsLeadByte(codePage, c)) {
            if (pos_ > start)
                break;
            // A character of two bytes is its own token; a line end between its bytes is
            // still only a line end.
            ++pos_;
            while (pos_ < input_.size() && (input_[pos_] == '\r' || input_[pos_] == '\n'))
                ++pos_;
            // The bytes are copied into pair_ because skipped line ends may lie between them, so
            // no view of input_ holds both; a lead byte at the end gives one-byte text.
            pair_[0] = static_cast<char>(c);
            if (pos_ >= input_.size()) {
                token.text = std::string_view(pair_, 1);
                return token;
            }
            pair_[1] = input_[pos_++];
            token.text = std::string_view(pair_, 2);
            return token;
        }
        ++pos_;
    }
    token.text = input_.substr(start, pos_ - start);
    return token;
}
