/*
 * Builds the lines a finished POP3 or SMTP session leaves in the log, with any PASS line masked.
 * It also builds the transfer status texts and the clamped integer arithmetic of transfer
 * progress. Both session blocks share AddProtocol for the framed transcript and AddRate for the
 * optional rate line.
 */
#include "session/SessionBlocks.h"

#include <algorithm>
#include <limits>

#include <QDateTime>

namespace {

void AddProtocol(std::vector<std::string>& block, const std::string& protocol, TStringList& transcript)
{
    // Reserves room for the transcript plus the frame and rate lines added around it.
    block.reserve(block.size() + transcript.size() + 4);
    block.push_back("------- " + protocol + "-Transfer protocol, begin -------");
    // Lines are moved out of the transcript, which the callers receive by value.
    for (std::string& line : transcript)
        block.push_back(HidePassword(std::move(line)));
    block.push_back("------- " + protocol + "-Transfer protocol, end -------");
}

void AddRate(std::vector<std::string>& block, const std::string& rateLabel)
{
    if (!rateLabel.empty())
        block.push_back("Rate: " + rateLabel + " kb/s");
}

}  // namespace

// Compares the first four characters case-insensitively by setting bit 0x20, and requires a space
// or the end after them: "pass x" and "PASS" are hidden, "Password:" is kept.
std::string HidePassword(std::string line)
{
    // The socket records PASS hidden already; a transcript from elsewhere must not leak it.
    const bool pass = line.size() >= 4 && (line[0] | 0x20) == 'p' && (line[1] | 0x20) == 'a' &&
                      (line[2] | 0x20) == 's' && (line[3] | 0x20) == 's' && (line.size() == 4 || line[4] == ' ');
    if (pass)
        return "PASS *Hidden*";
    return line;
}

std::vector<std::string> POP3SessionBlock(TStringList transcript, const std::string& ratePanel,
                                          const std::string& rateLabel)
{
    std::vector<std::string> block{"POP3 connection terminated"};
    AddProtocol(block, "POP3", transcript);
    block.push_back(ratePanel);
    AddRate(block, rateLabel);
    return block;
}

std::vector<std::string> SMTPSessionBlock(TStringList transcript, const std::string& rateLabel)
{
    std::vector<std::string> block;
    AddProtocol(block, "SMTP", transcript);
    AddRate(block, rateLabel);
    return block;
}

std::string SessionDateTimeLine()
{
    return "Date/time: " + QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
}

std::string TransferOfText(long number, long count)
{
    return "Transfer of eMail" + std::to_string(number) + " from " + std::to_string(count);
}

std::string TransferSoFarText(long number, int percent)
{
    return "Transfer " + std::to_string(number) + ", so far: " + std::to_string(percent) + "%";
}

int TransferPercent(std::int64_t done, std::int64_t total)
{
    if (total <= 0 || done <= 0)
        return 0;
    // Adds half of total before dividing so the result rounds: 2 of 3 gives (200 + 1) / 3 = 67,
    // and done above total is capped at 100.
    const std::int64_t percent = (done * 100 + total / 2) / total;
    return static_cast<int>(std::min<std::int64_t>(percent, 100));
}

std::int32_t AddBytes(std::int32_t done, std::int64_t chunk)
{
    // A negative chunk counts as zero, and the sum saturates: 2147483000 plus 1000 gives
    // 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(done) + std::max<std::int64_t>(chunk, 0);
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t BytesOfPercent(int percent, std::int32_t total)
{
    // Truncates toward zero: 40 percent of 1001 bytes gives 40040 / 100 = 400.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(percent) * total / 100);
}
