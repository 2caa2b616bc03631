#pragma once

#include "core/Signals.h"

#include <cstdint>

class VoiceManageable;

// A voice budget that may refuse or account for voices; this instrument installs none.
class VoiceManageableListener
{
public:
    virtual ~VoiceManageableListener() = default;
    virtual bool mayStartVoice (VoiceManageable* source, int weight) = 0;
    virtual void voiceStarted (VoiceManageable* source, int weight) = 0;
    virtual void voiceEnded (VoiceManageable* source, int weight) = 0;
    virtual void allVoicesEnded (VoiceManageable* source) = 0;
    virtual void voiceManageableGoingAway (VoiceManageable* source) = 0;
};

// The processor's voice-budget mix-in: at most one listener, and the weight of a voice.
class VoiceManageable
{
public:
    explicit VoiceManageable (int weight) noexcept : voiceWeight (weight) {}
    virtual ~VoiceManageable() { listener.notify (&VoiceManageableListener::voiceManageableGoingAway, this); }

    virtual void voiceBudgetChanged() {}
    // Asked by the budget to free a voice of the given level class; empty in the base.
    virtual void stealVoice (int /*levelClass*/) {}

    // True when no listener is set.
    bool mayStartVoice (int weight)
    {
        auto* l = listener.getListener();
        return l == nullptr || l->mayStartVoice (this, weight);
    }

    UnicastNotifier<VoiceManageableListener> listener;
    int32_t voiceWeight;
};
