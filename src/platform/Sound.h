// Short sounds for connection events. Without audio they are silent; they never block.
#pragma once

class TSoundPlayer {
public:
    virtual ~TSoundPlayer() = default;
    // The program's own wave sounds, by their index in the wave list (0 online, 1 reminder,
    // 2 offline, 3 stop, 4 dial).
    virtual void PlayWave(int index) = 0;
    // The desktop's standard sounds by number (1, 4, 5, 12 are used).
    virtual void PlayStandard(int sound) = 0;
};

// The player of this desktop.
class TDesktopSoundPlayer : public TSoundPlayer {
public:
    void PlayWave(int index) override;
    void PlayStandard(int sound) override;
};
