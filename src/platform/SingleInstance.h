// Lets one instance of the program run per user. The first start listens on a local socket;
// a later start finds it, sends its message and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
public:
    // `name` is the program's name ("Tarnwel Brisko"); the socket name adds the user.
    explicit TSingleInstance(std::string name, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the first instance (it now listens); false when another instance
    // runs and has been sent `message`. A socket left by a crashed instance is taken over.
    // When the socket cannot be made at all, the result is true as well (the program runs
    // unguarded) and ListenError() says why.
    bool Claim(const std::string& message);

    // Raised in the first instance for each message a later start sends.
    std::function<void(const std::string& message)> OnMessage;

    // The socket file: in $XDG_RUNTIME_DIR when that folder exists, else in the temporary
    // folder; its name holds the program's name and the user id.
    std::string SocketPath() const;
    // Why the first instance does not listen; empty when it does (or has not claimed).
    const std::string& ListenError() const { return listenError_; }

private:
    bool SendTo(const QString& path, const std::string& message) const;
    void Accept();
    void Receive(QLocalSocket* socket);

    std::string name_;
    std::unique_ptr<QLocalServer> server_;
    std::string listenError_;
};
