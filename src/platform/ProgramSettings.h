// The program-wide settings of the key Software\Tarnwel\Brisko\SET and the record that
// mirrors them while the program runs.
#pragma once

#include <string>

struct TProgRec {
    std::string DFUIniName;  // active connection set, without folder and ".Set"
    bool AskPassword = false;
    bool WithSound = true;
    bool RASPanel = true;
    bool ShowMaxi = false;
    std::string MailPath;
    int RtrvMode = 1;
    int InklIndex = 0;
    int ExklIndex = 0;
    std::string FontName = "Times New Roman";
    int FontSize = 10;
    bool AutoDial = true;
    bool WaveSound = true;
    bool ShowPostIt = true;
    int PostItIndex = 1;
    int RemaindTime = 2;
    bool CheckPostIn = false;
};

// The two values of the key that the components they steer keep: the application's hint
// switch and the interval of the connection controller's reminder timer. The shell hands
// them on (and shows or hides the connection task bar as RASPanel says).
struct TProgComponents {
    bool ShowHint = true;
    int WaitTime = 120000;
};

// The key of the program settings, below BriskoRegistryKey.
inline const std::string ProgramSettingsSection = "SET";

// Fills both from the registry; missing or unreadable values give the defaults above, and
// MailPath defaults to the data root + "eMails".
void ReadProgramSettings(TProgRec& prog, TProgComponents& components);
// Writes the values in the order the start settings store them, in one replacement of the
// registry file.
void WriteProgramSettings(const TProgRec& prog, const TProgComponents& components);

// The language of the spelling checker, kept in the same key by the compose editor.
constexpr int DefaultSpellLang = 1033;
int ReadSpellLang();
void WriteSpellLang(int language);
