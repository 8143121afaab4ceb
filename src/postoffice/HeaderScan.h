// The text of a message file as the receive list needs it: the reader gives the same headers,
// priority and attachment names for it as for the whole file, without decoding attachment data.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// `text` without the lines that can only be encoded data: lines of base64 characters alone
// (but "end" and uuencode begin lines such as "begin644x") outside every header block and
// uuencoded section, and, in a message without parts or base64 body, the lines of a uuencoded
// section that the uudecoder takes without complaint. Those lines never end a part, start a
// file or fail to decode, so the parts and their names stay as they were; every kept line
// ends in CR LF. A message with a part in the x-uue transfer encoding is returned whole,
// since its data lines are read as uuencode, which refuses some base64 characters.
std::string ListingText(std::string_view text);

// The instruction sets the filter can classify bytes with; it takes the best the processor has.
enum class TScanInstructions { Portable, Avx2, Avx512 };
bool ProcessorHas(TScanInstructions instructions);
// ListingText with the given instructions, which the processor must have: every set must give
// the same text.
std::string ListingText(std::string_view text, TScanInstructions instructions);

// Reads the listing texts of one file after another into the same buffer.
class TListingReader {
public:
    // Pieces of this size stay in the processor's cache, where the filter finds them right
    // after the copy.
    static constexpr std::size_t kPieceBytes = 256 * 1024;

    explicit TListingReader(std::size_t pieceBytes = kPieceBytes) : pieceBytes_(pieceBytes < 1 ? 1 : pieceBytes) {}

    // ListingText of the file, read in pieces so that a large message is never held whole.
    // Raises EFOpenError when the file cannot be read.
    std::string Read(const std::string& path);

private:
    std::size_t pieceBytes_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

// TListingReader::Read for a single file.
std::string ReadListingText(const std::string& path);
