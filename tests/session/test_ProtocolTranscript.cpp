// The POP3 log block's lines: replies under the commands they answer, however many commands
// went out before the first reply came back.
#include "session/ProtocolTranscript.h"

#include <gtest/gtest.h>

namespace {

// '>' marks a line the client sent, '<' one it received, in the order they happened.
struct OrderCase {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> shown;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class ProtocolOrder : public testing::TestWithParam<OrderCase> {};

// Each event's first character chooses the side, '>' for Sent and '<' for Received, and substr(1)
// passes on the line without that marker, so every event needs its marker.
TEST_P(ProtocolOrder, EveryReplyStandsUnderItsCommand)
{
    TProtocolTranscript transcript;
    for (const std::string& event : GetParam().events) {
        if (event[0] == '>')
            transcript.Sent(event.substr(1));
        else
            transcript.Received(event.substr(1));
    }
    // Lines() must hold each reply directly under the command it answers, whatever the order of
    // Sent and Received calls was.
    EXPECT_EQ(transcript.Lines(), GetParam().shown);
    // Calling Clear after the comparison lets every case also show that Clear empties the
    // transcript.
    transcript.Clear();
    EXPECT_TRUE(transcript.Lines().empty());
}

// In PipelinedBatch four commands go out before any reply, and replies pair with commands in
// sending order: "+OK top 1" goes under "TOP 1 1" and "+OK 1 300" under "LIST 1". A command with
// no reply yet stays last. A reply that arrives while no command waits stays where it arrived.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolOrder,
    testing::Values(
        OrderCase{"OneAtATime",
                  {"<+OK ready", ">USER jo", "<+OK", ">PASS *Hidden*", "<+OK", ">QUIT", "<+OK bye"},
                  {"+OK ready", "USER jo", "+OK", "PASS *Hidden*", "+OK", "QUIT", "+OK bye"}},
        OrderCase{"PipelinedBatch",
                  {">TOP 1 1", ">LIST 1", ">TOP 2 1", ">LIST 2", "<+OK top 1", "<+OK 1 300", "<+OK top 2",
                   "<+OK 2 400"},
                  {"TOP 1 1", "+OK top 1", "LIST 1", "+OK 1 300", "TOP 2 1", "+OK top 2", "LIST 2",
                   "+OK 2 400"}},
        OrderCase{"BatchesOverlap",
                  {">RETR 1", ">RETR 2", "<+OK 1", ">RETR 3", "<+OK 2", "<+OK 3", ">QUIT", "<+OK bye"},
                  {"RETR 1", "+OK 1", "RETR 2", "+OK 2", "RETR 3", "+OK 3", "QUIT", "+OK bye"}},
        OrderCase{"UnansweredCommandsStayLast",
                  {"<+OK ready", ">RETR 1", ">RETR 2", "<+OK 1"},
                  {"+OK ready", "RETR 1", "+OK 1", "RETR 2"}},
        OrderCase{"ALineNobodyAskedFor",
                  {"<+OK ready", "<-ERR unexpected", ">STAT", "<+OK 0 0"},
                  {"+OK ready", "-ERR unexpected", "STAT", "+OK 0 0"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
