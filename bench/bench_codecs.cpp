// Throughput of the transfer coders on 64 MiB inputs, with memcpy as the ceiling. The
// inputs are made here from a fixed seed, so every run measures the same bytes: random
// attachment data, and wrapped mail text in which about one word in twelve has Latin-1
// letters for quoted-printable to escape. Decoders read their input line by line through
// TLineStream, the way the message reader feeds them. Every output buffer is filled once
// before timing, so page faults of its first growth are not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "mime/msCoders.h"
#include "mime/msLineStream.h"
#include "mime/msQuotedPrintable.h"

namespace {

constexpr std::size_t kPayloadSize = 64 * 1024 * 1024;
constexpr std::size_t kTextLineMax = 72;

// Each draw of the seed-7 generator gives 8 bytes, and the last copy is cut short by min, so size
// need not be a multiple of 8: for size 10, the second draw copies only its first 2 bytes.
std::string RandomBytes(std::size_t size)
{
    std::mt19937_64 random(7);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

// Lines of whole words up to kTextLineMax are appended only when the next word would overflow
// them, so the text always ends with lineEnd and overshoots size by less than one line. The
// reserve of two extra lines covers that overshoot.
std::string MailText(std::size_t size, const char* lineEnd)
{
    static const char* const kWords[] = {
        "the", "message", "attached", "please", "find", "report", "meeting", "tomorrow",
        "regards", "and", "of", "to", "in", "is", "that", "for", "with", "on", "as", "this",
        "be", "at", "by", "from", "quarterly", "figures", "team", "office", "schedule",
        "update", "thanks", "question", "answer", "project", "deadline", "review", "a",
        "we", "you", "will", "send", "before", "after", "budget", "draft", "customer"};
    static const char* const kLatin1Words[] = {
        "Gr\xFC\xDF" "e", "M\xFCller", "caf\xE9", "na\xEFve", "\xFC" "ber", "Stra\xDF" "e",
        "fran\xE7" "ais", "a\xF1o", "K\xF6ln", "r\xE9sum\xE9", "\xE0", "d\xE9j\xE0"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pickWord(0, std::size(kWords) - 1);
    std::uniform_int_distribution<std::size_t> pickLatin1(0, std::size(kLatin1Words) - 1);
    // A probability of 0.08 gives about one word in twelve from the Latin-1 list. Those bytes are
    // 128 or above, which quoted-printable must escape.
    std::bernoulli_distribution latin1(0.08);
    std::string text;
    text.reserve(size + 2 * kTextLineMax);
    std::string line;
    while (text.size() < size) {
        std::string word = latin1(random) ? kLatin1Words[pickLatin1(random)] : kWords[pickWord(random)];
        if (line.size() + 1 + word.size() > kTextLineMax) {
            text += line;
            text += lineEnd;
            line.clear();
        }
        line += line.empty() ? word : " " + word;
    }
    return text;
}

// Quoted-printable as most mail programs send it: the same escapes, but lines wrapped at
// 76 characters, so that 72-character text lines mostly stay whole. Our own encoder cuts
// at 65 characters and splits such a line in two.
std::string WrappedQuotedPrintable(const std::string& textCrlf)
{
    // A wrapped line is 75 characters plus the "=" of the soft break, within this limit of 76.
    constexpr std::size_t kLineMax = 76;
    std::string quoted;
    TLineStream lines(textCrlf);
    for (;;) {
        std::string_view line = lines.ReadLine();
        // The line read when EndOfData turns true is dropped.
        if (lines.EndOfData())
            break;
        std::string encoded;
        for (char ch : line) {
            auto c = static_cast<unsigned char>(ch);
            // Bytes below 32 (tab among them), "=" and bytes of 128 or more become "=XX" in
            // upper-case hex. So every "=" in encoded starts an escape.
            if (c < 32 || c == '=' || c >= 128) {
                encoded += '=';
                encoded += "0123456789ABCDEF"[c >> 4];
                encoded += "0123456789ABCDEF"[c & 15];
            } else {
                encoded += ch;
            }
        }
        std::size_t start = 0;
        while (encoded.size() - start > kLineMax) {
            // This backs off so that no "=XX" escape is split over a soft break. For example, with
            // start 0 and encoded[74] == '=', cut becomes 74 and the piece is 74 characters before
            // its "=".
            std::size_t cut = start + kLineMax - 1;
            if (encoded[cut - 1] == '=')
                cut -= 1;
            else if (encoded[cut - 2] == '=')
                cut -= 2;
            // This ends the piece with a soft line break, which the decoder joins to the next
            // piece.
            quoted.append(encoded, start, cut - start) += "=\r\n";
            start = cut;
        }
        // The rest of the line, at most 76 characters, gets the hard line end.
        quoted.append(encoded, start) += "\r\n";
    }
    return quoted;
}

// Members are built in declaration order, so textCrlf exists before quoted is made from it. base64
// and quotedOwn are filled in the constructor body with the encoders under test.
struct Inputs {
    std::string binary = RandomBytes(kPayloadSize);
    std::string base64;
    std::string text = MailText(kPayloadSize, "\n");
    std::string textCrlf = MailText(kPayloadSize, "\r\n");
    std::string quoted = WrappedQuotedPrintable(textCrlf);
    std::string quotedOwn;

    Inputs()
    {
        Base64EncodeBody(binary, base64);
        QPEncodeText(textCrlf, quotedOwn);
    }
};

const Inputs& GetInputs()
{
    // The inputs are built once, on the first call, and shared by every benchmark. Each benchmark
    // calls this before its timed loop, so the cost of building them is never timed.
    static const Inputs inputs;
    return inputs;
}

// Decodes every line of the text, as the reader does, into out (cleared first).
template <typename Decode>
void DecodeLines(TLineStream& lines, std::string& out, Decode decode)
{
    // Reset rewinds the stream so the same TLineStream serves every iteration.
    lines.Reset();
    out.clear();
    for (;;) {
        std::string_view line = lines.ReadLine();
        if (lines.EndOfData())
            break;
        decode(line, out);
    }
}

void BM_Memcpy(benchmark::State& state)
{
    const std::string& in = GetInputs().binary;
    // Copying in first touches every page of out before timing.
    std::string out = in;
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        // Together with DoNotOptimize, this keeps the compiler from dropping the copy as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_Base64Encode(benchmark::State& state)
{
    const Inputs& inputs = GetInputs();
    std::string out;
    // This warm-up run grows out to its full size before timing.
    Base64EncodeBody(inputs.binary, out);
    for (auto _ : state) {
        out.clear();
        Base64EncodeBody(inputs.binary, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Only the last iteration's output is checked, against the encoding made once in Inputs.
    if (out != inputs.base64)
        state.SkipWithError("base64 encoding differs between runs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs.binary.size()));
}

void BM_Base64Decode(benchmark::State& state)
{
    const Inputs& inputs = GetInputs();
    TLineStream lines(inputs.base64);
    std::string out;
    // The untimed first pass grows out to its full decoded size.
    DecodeLines(lines, out, Base64DecodeAppend);
    for (auto _ : state) {
        DecodeLines(lines, out, Base64DecodeAppend);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != inputs.binary)
        state.SkipWithError("base64 round trip lost data");
    // Throughput here counts decoded output bytes, not the longer base64 input.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void QPEncode(benchmark::State& state, const std::string& text)
{
    std::string out;
    QPEncodeText(text, out);
    for (auto _ : state) {
        out.clear();
        QPEncodeText(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Encoders count the bytes of their input text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_QPEncode(benchmark::State& state)
{
    QPEncode(state, GetInputs().text);
}

void BM_QPEncodeCrlf(benchmark::State& state)
{
    QPEncode(state, GetInputs().textCrlf);
}

void QPDecode(benchmark::State& state, const std::string& quoted)
{
    const Inputs& inputs = GetInputs();
    TLineStream lines(quoted);
    std::string out;
    DecodeLines(lines, out, QPDecodeLineAppend);
    for (auto _ : state) {
        DecodeLines(lines, out, QPDecodeLineAppend);
        benchmark::DoNotOptimize(out.data());
    }
    // Both the 76-column input and the encoder's own must decode back to the CRLF text they were
    // made from.
    if (out != inputs.textCrlf)
        state.SkipWithError("quoted-printable round trip lost data");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void BM_QPDecode(benchmark::State& state)
{
    QPDecode(state, GetInputs().quoted);
}

void BM_QPDecodeOwn(benchmark::State& state)
{
    QPDecode(state, GetInputs().quotedOwn);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPEncodeCrlf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPDecodeOwn)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
