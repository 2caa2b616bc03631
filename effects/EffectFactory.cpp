/*
 * Maps a numeric effect index to a display name and to a function that builds the effect, using
 * one constant table. Both public functions go through the same linear search, so an index has a
 * name exactly when it can be built. createEffect works in one of two modes, chosen by nameOut: it
 * copies the name, or it builds an object and stamps it with its owner. The table is constant and
 * the built objects are not tracked, so calls share no changing state here.
 */
#include "effects/EffectFactory.h"

#include "effects/EffectCatalogue.h"
#include "effects/FX_AmpSim.h"
#include "effects/FX_Chorus.h"
#include "effects/FX_Compressor.h"
#include "effects/FX_Delay.h"
#include "effects/FX_DelayMKII.h"
#include "effects/FX_Distortion.h"
#include "effects/FX_Dynamics.h"
#include "effects/FX_EarlyReflections.h"
#include "effects/FX_Filters.h"
#include "effects/FX_Flanger.h"
#include "effects/FX_GrainDelay.h"
#include "effects/FX_HallReverb.h"
#include "effects/FX_Noop.h"
#include "effects/FX_ParametricEQ.h"
#include "effects/FX_Phaser.h"
#include "effects/FX_Pumper.h"
#include "effects/FX_Resonators.h"
#include "effects/FX_Reverb.h"
#include "effects/FX_ReverseReverb.h"
#include "effects/FX_RoomReverb.h"
#include "effects/FX_Rotary.h"
#include "effects/FX_ScannerVib.h"
#include "effects/FX_ShelfEQ.h"
#include "effects/FX_SpringReverb.h"
#include "effects/FX_StereoDelay.h"
#include "effects/FX_StereoImage.h"
#include "effects/FX_TapeDelay.h"
#include "effects/FX_Timbre.h"
#include "effects/FX_Utility.h"

#include <cstring>

namespace
{
// One row holds the name and the builder side by side, so a new effect needs a single row here and
// the two cannot drift apart.
struct CatalogueEntry
{
    // The search compares this field and ignores the row's position, so rows may stand in any
    // order and indices may have gaps. If two rows carried the same index, the later one would
    // never be found.
    unsigned index;
    // Points to a string literal, which lives as long as the program; getEffectCatalogueName can
    // therefore hand the pointer out without a copy.
    const char* name;
    // A plain function pointer, so the table constructs no effect until createEffect calls it.
    KFX* (*make)();
};

// Gives the effect classes builders of one signature, so they fit in one table column. A class
// must derive from KFX and have a constructor without arguments, or its row does not compile.
template <typename Effect>
KFX* make()
{
    // Ownership leaves as a raw pointer. A failed plain new throws instead of returning null,
    // which is why createEffect uses the result unchecked.
    return new Effect();
}

// The whole set of effects: 63 indices carry one, the rest none.
const CatalogueEntry catalogue[] = {
    { EffectIndex::Reverb, "Reverb", &make<KFX_Reverb> },
    { EffectIndex::HallReverb, "Hall Reverb", &make<KFX_HallRev> },
    { EffectIndex::PlateReverb, "Plate Reverb", &make<KFX_PlateRev> },
    { EffectIndex::RoomReverb, "Room Reverb", &make<KFX_Tamsverb> },
    { EffectIndex::ReverseReverb, "Reverse Reverb", &make<KFX_ReverseVerb> },
    { EffectIndex::NonLinearReverb, "Non-Linear Reverb", &make<KFX_NonLinRev> },
    { EffectIndex::EarlyReflections, "Early Reflections", &make<KFX_EarlyRef> },
    { EffectIndex::TunedResonators, "Tuned Resonators", &make<KFX_Resonators> },
    { EffectIndex::Overheads, "Overheads", &make<KFX_Overheads> },
    { EffectIndex::VoRuda, "VoRuda", &make<KFX_VoRuda> },
    { EffectIndex::Delay, "Delay", &make<KFX_Delay> },
    { EffectIndex::StereoDelay, "Stereo Delay", &make<KFX_StereoDel> },
    { EffectIndex::LongDelay, "Long Delay", &make<KFX_LongDel> },
    { EffectIndex::TapeDelay, "Tape Delay", &make<KFX_TapeDel> },
    { EffectIndex::DuckingDelay, "Ducking Delay", &make<KFX_DuckDelay> },
    { EffectIndex::GrainDelay, "Grain Delay", &make<KFX_GrainDel> },
    { EffectIndex::DiffuserDelay, "Diffuser Delay", &make<KFX_DiffuserDel> },
    { EffectIndex::DeZorez, "DeZorez", &make<FX_DelayMKII> },
    { EffectIndex::SpringReverb, "Spring Reverb", &make<KFX_SpringReverb> },
    { EffectIndex::ChorusAndReverb, "Chorus + Reverb", &make<KFX_ChoRev> },
    { EffectIndex::Chorus, "Chorus", &make<KFX_Chorus> },
    { EffectIndex::QuadChorus, "Quad Chorus", &make<KFX_QuadChorus> },
    { EffectIndex::SpaceChorus, "Space Chorus", &make<KFX_SpaceChorus> },
    { EffectIndex::Ensemble, "Ensemble", &make<KFX_Ensemble> },
    { EffectIndex::Flanger, "Flanger", &make<KFX_Flanger> },
    { EffectIndex::StepFlanger, "Step Flanger", &make<KFX_StepFlange> },
    { EffectIndex::Phaser, "Phaser", &make<KFX_Phaser> },
    { EffectIndex::DeepPhaser, "Deep Phaser", &make<KFX_DeepPhaser> },
    { EffectIndex::BiPhaser, "Bi-Phaser", &make<KFX_BiPhaser> },
    { EffectIndex::PanTremolo, "Pan / Tremolo", &make<KFX_PanTrem> },
    { EffectIndex::StereoWider, "Stereo Wider", &make<KFX_Stereo> },
    { EffectIndex::StereoEnhancer, "Stereo Enhancer", &make<KFX_StereoEnh> },
    { EffectIndex::StereoWidth, "Stereo Width", &make<KFX_StereoAdj> },
    { EffectIndex::ScannerVibrato, "Scanner Vibrato", &make<KFX_ScannerVib> },
    { EffectIndex::RotarySpeaker, "Rotary Speaker", &make<KFX_Rotary> },
    { EffectIndex::RotarySpeaker2, "Rotary Speaker 2", &make<KFX_Rotary2> },
    { EffectIndex::Pumper, "Pumper", &make<FX_Pumper> },
    { EffectIndex::PitchShift, "Pitch Shift", &make<KFX_Pitch> },
    { EffectIndex::Detune, "Detune", &make<KFX_Detune> },
    { EffectIndex::VintageFilter, "Vintage Filter", &make<KFX_Filter> },
    { EffectIndex::WahPedal, "Wah Pedal", &make<KFX_Wah> },
    { EffectIndex::TalkBox, "TalkBox", &make<KFX_TalkBox> },
    { EffectIndex::ShelfEQ, "Shelf EQ", &make<KFX_ShelfEQ> },
    { EffectIndex::ParametricEQ, "Parametric EQ", &make<KFX_ParaEQ> },
    { EffectIndex::HiLoFilter, "Hi/Lo Filter", &make<KFX_HiLoFilter> },
    { EffectIndex::Enhancer, "Enhancer", &make<KFX_Enhancer> },
    { EffectIndex::Limiter, "Limiter", &make<KFX_Limiter> },
    { EffectIndex::Compressor, "Compressor", &make<KFX_Compressor> },
    { EffectIndex::Multiband, "Multiband", &make<KFX_MultiBand> },
    { EffectIndex::Punch, "Punch", &make<KFX_Punch> },
    { EffectIndex::Maximizer, "Maximizer", &make<KFX_Maximizer> },
    { EffectIndex::Gate, "Gate", &make<KFX_Gate> },
    { EffectIndex::Distortion, "Distortion", &make<KFX_Distort> },
    { EffectIndex::Overdrive, "Overdrive", &make<KFX_Overdrive> },
    { EffectIndex::BitReduction, "Bit Reduction", &make<KFX_Degrade> },
    { EffectIndex::AmpSimulator, "Amp Simulator", &make<KFX_AmpSim> },
    { EffectIndex::TubeDrive, "Tube Drive", &make<KFX_TubeDrive> },
    { EffectIndex::Waveshaper, "Waveshaper", &make<KFX_Waveshaper> },
    { EffectIndex::Timbre, "Timbre", &make<KFX_Timbre> },
    { EffectIndex::AmpCab, "Amp-Cab", &make<KFX_Y7AmpSim> },
    { EffectIndex::Vol, "Vol", &make<KFX_Vol> },
    { EffectIndex::ModulateLR, "Modulate L/R", &make<KFX_Mod_L_R> },
    { EffectIndex::Noop, "Noop", &make<FX_Noop> },
};

// Walks the table from the top and stops at the first match. The returned pointer stays valid
// because the table is static; null is the one sign of an index without an effect, and both
// callers test it.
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

    // Name mode ends here with null even on success, so a caller cannot tell from the result
    // whether the name was found; an unknown index has already returned above with the buffer
    // untouched.
    if (nameOut != nullptr)
    {
        // The copy has no length limit, so the caller's buffer must hold the longest name and its
        // terminator: "Non-Linear Reverb" has 17 characters and needs 18 bytes.
        std::strcpy (nameOut, entry->name);
        return nullptr;
    }

    KFX* effect = entry->make();
    // Stored after construction, so an effect's constructor cannot rely on the ownerModel passed
    // here.
    effect->ownerModel = ownerModel;
    return effect;
}
