// Lets one instance of the program run per user. The first start listens on a local socket;
// a later start finds it, sends its message and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>

class QLocalServer;

class TSingleInstance : public QObject {
public:
    // `name` is the program's name ("Tarnwel Brisko"); the socket name adds the user.
    explicit TSingleInstance(std::string name, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the first instance (it now listens); false when another instance
    // runs and has been sent `message`. A socket left by a crashed instance is taken over.
    bool Claim(const std::string& message);

    // Raised in the first instance for each message a later start sends.
    std::function<void(const std::string& message)> OnMessage;

private:
    std::string name_;
    std::unique_ptr<QLocalServer> server_;
};
