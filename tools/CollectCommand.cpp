// The collect command runs the receive workflow with the active (or a named) connection set,
// the requirement tables and the blocked senders. The headless window prints the session
// log as it grows; questions are answered from the command line.
#include "CollectCommand.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include <QCoreApplication>

#include "CliOptions.h"
#include "CliDialogs.h"
#include "CliWindow.h"
#include "mime/msExceptions.h"
#include "platform/ConnectionSets.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "postoffice/MailStore.h"
#include "postoffice/ReceiveTables.h"
#include "postoffice/ReceiveWorkflow.h"
#include "session/ApplyConnectionSet.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"

namespace {

// The size question is answered by --large; every other question or message is shown on
// standard error and cancelled, since nobody is there to answer it.
class TCollectDialogs : public TCliDialogs {
public:
    explicit TCollectDialogs(bool collectLarge) : collectLarge_(collectLarge) {}

protected:
    int Answer(const std::string& text, unsigned buttons) override
    {
        if (text.rfind("Shall \"", 0) != 0)
            return TCliDialogs::Answer(text, buttons);
        std::cerr << text << (collectLarge_ ? " yes\n" : " no\n");
        return collectLarge_ ? mrYes : mrNo;
    }

private:
    bool collectLarge_;
};

bool LargeAnswer(const CliOptions& options)
{
    const std::string answer = options.Value("--large", "no");
    if (answer != "yes" && answer != "no")
        throw UsageError("--large takes yes or no");
    return answer == "yes";
}

// A set name becomes a file name in the data root, so it may not leave that folder.
std::string SetName(const CliOptions& options)
{
    const std::string name = options.Value("--set", "");
    if (options.Has("--set")
        && (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos))
        throw UsageError("\"" + name + "\" is not a set name");
    return name;
}

}  // namespace

int RunCollect(const std::vector<std::string>& args, std::ostream& out)
{
    CliOptions options(args, {"--set", "--mode", "--large"}, {});
    if (!options.Arguments().empty())
        throw UsageError("collect takes no arguments");
    const int mode = options.Number("--mode", -1, 0, 3);
    const bool large = LargeAnswer(options);
    const std::string setName = SetName(options);
    if (!setName.empty() && !std::filesystem::exists(ConnectionSetPath(setName))) {
        std::cerr << "brisko-cli collect: no set \"" << setName << "\"\n";
        return 1;
    }

    int argc = 1;
    char program[] = "brisko-cli";
    char* argv[] = {program, nullptr};
    QCoreApplication application(argc, argv);
    try {
        CreateMailFolders();
        TAppState state;
        LoadSafetyLists(state);
        TCliWindow window(state.SessionLog, out);
        TCollectDialogs dialogs(large);
        TMailModule mail(state, window, dialogs);
        TResources resources(state, window, dialogs, mail, std::make_unique<TFakeDialUp>(),
                             std::make_unique<TSilentSounds>());
        mail.AttachResources(&resources);
        // The module must not reach the controller while it is taken down.
        struct TDetach {
            TMailModule& mail;
            ~TDetach() { mail.AttachResources(nullptr); }
        } detach{mail};
        if (!setName.empty()) {
            state.Prog.DFUIniName = setName;
            ReadConnectionSet(ConnectionSetPath(setName), state.Client, state.MailMaxSize);
            ApplyConnectionSet(state.Client, mail, resources.DialUp(), window);
            resources.ApplySettings();
        }
        if (mode >= 0)
            state.Prog.RtrvMode = mode;
        TMailStore store(state, window);
        TReceiveWorkflow flow(state, window, dialogs, mail, resources, store);
        flow.Requirements = StoredRequirements(RequirementEntries(mail.Tables(), mtIncl), state.Prog.InklIndex,
                                               RequirementEntries(mail.Tables(), mtExcl), state.Prog.ExklIndex);
        bool completed = false;
        try {
            completed = flow.CollectAll();
        } catch (const Exception& error) {
            window.PrintNewLines();
            std::cerr << "brisko-cli collect: " << error.ClassName() << ": " << error.Message() << '\n';
        }
        window.PrintNewLines();
        out << window.MsgLabel() << '\n';
        return completed ? 0 : 1;
    } catch (const Exception& error) {
        std::cerr << "brisko-cli collect: " << error.ClassName() << ": " << error.Message() << '\n';
    } catch (const std::exception& error) {
        std::cerr << "brisko-cli collect: " << error.what() << '\n';
    }
    return 1;
}
