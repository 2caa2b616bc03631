#include "effects/EffectFactory.h"

#include "effects/FX_Compressor.h"
#include "effects/FX_Delay.h"
#include "effects/FX_DelayMKII.h"
#include "effects/FX_Noop.h"
#include "effects/FX_ParametricEQ.h"
#include "effects/FX_ShelfEQ.h"
#include "effects/FX_SpringReverb.h"
#include "effects/FX_Timbre.h"

#include <cstring>

namespace
{
struct CatalogueEntry
{
    unsigned index;
    const char* name;
    KFX* (*make)(); // null while the effect's class is not part of the build
};

template <typename Effect>
KFX* make()
{
    return new Effect();
}

// The whole set of effects: 63 indices carry one, the rest none.
const CatalogueEntry catalogue[] = {
    { 0, "Reverb", nullptr },
    { 1, "Hall Reverb", nullptr },
    { 2, "Plate Reverb", nullptr },
    { 3, "Room Reverb", nullptr },
    { 4, "Reverse Reverb", nullptr },
    { 5, "Non-Linear Reverb", nullptr },
    { 6, "Early Reflections", nullptr },
    { 7, "Tuned Resonators", nullptr },
    { 8, "Overheads", nullptr },
    { 9, "VoRuda", nullptr },
    { 10, "Delay", &make<KFX_Delay> },
    { 11, "Stereo Delay", nullptr },
    { 12, "Long Delay", &make<KFX_LongDel> },
    { 13, "Tape Delay", nullptr },
    { 14, "Ducking Delay", nullptr },
    { 15, "Grain Delay", nullptr },
    { 16, "Diffuser Delay", &make<KFX_DiffuserDel> },
    { 17, "DeZorez", &make<FX_DelayMKII> },
    { 18, "Spring Reverb", &make<KFX_SpringReverb> },
    { 19, "Chorus + Reverb", nullptr },
    { 20, "Chorus", nullptr },
    { 21, "Quad Chorus", nullptr },
    { 22, "Space Chorus", nullptr },
    { 23, "Ensemble", nullptr },
    { 30, "Flanger", nullptr },
    { 31, "Step Flanger", nullptr },
    { 40, "Phaser", nullptr },
    { 41, "Deep Phaser", nullptr },
    { 42, "Bi-Phaser", nullptr },
    { 50, "Pan / Tremolo", nullptr },
    { 51, "Stereo Wider", nullptr },
    { 52, "Stereo Enhancer", nullptr },
    { 53, "Stereo Width", nullptr },
    { 54, "Scanner Vibrato", nullptr },
    { 55, "Rotary Speaker", nullptr },
    { 56, "Rotary Speaker 2", nullptr },
    { 57, "Pumper", nullptr },
    { 60, "Pitch Shift", nullptr },
    { 61, "Detune", nullptr },
    { 70, "Vintage Filter", nullptr },
    { 71, "Wah Pedal", nullptr },
    { 72, "TalkBox", nullptr },
    { 80, "Shelf EQ", &make<KFX_ShelfEQ> },
    { 81, "Parametric EQ", &make<KFX_ParaEQ> },
    { 82, "Hi/Lo Filter", &make<KFX_HiLoFilter> },
    { 85, "Enhancer", &make<KFX_Enhancer> },
    { 90, "Limiter", &make<KFX_Limiter> },
    { 91, "Compressor", &make<KFX_Compressor> },
    { 92, "Multiband", nullptr },
    { 93, "Punch", nullptr },
    { 94, "Maximizer", nullptr },
    { 95, "Gate", &make<KFX_Gate> },
    { 100, "Distortion", nullptr },
    { 101, "Overdrive", nullptr },
    { 102, "Bit Reduction", nullptr },
    { 103, "Amp Simulator", nullptr },
    { 104, "Tube Drive", nullptr },
    { 105, "Waveshaper", nullptr },
    { 106, "Timbre", &make<KFX_Timbre> },
    { 107, "Amp-Cab", nullptr },
    { 108, "Vol", nullptr },
    { 110, "Modulate L/R", nullptr },
    { 128, "Noop", &make<FX_Noop> },
};

const CatalogueEntry* findEntry (unsigned index) noexcept
{
    for (const auto& entry : catalogue)
        if (entry.index == index)
            return &entry;
    return nullptr;
}
} // namespace

const char* getEffectCatalogueName (unsigned index) noexcept
{
    const auto* entry = findEntry (index);
    return entry != nullptr ? entry->name : nullptr;
}

KFX* createEffect (unsigned index, char* nameOut, int ownerModel)
{
    const auto* entry = findEntry (index);
    if (entry == nullptr)
        return nullptr;

    if (nameOut != nullptr)
    {
        std::strcpy (nameOut, entry->name);
        return nullptr;
    }

    if (entry->make == nullptr)
        return nullptr;

    KFX* effect = entry->make();
    effect->ownerModel = ownerModel;
    return effect;
}
