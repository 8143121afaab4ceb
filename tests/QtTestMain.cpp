// main() of the test programs that need Qt: an offscreen application, so that timers,
// widgets and local sockets work without a display.
#include <cstdlib>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt wants a private runtime folder; it creates a missing one with mode 0700.
    const std::string runtime = "/tmp/brisko-test-runtime-" + std::to_string(::getuid());
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
