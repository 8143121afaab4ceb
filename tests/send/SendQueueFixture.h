// The send queue with everything around it that the program has: the session module and
// the connection controller on a LAN set, the Postoffice store, a form without widgets, a
// recording main window and scripted dialogs; the waits pump the event loop as in the program. The SMTP server is the caller's.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "../platform/TestHome.h"
#include "mime/msPump.h"
#include "../session/FakeMainWindow.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "send/PlainSendForm.h"
#include "send/SendQueue.h"
#include "session/ApplyConnectionSet.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"

class SendQueueFixture {
public:
    class SilentSounds : public TSoundPlayer {
    public:
        void PlayWave(int) override {}
        void PlayStandard(int) override {}
    };

    explicit SendQueueFixture(const std::string& tag) : home(tag)
    {
        CreateMailFolders();
        // As the program does: the waits let the window run.
        SetPumpHook([] { QCoreApplication::processEvents(); });
        window.View = vmSend;
        mail = std::make_unique<TMailModule>(state, window, dialogs);
        resources = std::make_unique<TResources>(state, window, dialogs, *mail, std::make_unique<TFakeDialUp>(),
                                                 std::make_unique<SilentSounds>());
        mail->AttachResources(resources.get());
        store = std::make_unique<TMailStore>(state, window);
        form = std::make_unique<TPlainSendForm>(state, mail->MessageMail, dialogs);
        queue = std::make_unique<TSendQueue>(state, *mail, *store, window, dialogs, *form);
    }

    ~SendQueueFixture()
    {
        queue.reset();
        mail->AttachResources(nullptr);
        resources.reset();
        mail.reset();
        SetPumpHook(nullptr);
    }

    // A LAN set that sends through `host`:`port` as alice@example.org.
    void UseServer(const std::string& host, int port)
    {
        state.Client.LANClient = true;
        state.Client.MailAddress = "alice@example.org";
        state.Client.MailName = "Alice";
        state.Client.SMTPServer = host;
        state.Client.SMTPPort = port;
        state.Client.Timeout = 20;
        // The sending connection asks for the POP3 password of the set.
        state.Client.Password = "unused";
        ApplyConnectionSet(state.Client, *mail, resources->DialUp(), window);
    }

    static TOutgoingFields Message(const std::string& to, const std::string& subject)
    {
        TOutgoingFields fields;
        fields.To = {to};
        fields.Subject = subject;
        fields.Body = {"Text of " + subject};
        return fields;
    }

    // Stores `fields` as the user would: typed into the form, then "Store".
    std::string Queue(const TOutgoingFields& fields)
    {
        form->Current = fields;
        return queue->StoreForm();
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The files of a folder, in name order.
    static std::vector<std::filesystem::path> Files(const std::string& folder)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    bool Logged(const std::string& line) const
    {
        const std::vector<std::string>& lines = state.SessionLog.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TestHome home;
    TAppState state;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMailModule> mail;
    std::unique_ptr<TResources> resources;
    std::unique_ptr<TMailStore> store;
    std::unique_ptr<TPlainSendForm> form;
    std::unique_ptr<TSendQueue> queue;
};
