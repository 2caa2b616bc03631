#pragma once

class VoiceManageable;

// What the engine asks of the instrument that owns it: the host's bend-range override and the
// voice budget.
class KalixEngineHost
{
public:
    virtual ~KalixEngineHost() = default;

    virtual int getBendRangeUp() const = 0;
    virtual int getBendRangeDown() const = 0;
    virtual bool isBendRangeOverridden() const = 0;

    // The processor's voice budget, or null.
    virtual VoiceManageable* getVoiceBudget() = 0;
};
