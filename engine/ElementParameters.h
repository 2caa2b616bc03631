#pragma once

// Element parameter numbers (parts 1-64 of Kalix::setParameter) that callers outside the
// element's own tables address. External numbers from 256 on select a page by the element's
// type; the effect page starts at 256 + 17.
namespace ElementParameter
{
enum : int
{
    Mute = 0,
    ReceiveKnobMix = 2,
    MonoMode = 57,
    EffectSelect = 275, // effect index = int(v × 128.9); 1.0 selects the pass-through effect
    EffectAuxOut = 276,
    EffectSend1 = 277,          // 277-280
    EffectParameterFirst = 281, // the effect's twelve positions: 281-292
};
} // namespace ElementParameter
