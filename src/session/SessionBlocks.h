// What the session events write: the block a closed POP3 or SMTP session adds to the session
// log, the status texts of a transfer and its progress percentages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mime/msText.h"

// "POP3 connection terminated", the protocol lines between their begin and end lines, the
// text of the status panel captioned "Rate:" and, when the rate label is not empty, the rate.
// The transcript is taken over: a listing leaves a long one.
std::vector<std::string> POP3SessionBlock(TStringList transcript, const std::string& ratePanel,
                                          const std::string& rateLabel);
// The protocol lines between their begin and end lines and, when the rate label is not empty,
// the rate; "SMTP connection terminated" follows through the status line.
std::vector<std::string> SMTPSessionBlock(TStringList transcript, const std::string& rateLabel);

// The line a PASS command leaves in a log: "PASS *Hidden*"; every other line as it is.
std::string HidePassword(std::string line);

// "Date/time: " and the current local date and time.
std::string SessionDateTimeLine();

// "Transfer of eMail3 from 5": the number directly after the text.
std::string TransferOfText(long number, long count);
// "Transfer 3, so far: 40%".
std::string TransferSoFarText(long number, int percent);

// The share of `done` in `total` in whole percent, rounded, at most 100; 0 when nothing is
// expected. Computed in 64 bits, so large transfers cannot overflow.
int TransferPercent(std::int64_t done, std::int64_t total);
// `done` + `chunk`, held within the 32-bit counter.
std::int32_t AddBytes(std::int32_t done, std::int64_t chunk);
// The bytes of `total` that a percentage of the sent text stands for.
std::int32_t BytesOfPercent(int percent, std::int32_t total);
