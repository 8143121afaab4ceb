// The program settings over a temporary registry file and data root.
#include <gtest/gtest.h>

#include "TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/ProgramSettings.h"
#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

namespace fs = std::filesystem;

namespace {
// folder_ is initialised from home_, so home_ must stay declared before it.
class ProgramSettingsTest : public testing::Test {
protected:
    TestHome home_{"progset"};
    const fs::path folder_ = home_.Folder();
};
}  // namespace

TEST_F(ProgramSettingsTest, AnEmptyRegistryGivesTheDefaults)
{
    // FontSize and DFUIniName get stale values first, so the test only passes if the read
    // overwrites every field even when nothing is stored.
    TProgRec prog;
    prog.FontSize = 99;
    prog.DFUIniName = "stale";
    // components is also preset to the opposite of its defaults, for the same reason.
    TProgComponents components{false, 1};
    ReadProgramSettings(prog, components);
    EXPECT_EQ(prog.DFUIniName, "");
    EXPECT_FALSE(prog.AskPassword);
    EXPECT_TRUE(prog.WithSound);
    EXPECT_TRUE(prog.RASPanel);
    EXPECT_FALSE(prog.ShowMaxi);
    EXPECT_EQ(prog.MailPath, (folder_ / "home" / "eMails").string());
    EXPECT_EQ(prog.RtrvMode, 1);
    EXPECT_EQ(prog.InklIndex, 0);
    EXPECT_EQ(prog.ExklIndex, 0);
    EXPECT_EQ(prog.FontName, "Times New Roman");
    EXPECT_EQ(prog.FontSize, 10);
    EXPECT_TRUE(prog.AutoDial);
    EXPECT_TRUE(prog.WaveSound);
    EXPECT_TRUE(prog.ShowPostIt);
    EXPECT_EQ(prog.PostItIndex, 1);
    EXPECT_EQ(prog.RemaindTime, 2);
    EXPECT_FALSE(prog.CheckPostIn);
    EXPECT_TRUE(components.ShowHint);
    EXPECT_EQ(components.WaitTime, 120000);
    // ReadSpellLang has its own default, separate from the TProgRec fields.
    EXPECT_EQ(ReadSpellLang(), 1033);
    // Reading defaults must not create the data folder.
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(ProgramSettingsTest, WrittenValuesReadBackInTheirOrder)
{
    // Aggregate initialisation follows TProgRec's field order, so each value lines up with the
    // checks below in the same order.
    TProgRec prog{"Office", true, false, false, true, "/mail", 0, 2, 3, "DejaVu Sans", 12, false, false, false, 0, 0, true};
    WriteProgramSettings(prog, {false, 60000});
    TProgRec back;
    TProgComponents components;
    ReadProgramSettings(back, components);
    EXPECT_EQ(back.DFUIniName, "Office");
    EXPECT_TRUE(back.AskPassword);
    EXPECT_FALSE(back.WithSound);
    EXPECT_FALSE(back.RASPanel);
    EXPECT_TRUE(back.ShowMaxi);
    EXPECT_EQ(back.MailPath, "/mail");
    EXPECT_EQ(back.RtrvMode, 0);
    EXPECT_EQ(back.InklIndex, 2);
    EXPECT_EQ(back.ExklIndex, 3);
    EXPECT_EQ(back.FontName, "DejaVu Sans");
    EXPECT_EQ(back.FontSize, 12);
    EXPECT_FALSE(back.AutoDial);
    EXPECT_FALSE(back.WaveSound);
    EXPECT_FALSE(back.ShowPostIt);
    EXPECT_EQ(back.PostItIndex, 0);
    EXPECT_EQ(back.RemaindTime, 0);
    EXPECT_TRUE(back.CheckPostIn);
    EXPECT_FALSE(components.ShowHint);
    EXPECT_EQ(components.WaitTime, 60000);

    // ReadSection returns the names in stored order. This list differs from the field order of
    // TProgRec, so any change to the order in which WriteProgramSettings writes fails here.
    std::vector<std::string> names;
    for (const auto& [name, value] : RegistryStore().ReadSection(BriskoRegistryKey + "SET"))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"DFUIniName", "MailPath", "RASPanel", "ShowMaxi", "WithSound",
                                               "WaveSound", "AutoDial", "ShowPostIt", "AskPassword", "PostItIndex",
                                               "RemaindTime", "RtrvMode", "InklIndex", "ExklIndex", "FontName",
                                               "FontSize", "CheckPostIn", "ShowHint", "WaitTime"}));
}

// Flags are parsed as integers: any nonzero number reads true, while non-numeric or empty text
// reads false.
TEST_F(ProgramSettingsTest, FlagsAreTrueForAnyNumberButZero)
{
    struct Case {
        const char* stored;
        bool showMaxi;
    } cases[] = {{"1", true}, {"0", false}, {"-1", true}, {"7", true}, {"yes", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case overwrites the same value, so no case depends on the previous one.
        WriteRegistryText(BriskoRegistryKey, "SET", "ShowMaxi", c.stored);
        TProgRec prog;
        TProgComponents components;
        ReadProgramSettings(prog, components);
        EXPECT_EQ(prog.ShowMaxi, c.showMaxi);
    }
}

// Writing the spell language must leave other stored values in place.
TEST_F(ProgramSettingsTest, SpellLangKeepsOtherValues)
{
    WriteRegistryText(BriskoRegistryKey, "SET", "FontName", "Arial");
    WriteSpellLang(1031);
    EXPECT_EQ(ReadSpellLang(), 1031);
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "SET", "FontName", ""), "Arial");
}
