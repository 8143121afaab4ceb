// Whether a message file holds the search string: in its stored bytes, and with "Decoded
// text" also in its decoded header fields and text parts.
#pragma once

#include <string>
#include <string_view>

#include <QString>

struct TSearchOptions {
    std::string Text;           // UTF-8
    bool CaseSensitive = false; // "Capital letters"
    bool Decoded = true;        // "Decoded text"
};

// Finds a needle in bytes, letter case folded for A to Z only or not at all: the stored text
// may be in any charset, so no other byte can be taken for a letter.
class TByteSearcher {
public:
    TByteSearcher(std::string needle, bool caseSensitive);
    bool Contains(std::string_view haystack) const;
    std::size_t Size() const { return needle_.size(); }

private:
    // Whether the needle stands at `text`, letters folded.
    bool FoldedAt(const unsigned char* text) const;

    std::string needle_;
    bool caseSensitive_;
    // Offsets of the two bytes of the folded needle least frequent in mail (the same offset
    // for a needle of one byte).
    std::size_t rare1_ = 0;
    std::size_t rare2_ = 0;
};

class TSearchMatcher {
public:
    explicit TSearchMatcher(const TSearchOptions& options);

    bool MatchesAll() const { return options_.Text.empty(); }
    // The stored bytes of one message file.
    bool Matches(std::string_view fileBytes) const;
    bool MatchesRaw(std::string_view fileBytes) const { return raw_.Contains(fileBytes); }
    // Whether only the stored bytes are searched, so a file can be read in pieces.
    bool RawOnly() const { return !options_.Decoded; }
    // How many bytes at the end of a piece a match may begin in and run into the next.
    std::size_t RawOverlap() const { return raw_.Size() == 0 ? 0 : raw_.Size() - 1; }
    // Whether decoding could find what the raw bytes do not hold; false lets a file pass
    // without being decoded.
    bool NeedsDecoding(std::string_view fileBytes) const;
    // Whether the search string is found in the decoded text wherever it is found in the
    // stored text that decoding keeps as it is, so that text need not be decoded.
    bool StoredTextSuffices(std::string_view fileBytes) const;
    bool MatchesDecoded(const QString& text) const;
    // Whether a transfer encoding, an encoded word or markup may hide text in the bytes.
    static bool IsEncoded(std::string_view fileBytes);

private:
    TSearchOptions options_;
    TByteSearcher raw_;
    QString needle_;
    bool asciiNeedle_ = true;
};
