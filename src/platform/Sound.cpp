// Sounds go to the desktop's sound player as a detached process, so the caller never waits;
// without a player, a sound file or a GUI, the program falls back to a beep or stays silent.
#include "platform/Sound.h"

#include <iterator>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {
// Names of the freedesktop sound theme, by index of the wave list.
const char* const kWaveNames[] = {"service-login", "bell", "service-logout", "dialog-warning", "phone-outgoing-calling"};

void Beep()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

// The player and the sound file it can play: paplay takes Ogg and WAV, aplay only WAV.
bool StartPlayer(const QString& name)
{
    const QString paplay = QStandardPaths::findExecutable("paplay");
    const QString aplay = QStandardPaths::findExecutable("aplay");
    const struct {
        const char* extension;
        QString player;
    } choices[] = {{".oga", paplay}, {".wav", paplay.isEmpty() ? aplay : paplay}};
    for (const auto& choice : choices) {
        if (choice.player.isEmpty())
            continue;
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                    "sounds/freedesktop/stereo/" + name + choice.extension);
        if (!file.isEmpty() && QProcess::startDetached(choice.player, {file}))
            return true;
    }
    return false;
}
}  // namespace

void TDesktopSoundPlayer::PlayWave(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kWaveNames)))
        return;
    if (!StartPlayer(kWaveNames[index]))
        Beep();
}

void TDesktopSoundPlayer::PlayStandard(int)
{
    Beep();
}
