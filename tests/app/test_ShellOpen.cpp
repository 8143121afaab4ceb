/*
 * Checks the shell-open helpers against scripted dialogs. A failed open returns the error number
 * and reports it twice, once in English and once in German, with a beep before each report. The
 * error text joins that number with a reason. The dial-up starter explains a missing program in a
 * single information dialog.
 */
#include "app/ShellOpen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "app/DialUpManager.h"
#include "session/ScriptedDialogs.h"

namespace {

// Collects the kind of each recorded dialog call in call order, so a test can compare the whole
// sequence at once.
std::vector<std::string> Kinds(const TScriptedDialogs& dialogs)
{
    std::vector<std::string> kinds;
    for (const auto& call : dialogs.Calls())
        kinds.push_back(call.Kind);
    return kinds;
}

TEST(ShellOpen, FailureBeepsAndWarnsInEnglishThenInGerman)
{
    TestHome home("shellopen");
    TScriptedDialogs dialogs;
    const std::string missing = (home.Folder() / "missing.eml").string();

    // The file under the temporary home is never created, so the open fails; the return value 3 is
    // the same number quoted in the warning text.
    EXPECT_EQ(ShellOpen(dialogs, missing), 3);

    EXPECT_EQ(Kinds(dialogs), (std::vector<std::string>{"Beep", "MessageDlg", "Beep", "MessageDlg"}));
    const std::string first = "Excecuting error: 3\n\rThe specified path was not found.";
    EXPECT_EQ(dialogs.Calls()[1].Text, first);
    EXPECT_EQ(dialogs.Calls()[1].Caption, "Warning");
    EXPECT_EQ(dialogs.Calls()[1].Type, mtWarning);
    // The German warning puts its own prefix and the same line-break pair in front of the complete
    // English text.
    EXPECT_EQ(dialogs.Calls()[3].Text, "Ausführungsfehler: 3\n\r" + first);
    EXPECT_EQ(dialogs.Calls()[3].Caption, "Warnung");
}

TEST(ShellOpen, ErrorTextNamesTheNumberAndTheReason)
{
    EXPECT_EQ(ShellOpenErrorText(2), "Excecuting error: 2\n\rThe specified file was not found.");
    EXPECT_EQ(ShellOpenErrorText(31),
              "Excecuting error: 31\n\rThere is no application asso tothe given filename extension.");
    // A number without a reason of its own falls back to a generic sentence that repeats the
    // number, as 17 does here.
    EXPECT_EQ(ShellOpenErrorText(17), "Excecuting error: 17\n\rShellExecute failed with error #17");
}

TEST(DialUpManager, MissingProgramIsExplainedAndAbortOpensNothing)
{
    TScriptedDialogs dialogs;
    // The scripted answer is abort, so the explanation is the only recorded call; no further
    // dialog or opening follows.
    dialogs.Answer(mrAbort);
    StartDialUpManager(dialogs, "/nonexistent/shared/");
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const auto& call = dialogs.Calls()[0];
    EXPECT_EQ(call.Text, "Program \"Tarnwel Konnex\" not found at folder\r\"/nonexistent/shared/\" found\r"
                         "If you have installed Konnex at an other place, then you\r"
                         "should move (reinstall) Konnex to the folder mentioned.\r"
                         "If you do not have Konnex available, use\r"
                         "button \"OK\" for information and download");
    EXPECT_EQ(call.Type, mtInformation);
    EXPECT_EQ(call.Buttons, unsigned(mbOK | mbAbort | mbHelp));
}

}  // namespace
