// What the window tests of the whole program share: a sound player that stays silent, reading
// a file whole, and a picture of a window in the screenshots folder.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/Sound.h"

class TSilentSounds : public TSoundPlayer {
public:
    void PlayWave(int) override {}
    void PlayStandard(int) override {}
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pending paint events first, so the picture shows what the window shows.
inline void SaveScreenshot(QWidget& widget, const std::string& name)
{
    QDir().mkpath(BRISKO_SCREENSHOT_DIR);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png"));
}
