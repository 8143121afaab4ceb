/*
 * Checks how EvaluateCommandLine turns up to three arguments into an open mode and a current mail
 * file, using a table of cases run in a loop with a trace per case. A second test checks that the
 * first two arguments are kept as Param1 and Param2 when the first is KONNEX.
 */
#include "session/AppState.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// The arguments after the program name, the expected open mode, and the file it should keep.
struct CommandLineCase {
    const char* name;
    std::vector<const char*> arguments;
    int openMode;
    const char* currentMailFile;
};

// One argument that is not a mailto link is shown as a file. The "mailto:" prefix matches in any
// case, and so do SEND and TRANSLIST as the second word. TRANSLIST keeps no file, and any other
// second word or a third argument gives omNone.
const CommandLineCase kCommandLines[] = {
    {"none", {}, omNone, ""},
    {"one file is shown", {"/m/E1.eml"}, omShowFile, "/m/E1.eml"},
    {"a mailto link starts a new message", {"mailto:bob@example.org?subject=Hi"}, omNewToAddress,
     "mailto:bob@example.org?subject=Hi"},
    {"the scheme in any case", {"MailTo:bob@example.org"}, omNewToAddress, "MailTo:bob@example.org"},
    {"file and SEND loads the outgoing form", {"/m/S1.eml", "SEND"}, omLoadToSend, "/m/S1.eml"},
    {"send in lower case too", {"/m/S1.eml", "send"}, omLoadToSend, "/m/S1.eml"},
    {"TRANSLIST lists the transfer", {"x", "TransList"}, omTransList, ""},
    {"another second word does nothing", {"x", "PRINT"}, omNone, ""},
    {"three arguments do nothing", {"a", "SEND", "c"}, omNone, ""},
};

TEST(EvaluateCommandLine, SetsOpenModeAndFile)
{
    for (const CommandLineCase& c : kCommandLines) {
        SCOPED_TRACE(c.name);
        TAppState state;
        // argc counts only the listed arguments; no program name is passed.
        EvaluateCommandLine(state, static_cast<int>(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(state.OpenMode, c.openMode);
        EXPECT_EQ(state.CurrentMailFile, c.currentMailFile);
    }
}

// With KONNEX first, the first two arguments are kept as Param1 and Param2. The third is not
// checked.
TEST(EvaluateCommandLine, KeepsTheFirstArgumentsForKonnex)
{
    const char* arguments[] = {"KONNEX", "a", "b"};
    TAppState state;
    EvaluateCommandLine(state, 3, arguments);
    EXPECT_EQ(state.Param1, "KONNEX");
    EXPECT_EQ(state.Param2, "a");
}

}  // namespace
