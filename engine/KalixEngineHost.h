#pragma once

class VoiceManageable;

// What the engine asks of the instrument that owns it: notifications of values the engine
// changed on its own, the host's bend-range override, and the voice budget.
class KalixEngineHost
{
public:
    virtual ~KalixEngineHost() = default;

    // The engine changed a value the host shows (edit-map entries, the model-8 mod wheel).
    virtual void engineParameterChanged (int packedIndex, float value) = 0;

    virtual int getBendRangeUp() const = 0;
    virtual int getBendRangeDown() const = 0;
    virtual bool isBendRangeOverridden() const = 0;

    // The processor's voice budget, or null.
    virtual VoiceManageable* getVoiceBudget() = 0;
};
