// The queue commands run the send queue of the outgoing view with a form and a window that
// have no widgets. Nobody is there to answer questions: "Check for waiting eMail" is
// answered No, every other text goes to standard error.
#include "QueueCommand.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include <QCoreApplication>

#include "CliOptions.h"
#include "CliDialogs.h"
#include "CliWindow.h"
#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "mime/msmsg.h"
#include "platform/ConnectionSets.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "postoffice/MailFileWriter.h"
#include "postoffice/MailStore.h"
#include "send/PlainSendForm.h"
#include "send/SendQueue.h"
#include "session/ApplyConnectionSet.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"

namespace fs = std::filesystem;

namespace {

class TQueueDialogs : public TCliDialogs {
protected:
    int Answer(const std::string& text, unsigned buttons) override
    {
        std::cerr << text << '\n';
        return (buttons & mbNo) != 0 ? mrNo : mrCancel;
    }
};

// A header as one field of a tab-separated line.
std::string ListField(const std::string& text)
{
    std::string field = ToUtf8(text);
    for (char& c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return field;
}

// A set name becomes a file name in the data root, so it may not leave that folder.
std::string SetName(const CliOptions& options)
{
    const std::string name = options.Value("--set", "");
    if (options.Has("--set") &&
        (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos))
        throw UsageError("\"" + name + "\" is not a set name");
    return name;
}

// The program around the queue, as the desktop program has it with the send view shown.
struct TQueueSession {
    TQueueSession(std::ostream& out, const std::string& setName)
        : window(state.SessionLog, out, vmSend), mail(state, window, dialogs),
          resources(state, window, dialogs, mail, std::make_unique<TFakeDialUp>(), std::make_unique<TSilentSounds>()),
          store(state, window), form(state, mail.MessageMail, dialogs), queue(state, mail, store, window, dialogs, form)
    {
        mail.AttachResources(&resources);
        if (!setName.empty()) {
            state.Prog.DFUIniName = setName;
            ReadConnectionSet(ConnectionSetPath(setName), state.Client, state.MailMaxSize);
            ApplyConnectionSet(state.Client, mail, resources.DialUp(), window);
            resources.ApplySettings();
        }
    }
    // The module must not reach the controller while it is taken down.
    ~TQueueSession() { mail.AttachResources(nullptr); }

    TAppState state;
    TQueueDialogs dialogs;
    TCliWindow window;
    TMailModule mail;
    TResources resources;
    TMailStore store;
    TPlainSendForm form;
    TSendQueue queue;
};

int List(TQueueSession& session, std::ostream& out)
{
    session.queue.ReloadQueue();
    for (const TQueueRow& row : session.queue.Rows())
        out << fs::path(row.Path).filename().string() << '\t' << ListField(row.Caption) << '\t'
            << ListField(row.Subject) << '\n';
    return 0;
}

// Each file must be a message that the queue can send: one with a recipient. It is stored
// as it is, under a new queue name.
int Add(TQueueSession& session, const std::vector<std::string>& files, std::ostream& out)
{
    int result = 0;
    for (const std::string& file : files) {
        try {
            TmsMemoryStream bytes(ReadFileBytes(file));
            TmsMessage message;
            message.LoadFromStream(bytes);
            if (message.Recipients().Count() + message.CC().Count() + message.BCC().Count() == 0)
                throw EMessageError("At least one Recipient, CC or BCC must be entered");
            out << WriteNewMailFile(PostofficeFolder(), "S", bytes.Bytes(), session.queue.Clock()) << '\n';
        } catch (const Exception& error) {
            std::cerr << "brisko-cli queue add: " << file << ": " << error.Message() << '\n';
            result = 1;
        }
    }
    return result;
}

int Send(TQueueSession& session)
{
    session.queue.ReloadQueue();
    if (session.queue.Rows().empty())
        return 0;
    try {
        session.queue.SendAll();
    } catch (const Exception& error) {
        session.window.PrintNewLines();
        std::cerr << "brisko-cli queue send: " << error.ClassName() << ": " << error.Message() << '\n';
        return 1;
    }
    session.window.PrintNewLines();
    return session.queue.Rows().empty() ? 0 : 1;
}

}  // namespace

int RunQueue(const std::vector<std::string>& args, std::ostream& out)
{
    CliOptions options(args, {"--set"}, {});
    const std::vector<std::string>& arguments = options.Arguments();
    if (arguments.empty())
        throw UsageError("queue needs list, send or add");
    const std::string& command = arguments.front();
    if (command != "list" && command != "send" && command != "add")
        throw UsageError("unknown queue command \"" + command + "\"");
    if (command == "add" && arguments.size() < 2)
        throw UsageError("queue add needs message files");
    if (command != "add" && arguments.size() > 1)
        throw UsageError("queue " + command + " takes no files");
    if (command != "send" && options.Has("--set"))
        throw UsageError("only queue send takes --set");
    const std::string setName = SetName(options);
    if (!setName.empty() && !fs::exists(ConnectionSetPath(setName))) {
        std::cerr << "brisko-cli queue: no set \"" << setName << "\"\n";
        return 1;
    }

    int argc = 1;
    char program[] = "brisko-cli";
    char* argv[] = {program, nullptr};
    QCoreApplication application(argc, argv);
    try {
        CreateMailFolders();
        TQueueSession session(out, setName);
        if (command == "list")
            return List(session, out);
        if (command == "add")
            return Add(session, {arguments.begin() + 1, arguments.end()}, out);
        return Send(session);
    } catch (const Exception& error) {
        std::cerr << "brisko-cli queue: " << error.ClassName() << ": " << error.Message() << '\n';
    } catch (const std::exception& error) {
        std::cerr << "brisko-cli queue: " << error.what() << '\n';
    }
    return 1;
}
