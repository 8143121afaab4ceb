// Flags are integers in the registry: any number but 0 reads as true.
#include "platform/ProgramSettings.h"

#include "platform/Folders.h"
#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

namespace {
// Both helpers read from BriskoRegistryKey\SET and return def when the value is missing. Integer
// also returns def when the text is present but unparseable.
std::string Text(const std::string& name, const std::string& def)
{
    return ReadRegistryText(BriskoRegistryKey, ProgramSettingsSection, name, def);
}

int Integer(const std::string& name, int def)
{
    return ReadRegistryInteger(BriskoRegistryKey, ProgramSettingsSection, name, def);
}

bool Flag(const std::string& name, bool def)
{
    // The bool default goes in as 1 or 0.
    return Integer(name, def ? 1 : 0) != 0;
}

// Writes the same "1"/"0" that Flag reads back.
std::string FlagText(bool value) { return value ? "1" : "0"; }
}  // namespace

void ReadProgramSettings(TProgRec& prog, TProgComponents& components)
{
    // A default-constructed record supplies every default, so the member initializers in the
    // header stay the only source.
    const TProgRec defaults;
    // The active set and the mail folder are the only values not defaulted from the record:
    // DFUIniName falls back to "", and MailPath to a folder below the data root.
    prog.DFUIniName = Text("DFUIniName", "");
    prog.AskPassword = Flag("AskPassword", defaults.AskPassword);
    prog.WithSound = Flag("WithSound", defaults.WithSound);
    prog.RASPanel = Flag("RASPanel", defaults.RASPanel);
    prog.ShowMaxi = Flag("ShowMaxi", defaults.ShowMaxi);
    prog.MailPath = Text("MailPath", DataRoot() + "eMails");
    prog.RtrvMode = Integer("RtrvMode", defaults.RtrvMode);
    prog.InklIndex = Integer("InklIndex", defaults.InklIndex);
    prog.ExklIndex = Integer("ExklIndex", defaults.ExklIndex);
    prog.FontName = Text("FontName", defaults.FontName);
    prog.FontSize = Integer("FontSize", defaults.FontSize);
    prog.AutoDial = Flag("AutoDial", defaults.AutoDial);
    prog.WaveSound = Flag("WaveSound", defaults.WaveSound);
    prog.ShowPostIt = Flag("ShowPostIt", defaults.ShowPostIt);
    prog.PostItIndex = Integer("PostItIndex", defaults.PostItIndex);
    prog.RemaindTime = Integer("RemaindTime", defaults.RemaindTime);
    prog.CheckPostIn = Flag("CheckPostIn", defaults.CheckPostIn);
    // TProgComponents has its own default record, like TProgRec.
    const TProgComponents componentDefaults;
    components.ShowHint = Flag("ShowHint", componentDefaults.ShowHint);
    components.WaitTime = Integer("WaitTime", componentDefaults.WaitTime);
}

void WriteProgramSettings(const TProgRec& prog, const TProgComponents& components)
{
    // Each name matches one read by ReadProgramSettings, and integers are written as decimal text,
    // so a write followed by a read gives back the same records.
    RegistryStore().Write(RegistrySectionPath(BriskoRegistryKey, ProgramSettingsSection),
                          {
                              {"DFUIniName", prog.DFUIniName},
                              {"MailPath", prog.MailPath},
                              {"RASPanel", FlagText(prog.RASPanel)},
                              {"ShowMaxi", FlagText(prog.ShowMaxi)},
                              {"WithSound", FlagText(prog.WithSound)},
                              {"WaveSound", FlagText(prog.WaveSound)},
                              {"AutoDial", FlagText(prog.AutoDial)},
                              {"ShowPostIt", FlagText(prog.ShowPostIt)},
                              {"AskPassword", FlagText(prog.AskPassword)},
                              {"PostItIndex", std::to_string(prog.PostItIndex)},
                              {"RemaindTime", std::to_string(prog.RemaindTime)},
                              {"RtrvMode", std::to_string(prog.RtrvMode)},
                              {"InklIndex", std::to_string(prog.InklIndex)},
                              {"ExklIndex", std::to_string(prog.ExklIndex)},
                              {"FontName", prog.FontName},
                              {"FontSize", std::to_string(prog.FontSize)},
                              {"CheckPostIn", FlagText(prog.CheckPostIn)},
                              {"ShowHint", FlagText(components.ShowHint)},
                              {"WaitTime", std::to_string(components.WaitTime)},
                          });
}

// The spelling language sits in the same key but outside both records, so it is read and written
// one value at a time.
int ReadSpellLang() { return Integer("SpellLang", DefaultSpellLang); }

void WriteSpellLang(int language)
{
    WriteRegistryInteger(BriskoRegistryKey, ProgramSettingsSection, "SpellLang", language);
}
