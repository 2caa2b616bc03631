// Edit maps: the macro controls a patch gets after loading, their builders per engine model, and
// the edit-parameter entry points.

#include "engine/KalixEditMaps.h"

#include "effects/EffectCatalogue.h"
#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "engine/Kalix.h"
#include "engine/KalixEngineHost.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using kalix::clampUnit;
using kalix::truncToInt;

namespace ep = ElementParameter;
namespace g = EngineGlobal;

namespace
{
constexpr int textBytes = 128; // what the text operations may write, terminator included

void fillEmpty (int targets[EditMapEntry::maxTargets]) noexcept
{
    for (int i = 0; i < EditMapEntry::maxTargets; ++i)
        targets[i] = EditMapEntry::emptySlot;
}

void singleTarget (int targets[EditMapEntry::maxTargets], int element) noexcept
{
    fillEmpty (targets);
    targets[0] = element;
}

// Element entries map their macro linearly onto a range (range mode); knob entries too unless a
// curve is given.
void elementEntry (Kalix& engine, EditMapEntry& entry, const int targets[EditMapEntry::maxTargets], int parameter, const char* name,
                   float rangeMin = 0.0f, float rangeMax = 1.0f, int textFormat = 0, int altParameter = -1)
{
    entry.build (engine, textFormat, targets, parameter, EditMapEntry::elementEntry, name, altParameter, rangeMin, rangeMax, -1.0f);
}

void knobEntry (Kalix& engine, EditMapEntry& entry, int knobGlobal, int textFormat = 0, float curve = -1.0f, const char* name = nullptr)
{
    int none[EditMapEntry::maxTargets];
    fillEmpty (none);
    entry.build (engine, textFormat, none, knobGlobal, EditMapEntry::knobEntry, name, -1, 0.0f, 1.0f, curve);
}

// The effect element that holds effect index effectIndex (the first in layout order; a muted one
// counts, so that the map reaches an effect the patch switched off), or no target.
void effectTarget (const Kalix& engine, int effectIndex, int targets[EditMapEntry::maxTargets])
{
    fillEmpty (targets);
    const int part = engine.findFirstElement (KalixElement::effectType, effectIndex, true);
    if (part > 0)
        targets[0] = part - 1;
}

// Element part `part` when it is an effect element: the effect parameters of a fixed slot mean
// nothing on a sound element's page.
void fixedEffectTarget (const Kalix& engine, int part, int targets[EditMapEntry::maxTargets])
{
    fillEmpty (targets);
    const KalixElement* el = engine.getElement (part - 1);
    if (el != nullptr && el->type == KalixElement::effectType)
        targets[0] = part - 1;
}

bool hasTargets (const int targets[EditMapEntry::maxTargets]) noexcept
{
    for (int i = 0; i < EditMapEntry::maxTargets; ++i)
        if (targets[i] >= EditMapEntry::globalTarget)
            return true;
    return false;
}

// Modulation slot fields as element parameters: slot n (1-10).
constexpr int slotParam (int slot) { return ep::modSlotField (slot - 1, ep::ModSlotParameter); }
constexpr int slotDepth (int slot) { return ep::modSlotField (slot - 1, ep::ModSlotDepth); }

// Page parameters these maps drive on elements of one type.
constexpr int sampleFormant = ep::pageIndex (KalixElement::sampleType, ep::Formant);
constexpr int sampleStereoWidth = ep::pageIndex (KalixElement::sampleType, ep::StereoWidth);
constexpr int fmCoarse = ep::pageIndex (KalixElement::fmType, ep::FmCoarse1);
constexpr int fmDepth = ep::pageIndex (KalixElement::fmType, ep::FmDepth1);
constexpr int fmVelSens = ep::pageIndex (KalixElement::fmType, ep::FmVelocitySensitivity1);
constexpr int fmEnvRate = ep::pageIndex (KalixElement::fmType, ep::FmEnvRate);

// The vibrato and volume controls of the sample models live in fixed modulation slots: slot 1
// mod wheel to pitch, slot 2 mod wheel to level, slot 3 aftertouch to pitch, slot 4 aftertouch to
// level (slots 1 and 3 are the instrument's own "MW Vibrato" and "AT Vibrato").
constexpr int mwVibrato = slotDepth (1), mwVolume = slotDepth (2), atVibrato = slotDepth (3), atVolume = slotDepth (4);
// Vibrato depths stay within a musical range, as in the instrument's map.
constexpr float vibratoMax = 0.65f;

// Effect parameters as element parameters.
constexpr int fxParam (int position) { return ep::EffectPageParameterFirst + position; }

// Which effect position an effect-dependent parameter means on an effect element, or -1 when the
// target has no such parameter.
int effectDependentParameter (const Kalix& engine, int element, int parameter)
{
    const KalixElement* el = engine.getElement (element);
    if (el == nullptr || el->type != KalixElement::effectType)
        return -1;
    const int e = el->effectIndex;
    switch (parameter)
    {
        case EditMapEntry::modFxDepth: return e == EffectIndex::RotarySpeaker2 ? fxParam (5) : fxParam (3);
        case EditMapEntry::modFxTweak: return e == EffectIndex::RotarySpeaker2 ? fxParam (3) : fxParam (4);
        case EditMapEntry::distortionBias: return e == EffectIndex::TubeDrive ? fxParam (4) : fxParam (3);
        case EditMapEntry::distortionOut: return e == EffectIndex::TubeDrive ? fxParam (8) : fxParam (4);
        default: return -1;
    }
}
} // namespace

//==============================================================================
void EditMapEntry::build (Kalix& engine, int format, const int targetList[maxTargets], int parameter, int type, const char* entryName,
                          int altParameter, float minimum, float maximum, float curveOrNegative)
{
    rangeMin = minimum;
    rangeMax = maximum;
    curve = curveOrNegative;
    textFormat = format;
    targetCount = 0;
    kind = proportional;
    enabled = 1;

    int listed = 0;
    for (int i = 0; i < maxTargets; ++i)
        if (targetList[i] >= globalTarget)
            ++listed;

    if (listed == 0 && type != knobEntry)
    {
        std::strcpy (name, "--");
        return;
    }
    if (entryName != nullptr)
    {
        std::strncpy (name, entryName, sizeof (name) - 1);
        name[sizeof (name) - 1] = 0;
    }

    if (type == knobEntry)
    {
        targetCount = 1;
        targets[0].element = globalTarget;
        targets[0].parameter = parameter;
        const char* knobName = engine.getKnobName (parameter);
        std::strncpy (name, knobName, sizeof (name) - 1);
        name[sizeof (name) - 1] = 0;
    }
    else
    {
        // The list may have empty slots between its elements; the targets are kept in order.
        for (int i = 0; i < maxTargets; ++i)
        {
            const int element = targetList[i];
            if (element < globalTarget)
                continue;

            int p = parameter;
            if (type != crossFadeEntry)
            {
                if (parameter >= firstEffectDependent)
                {
                    p = effectDependentParameter (engine, element, parameter);
                    if (p < 0)
                        continue; // no such parameter on this target: leave it out
                }
                else if (altParameter >= 0)
                {
                    for (int k = 0; k < targetCount; ++k)
                        if (targets[k].element == element)
                            p = altParameter;
                }
            }
            Target& t = targets[targetCount++];
            t.element = element;
            t.parameter = p;
        }
    }

    float sum = 0.0f;
    for (int i = 0; i < targetCount; ++i)
    {
        Target& t = targets[i];
        t.base = t.current = engine.getParameter (t.element + 1, t.parameter);
        sum += t.base;
    }

    if (type == crossFadeEntry)
    {
        kind = crossFade;
        value = centre = 0.5f;
        return;
    }

    centre = targetCount > 0 ? sum / (float) targetCount : 0.0f;
    if (curve < 0.0f)
        value = rangeMax != rangeMin ? clampUnit ((centre - rangeMin) / (rangeMax - rangeMin)) : 0.0f;
    else
        value = centre;
}

void EditMapEntry::apply (float x, Kalix& engine)
{
    value = x;

    if (kind == crossFade)
    {
        if (targetCount < 2)
            return;
        float v[3];
        if (x > 0.5f)
        {
            const float d = (x - 0.5f) * 0.25f;
            v[0] = targets[0].base * 2.0f * (1.0f - x);
            v[1] = std::fmin (1.0f, targets[1].base + d);
            v[2] = targetCount > 2 ? std::fmin (1.0f, targets[2].base + d) : 0.0f;
        }
        else
        {
            v[0] = std::fmin (1.0f, targets[0].base + (0.5f - x) * 0.25f);
            v[1] = targets[1].base * 2.0f * x;
            v[2] = targetCount > 2 ? targets[2].base * 2.0f * x : 0.0f;
        }
        const int driven = targetCount < 3 ? targetCount : 3;
        for (int i = 0; i < driven; ++i)
        {
            targets[i].current = v[i];
            engine.setParameter (targets[i].element + 1, targets[i].parameter, v[i]);
        }
        return;
    }

    const float t = curve < 0.0f ? rangeMin + (rangeMax - rangeMin) * x : centre + (x - centre) * curve;
    for (int i = 0; i < targetCount; ++i)
    {
        Target& target = targets[i];
        float v = target.base;
        // A centre of 1 (or 0) means every base is 1 (or 0): those targets keep their bases.
        if (t > centre && centre < 1.0f)
            v = clampUnit (target.base + (1.0f - target.base) * ((t - centre) / (1.0f - centre)));
        else if (t < centre && centre > 0.0f)
            v = clampUnit (target.base * (t / centre));
        target.current = v;
        engine.setParameter (target.element + 1, target.parameter, v);
    }
}

//==============================================================================
void Kalix::clearEditMap() noexcept
{
    for (auto& entry : editMap)
        entry = EditMapEntry();
    editMapCount = 0;
}

const EditMapEntry* Kalix::getEditMapEntry (int index) const noexcept
{
    const int e = index - firstEditParameter;
    return (e >= 0 && e < editMapCount) ? &editMap[e] : nullptr;
}

void Kalix::buildEditMap()
{
    switch (model)
    {
        case 101: buildEditMapModel101(); return;
        case 8: buildEditMapKnobs (0); return;
        case 7: buildEditMapModel7(); return;
        case 11:
        case 13: buildEditMapModel11(); return;
        case 12: buildEditMapModel12(); return;
        case 14: buildEditMapModel14(); return;
        case 16: buildEditMapModel16(); return;
        case 100: buildEditMapModel100(); return;
        case 102: buildEditMapModel102(); return;
        case 103: buildEditMapModel103(); return;
        default: buildEditMapKnobs (2); return;
    }
}

int Kalix::findEditMapSampleElement() const
{
    for (int e = 0; e < numElements; e = nextInWalk (e))
    {
        if (! multiPartLayout && e >= elementsInUse)
            break;
        const KalixElement* el = elements[e].get();
        if (el != nullptr && el->type == KalixElement::sampleType && ! el->muted)
            return e;
    }
    return -1;
}

void Kalix::buildEditMapModel101()
{
    clearEditMap();

    struct Row
    {
        const char* name;
        bool knob;
        int parameter;
        float rangeMin, rangeMax;
        int textFormat;
    };
    static const Row rows[12] = {
        { "Key On Volume", true, g::Knob1, 0.0f, 1.0f, 0 },
        { "Key Off Volume", true, g::Knob2, 0.0f, 1.0f, 0 },
        { "Formant", true, g::Knob3, 0.0f, 1.0f, 5 },
        { "Age", true, g::Knob4, 0.0f, 1.0f, 0 },
        { "Sample Start", false, ep::StartPoint, 0.0f, 1.0f, 0 },
        { "Cutoff", false, ep::Cutoff, 0.0f, 1.0f, 0 },
        { "Attack", false, ep::AmpAttack, 0.0f, 1.0f, 5 },
        { "Release", false, ep::AmpRelease, 0.0f, 1.0f, 5 },
        { "Vel->Amp", false, ep::AmpVelocityToLevel, 0.5f, 1.0f, 0 },
        { "MW Vibrato", false, mwVibrato, 0.5f, vibratoMax, 0 },
        { "AT Vibrato", false, atVibrato, 0.5f, vibratoMax, 0 },
        { "Vib Speed", false, ep::Lfo3Rate, 0.5f, 1.0f, 5 },
    };

    const int sampleElement = findEditMapSampleElement();
    int targets[EditMapEntry::maxTargets];
    for (int i = 0; i < 12; ++i)
    {
        const Row& row = rows[i];
        fillEmpty (targets);
        if (! row.knob)
            targets[0] = sampleElement >= 0 ? sampleElement : EditMapEntry::emptySlot;
        editMap[i + 1].build (*this, row.textFormat, targets, row.parameter,
                              row.knob ? EditMapEntry::knobEntry : EditMapEntry::elementEntry, row.name, -1, row.rangeMin, row.rangeMax,
                              -1.0f);
    }
    editMapCount = 13; // entry 0 stays empty and disabled
}

void Kalix::buildEditMapKnobs (int textFormat)
{
    clearEditMap();

    const auto& knobGlobals = EngineGlobal::knobs;
    // Each knob's layer selector and depth among the routing globals.
    constexpr int r = g::KnobRoutingFirst;
    static const int selectorGlobals[6] = { r, r + 2, r + 4, r + 6, r + 8, r + 12 };
    static const int depthGlobals[6] = { r + 1, r + 3, r + 5, r + 7, r + 9, r + 11 };
    static const int destinations[9] = { ep::Wave,        ep::Cutoff,    ep::Resonance, ep::FilterEnvDepth, ep::FilterAttack,
                                         ep::FilterDecay, ep::AmpAttack, ep::AmpDecay,  ep::AmpRelease };

    int targets[EditMapEntry::maxTargets];
    for (int k = 0; k < 6; ++k)
    {
        const int selector = truncToInt (10.9f * globals[selectorGlobals[k]]);
        const float depth = globals[depthGlobals[k]];
        const char* knobName = getKnobName (knobGlobals[k]);
        fillEmpty (targets);
        if (selector <= 0)
        {
            editMap[k].build (*this, textFormat, targets, knobGlobals[k], EditMapEntry::knobEntry, knobName, -1, 0.0f, 1.0f, depth);
            continue;
        }
        int parameter = 0;
        if (selector >= 2 && selector <= 10)
        {
            resolveElementSelector (500, 0, targets); // every unmuted sound element in use
            parameter = destinations[selector - 2];
        }
        editMap[k].build (*this, textFormat, targets, parameter, EditMapEntry::elementEntry, knobName, -1, 0.0f, 1.0f, depth);
    }
    editMapCount = 6;
}

//==============================================================================
// Model 7: three sound layers (elements 0-5, 10-15, 20-24) with per-layer and master insert
// effects, and the master chain on fixed elements: EQ part 57, compressor 58, maximizer 60 and
// the two send effects, delay 61 and reverb 62. Which layers or effect slots an entry drives
// comes from the layer selectors the patch keeps in globals 126-141.
void Kalix::buildEditMapModel7()
{
    clearEditMap();

    // The selectors, as stored by their globals (0 selects nothing). Layer groups use row 0 of the
    // selector table; the per-layer effect slots rows 1-3; the oscillator cross-fade row 6; the
    // wave entry row 7, whose repeated elements take wave B through the alternative parameter.
    const auto selector = [this] (int global) { return knobRouting[global - g::KnobRoutingFirst][0]; };
    constexpr int filterLayers = g::KnobRoutingFirst, ampLayers = g::KnobRoutingFirst + 1, spikeLayers = g::KnobRoutingFirst + 2,
                  pumpSlots = g::KnobRoutingFirst + 6, modFxSlots = g::KnobRoutingFirst + 7, lfoLayers = g::KnobRoutingFirst + 8,
                  distortionSlots = g::KnobRoutingFirst + 9, oscMixLayers = g::KnobRoutingFirst + 11, waveLayers = g::KnobRoutingFirst + 12;

    int targets[EditMapEntry::maxTargets];
    auto layersOf = [&] (int global, int row) { resolveElementSelector (selector (global), row, targets); };

    layersOf (filterLayers, 0);
    static const struct
    {
        const char* name;
        int parameter;
    } filter[8] = { { "Cutoff", ep::Cutoff },
                    { "Reso", ep::Resonance },
                    { "Filter Env", ep::FilterEnvDepth },
                    { "Filter Attack", ep::FilterAttack },
                    { "Filter Decay", ep::FilterDecay },
                    { "Filter Sustain", ep::FilterSustain },
                    { "Filter Release", ep::FilterRelease },
                    { "Filter Velo", ep::FilterVelocityToLevel } };
    for (int i = 0; i < 8; ++i)
        elementEntry (*this, editMap[i], targets, filter[i].parameter, filter[i].name);

    layersOf (ampLayers, 0);
    static const struct
    {
        const char* name;
        int parameter;
    } amp[6] = { { "Attack", ep::AmpAttack }, { "Decay", ep::AmpDecay },     { "Sustain", ep::AmpSustain },
                 { "Fade", ep::AmpFade },     { "Release", ep::AmpRelease }, { "Velocity", ep::AmpVelocityToLevel } };
    for (int i = 0; i < 6; ++i)
        elementEntry (*this, editMap[8 + i], targets, amp[i].parameter, amp[i].name);

    // The attack spike: its level (Note-on Click, up to half way) and its length.
    layersOf (spikeLayers, 0);
    elementEntry (*this, editMap[14], targets, ep::NoteOnClick, "Spike", 0.0f, 0.5f);
    elementEntry (*this, editMap[15], targets, ep::GlitchLength, "Spike Length");

    // The wave position, with wave B on the repeated layers when the patch asks for it.
    layersOf (waveLayers, 7);
    const float waveMin = globals[EngineGlobal::WaveRangeMin], waveMax = globals[EngineGlobal::WaveRangeMax];
    const bool waveRange = waveMax - waveMin > 0.05f;
    elementEntry (*this, editMap[16], targets, ep::Wave, nullptr, waveRange ? waveMin : 0.0f, waveRange ? waveMax : 1.0f, 0,
                  knobRouting[g::WaveRangeOn - g::KnobRoutingFirst][0] != 0 ? ep::Wave2 : -1);

    const auto& knobGlobals = EngineGlobal::knobs;
    for (int k = 0; k < 4; ++k)
        knobEntry (*this, editMap[17 + k], knobGlobals[k]);

    // The layers' LFO; without LFO layers the slot belongs to knob 5.
    layersOf (lfoLayers, 0);
    if (hasTargets (targets))
        elementEntry (*this, editMap[21], targets, ep::Lfo3Rate, "LFO Rate");
    else
        knobEntry (*this, editMap[21], knobGlobals[4]);
    knobEntry (*this, editMap[22], knobGlobals[5]);
    elementEntry (*this, editMap[23], targets, ep::Lfo3Sync, "LFO Sync");

    // Modulation effects (row 1) and distortions (row 2): depth, tweak, bias and output sit where
    // each effect keeps them.
    layersOf (modFxSlots, 1);
    elementEntry (*this, editMap[24], targets, EditMapEntry::modFxDepth, "ModFX Depth");
    elementEntry (*this, editMap[25], targets, EditMapEntry::modFxTweak, "ModFX Tweak");
    elementEntry (*this, editMap[26], targets, fxParam (2), "ModFX Rate");
    elementEntry (*this, editMap[27], targets, fxParam (0), "ModFX Mix");
    elementEntry (*this, editMap[49], targets, ep::Mute, "Mod On", 1.0f, 0.0f);

    layersOf (distortionSlots, 2);
    elementEntry (*this, editMap[28], targets, fxParam (2), "Dist Drive");
    elementEntry (*this, editMap[29], targets, EditMapEntry::distortionBias, "Dist Bias");
    elementEntry (*this, editMap[30], targets, fxParam (0), "Dist Mix");
    elementEntry (*this, editMap[31], targets, EditMapEntry::distortionOut, "Dist Out");
    elementEntry (*this, editMap[50], targets, ep::Mute, "Dist On", 1.0f, 0.0f);

    fixedEffectTarget (*this, 58, targets); // compressor: Thresh, Ratio, Attack, Output
    elementEntry (*this, editMap[32], targets, fxParam (2), "Comp Thresh");
    elementEntry (*this, editMap[33], targets, fxParam (3), "Comp Ratio");
    elementEntry (*this, editMap[34], targets, fxParam (4), "Comp Attack");
    elementEntry (*this, editMap[35], targets, fxParam (0), "Comp Gain");
    elementEntry (*this, editMap[52], targets, ep::Mute, "Comp On", 1.0f, 0.0f);

    layersOf (pumpSlots, 3); // the pumper: Depth, Speed, Release
    elementEntry (*this, editMap[36], targets, fxParam (0), "Pump");
    elementEntry (*this, editMap[37], targets, fxParam (6), "Pump Rate");
    elementEntry (*this, editMap[38], targets, fxParam (3), "Pump Release");
    elementEntry (*this, editMap[53], targets, ep::Mute, "Pump On", 1.0f, 0.0f);

    fixedEffectTarget (*this, 60, targets); // maximizer: Drive
    elementEntry (*this, editMap[39], targets, fxParam (0), "Maximizer");
    elementEntry (*this, editMap[54], targets, ep::Mute, "Max On", 1.0f, 0.0f);

    fixedEffectTarget (*this, 61, targets); // delay: Gain (the echo level), Time, Ratio, Feedback, Reso Freq
    elementEntry (*this, editMap[40], targets, fxParam (0), "Delay");
    elementEntry (*this, editMap[41], targets, fxParam (2), "Del Time");
    elementEntry (*this, editMap[42], targets, fxParam (3), "Del Ratio");
    elementEntry (*this, editMap[43], targets, fxParam (5), "Del Feedback");
    elementEntry (*this, editMap[44], targets, fxParam (7), "Del Reso-Freq");
    elementEntry (*this, editMap[55], targets, ep::Mute, "Del On", 1.0f, 0.0f);

    fixedEffectTarget (*this, 62, targets); // reverb: Mix (wet only in this model), Time, Pre Del
    elementEntry (*this, editMap[45], targets, fxParam (0), "Reverb");
    elementEntry (*this, editMap[46], targets, fxParam (2), "Rev Time");
    elementEntry (*this, editMap[47], targets, fxParam (3), "Rev Pre-Del");
    elementEntry (*this, editMap[56], targets, ep::Mute, "Rev On", 1.0f, 0.0f);

    // The oscillator mix fades the first layer's level out as the others fade in.
    layersOf (oscMixLayers, 6);
    editMap[48].build (*this, 0, targets, 139, EditMapEntry::crossFadeEntry, "Osc Mix", -1, 0.0f, 1.0f, -1.0f);

    fixedEffectTarget (*this, 57, targets); // parametric EQ: low shelf, gain 1, gain 2, high shelf
    elementEntry (*this, editMap[51], targets, ep::Mute, "EQ On", 1.0f, 0.0f);
    // The mids map their macro onto +-12 dB of the bands' +-20 dB, like the shelves.
    elementEntry (*this, editMap[66], targets, fxParam (8), "EQ Low", 0.0f, 1.0f, 7);
    elementEntry (*this, editMap[67], targets, fxParam (2), "EQ Low Mid", 0.2f, 0.8f, 7);
    elementEntry (*this, editMap[68], targets, fxParam (5), "EQ High Mid", 0.2f, 0.8f, 7);
    elementEntry (*this, editMap[69], targets, fxParam (9), "EQ High", 0.0f, 1.0f, 7);

    resolveElementSelector (1, 5, targets); // the global parameters
    elementEntry (*this, editMap[57], targets, g::MasterLevel, "Volume");
    elementEntry (*this, editMap[58], targets, g::FxFeed, "Delay->Rev");
    elementEntry (*this, editMap[59], targets, g::Transpose, "Transpose");
    elementEntry (*this, editMap[60], targets, g::MasterTune, "Fine Tune");
    elementEntry (*this, editMap[61], targets, g::MonoModeSwitch, "Monophon Mode");
    elementEntry (*this, editMap[62], targets, g::VoiceLimit, "Polyphony");

    // Glide belongs to the three layers' sound elements, as in the other layered model.
    resolveElementSelector (1, 0, targets);
    elementEntry (*this, editMap[63], targets, ep::GlideTime, "Glide Time");
    elementEntry (*this, editMap[64], targets, ep::Glide, "Glide Mode");

    editMapCount = maxEditMapEntries; // entry 65 stays empty

    // The layers share the first layer's legato retrigger.
    const float retrigger = getParameter (1, ep::LegatoRetrigger);
    setParameter (11, ep::LegatoRetrigger, retrigger);
    setParameter (21, ep::LegatoRetrigger, retrigger);
}

// Models 11 and 13: three knobs, the sound elements' attack click and release, and the fixed
// effect chain: parametric EQ (81), DeZorez delay (17), room reverb (3), compressor (91), timbre (106).
void Kalix::buildEditMapModel11()
{
    clearEditMap();

    const auto& knobGlobals = EngineGlobal::knobs; // the first three
    constexpr int r = g::KnobRoutingFirst;
    static const int knobDepths[3] = { r + 1, r + 3, r + 5 }; // the routing depths of the first three knobs
    for (int k = 0; k < 3; ++k)
        knobEntry (*this, editMap[k], knobGlobals[k], 0, globals[knobDepths[k]]);

    int targets[EditMapEntry::maxTargets];
    resolveElementSelector (500, 0, targets); // every unmuted sound element in use
    elementEntry (*this, editMap[3], targets, ep::NoteOnClick, "Attack", 0.0f, 0.5f);
    elementEntry (*this, editMap[4], targets, ep::AmpRelease, "Release");

    effectTarget (*this, EffectIndex::ParametricEQ, targets);
    elementEntry (*this, editMap[5], targets, fxParam (8), "EQ Low", 0.0f, 1.0f, 7);
    elementEntry (*this, editMap[6], targets, fxParam (2), "EQ Low Mid", 0.2f, 0.8f, 7);
    elementEntry (*this, editMap[7], targets, fxParam (5), "EQ High Mid", 0.2f, 0.8f, 7);
    elementEntry (*this, editMap[8], targets, fxParam (9), "EQ High", 0.0f, 1.0f, 7);

    effectTarget (*this, EffectIndex::DeZorez, targets);
    static const struct
    {
        const char* name;
        int position;
    } delay[7] = { { "Del Time", 2 },           { "Del Ratio", 3 },          { "Del Feedback", 5 }, { "Del Reso LP Freq", 6 },
                   { "Del Reso Bell Freq", 7 }, { "Del Reso Bell Gain", 8 }, { "Delay Mix", 0 } };
    for (int i = 0; i < 7; ++i)
        elementEntry (*this, editMap[9 + i], targets, fxParam (delay[i].position), delay[i].name);

    effectTarget (*this, EffectIndex::RoomReverb, targets);
    elementEntry (*this, editMap[16], targets, fxParam (0), "Rev Mix", 0.0f, 0.5f);
    elementEntry (*this, editMap[17], targets, fxParam (2), "Rev Time");

    effectTarget (*this, EffectIndex::Compressor, targets);
    elementEntry (*this, editMap[18], targets, fxParam (2), "Comp Thresh");
    elementEntry (*this, editMap[19], targets, fxParam (3), "Comp Ratio");
    elementEntry (*this, editMap[20], targets, fxParam (4), "Comp Att");
    elementEntry (*this, editMap[21], targets, fxParam (0), "Comp Gain");

    effectTarget (*this, EffectIndex::Timbre, targets);
    static const char* const flavor[6] = { "Flavor Timbre",      "Flavor Timbre Depth", "Flavor Vinyl Dist",
                                           "Flavor Vinyl Noise", "Flavor Flutter",      "Flavor Monofy" };
    for (int i = 0; i < 6; ++i)
        elementEntry (*this, editMap[22 + i], targets, fxParam (2 + i), flavor[i]);

    editMapCount = 28;
}

// Model 12: a sampled instrument with an FM layer and a volume effect (108). The key-off and
// mechanical-noise layers are reached through the patch's knobs 1-4, which route them.
void Kalix::buildEditMapModel12()
{
    clearEditMap();

    int samples[EditMapEntry::maxTargets], sounds[EditMapEntry::maxTargets], fm[EditMapEntry::maxTargets];
    resolveElementSelector (501, 0, samples);
    resolveElementSelector (500, 0, sounds);
    const int lastFm = findLastElement (KalixElement::fmType, 0, false);
    if (lastFm > 0)
        singleTarget (fm, lastFm - 1);
    else
        fillEmpty (fm);

    int targets[EditMapEntry::maxTargets];
    effectTarget (*this, EffectIndex::Vol, targets);
    elementEntry (*this, editMap[0], targets, fxParam (0), "Model Vol");
    knobEntry (*this, editMap[1], g::Knob1, 0, -1.0f, "Key-Offs");
    knobEntry (*this, editMap[2], g::Knob2, 0, -1.0f, "Key-Offs Vol");
    elementEntry (*this, editMap[3], samples, sampleFormant, "Formant");
    elementEntry (*this, editMap[4], sounds, ep::AmpVelocityToLevel, "Dynamics", 0.5f, 1.0f);
    elementEntry (*this, editMap[5], sounds, ep::RandomPitch, "Age", 0.0f, 0.4f);
    elementEntry (*this, editMap[6], samples, ep::StartPoint, "Sample Start");
    elementEntry (*this, editMap[7], sounds, ep::NoteOnClick, "Spike", 0.0f, 0.5f);
    elementEntry (*this, editMap[8], sounds, ep::AmpAttack, "Attack", 0.0f, 1.0f, 5);
    elementEntry (*this, editMap[9], sounds, ep::AmpDecay, "Decay", 0.0f, 1.0f, 5);
    elementEntry (*this, editMap[10], sounds, ep::AmpSustain, "Sustaim");
    elementEntry (*this, editMap[11], sounds, ep::AmpRelease, "Release", 0.0f, 1.0f, 5);
    knobEntry (*this, editMap[12], g::Knob3, 0, -1.0f, "Mech NoteOn Vol");
    knobEntry (*this, editMap[13], g::Knob4, 0, -1.0f, "Mech NoteOff Vol");
    elementEntry (*this, editMap[14], fm, ep::OutputLevel, "FM Vol", 0.0f, 0.34f);
    elementEntry (*this, editMap[15], fm, fmCoarse, "FM Pitch");
    elementEntry (*this, editMap[16], fm, fmDepth, "FM Depth");
    elementEntry (*this, editMap[17], fm, fmVelSens, "FM Velo");
    elementEntry (*this, editMap[18], fm, fmEnvRate, "FM Env Rate");
    elementEntry (*this, editMap[19], fm, ep::Wave, "FM Mod Depth"); // the FM element's wave is its modulation depth
    elementEntry (*this, editMap[20], fm, ep::AmpDecay, "FM Decay", 0.0f, 1.0f, 5);

    editMapCount = 22; // entry 21 stays empty
}

// Model 14: a sampled instrument; every entry drives the unmuted sample elements.
void Kalix::buildEditMapModel14()
{
    clearEditMap();

    int samples[EditMapEntry::maxTargets];
    resolveElementSelector (501, 0, samples);
    static const struct
    {
        const char* name;
        int parameter;
        float rangeMin, rangeMax;
        int textFormat;
    } rows[15] = {
        { "Sample Start", ep::StartPoint, 0.0f, 1.0f, 0 },
        { "Formant", sampleFormant, 0.0f, 1.0f, 0 },
        { "Stereo Width", sampleStereoWidth, 0.0f, 1.0f, 0 },
        { "Filter Cutoff", ep::Cutoff, 0.0f, 1.0f, 0 },
        { "Cutoff Velo", ep::VelocityToCutoff, 0.0f, 1.0f, 0 },
        { "Attack", ep::AmpAttack, 0.0f, 1.0f, 5 },
        { "Decay", ep::AmpDecay, 0.0f, 1.0f, 5 },
        { "Sustain", ep::AmpSustain, 0.0f, 1.0f, 0 },
        { "Release", ep::AmpRelease, 0.0f, 1.0f, 5 },
        { "Dynamics", ep::AmpVelocityToLevel, 0.5f, 1.0f, 0 },
        { "MW Vol", mwVolume, 0.5f, 1.0f, 0 },
        { "MW Vibrato", mwVibrato, 0.5f, vibratoMax, 0 },
        { "AT Vol", atVolume, 0.5f, 1.0f, 0 },
        { "AT Vibrato", atVibrato, 0.5f, vibratoMax, 0 },
        { "Vibrato Speed", ep::Lfo3Rate, 0.5f, 1.0f, 5 },
    };
    for (int i = 0; i < 15; ++i)
        elementEntry (*this, editMap[i], samples, rows[i].parameter, rows[i].name, rows[i].rangeMin, rows[i].rangeMax, rows[i].textFormat);
    editMapCount = 15;

    // The aftertouch vibrato follows the pressure fully.
    for (int i = 0; i < EditMapEntry::maxTargets; ++i)
        if (samples[i] >= 0)
            setParameter (samples[i] + 1, slotParam (3), 1.0f);
}

// Model 16: two layers (parts 1 and 11) and a percussion part (21) under six knobs.
void Kalix::buildEditMapModel16()
{
    clearEditMap();

    const auto& knobGlobals = EngineGlobal::knobs;
    for (int k = 0; k < 6; ++k)
        knobEntry (*this, editMap[k], knobGlobals[k], 1);

    constexpr float volumeMax = 0.70626879f;
    constexpr int layer1 = 0, layer2 = 10, percussion = 20;
    int targets[EditMapEntry::maxTargets];
    singleTarget (targets, layer1);
    elementEntry (*this, editMap[6], targets, ep::OutputLevel, "Layer 1 Vol", 0.0f, volumeMax);
    elementEntry (*this, editMap[8], targets, ep::Mute, "Layer 1 On", 1.0f, 0.0f);
    singleTarget (targets, layer2);
    elementEntry (*this, editMap[7], targets, ep::OutputLevel, "Layer 2 Vol", 0.0f, volumeMax);
    elementEntry (*this, editMap[9], targets, ep::Mute, "Layer 2 On", 1.0f, 0.0f);

    singleTarget (targets, percussion);
    elementEntry (*this, editMap[10], targets, ep::Mute, "Perc On", 1.0f, 0.0f);
    elementEntry (*this, editMap[11], targets, ep::Octave, "Perc Oct");
    elementEntry (*this, editMap[12], targets, ep::OutputLevel, "Perc Vol", 0.0f, volumeMax);
    elementEntry (*this, editMap[13], targets, ep::Cutoff, "Perc Cutoff");
    elementEntry (*this, editMap[14], targets, ep::AmpDecay, "Perc Decay");
    elementEntry (*this, editMap[15], targets, ep::AmpRelease, "Perc Release");
    // The percussion part's trigger condition (mod wheel, sustain pedal, odd or even notes).
    elementEntry (*this, editMap[16], targets, ep::TriggerCondition, "Perc Trigger");

    fillEmpty (targets);
    targets[0] = layer1;
    targets[1] = layer2;
    targets[2] = percussion;
    elementEntry (*this, editMap[17], targets, ep::Glide, "Glide Mode");
    elementEntry (*this, editMap[18], targets, ep::GlideTime, "Glide Time");

    // The two bend-range globals, the second reached through the alternative parameter.
    fillEmpty (targets);
    targets[0] = targets[1] = EditMapEntry::globalTarget;
    elementEntry (*this, editMap[19], targets, g::BendRangeUp, "Fine Tune", 0.0f, 1.0f, 0, g::BendRangeDown);

    singleTarget (targets, EditMapEntry::globalTarget);
    elementEntry (*this, editMap[20], targets, g::MasterLevel, "Volume", 0.0f, volumeMax);
    elementEntry (*this, editMap[21], targets, g::Transpose, "Transpose");
    elementEntry (*this, editMap[22], targets, g::MasterTune, "Fine Tune");

    editMapCount = maxEditMapEntries; // entries 23-69 stay empty
}

// Model 100: tone controls on the unmuted sound elements, and knobs 2 and 5.
void Kalix::buildEditMapModel100()
{
    clearEditMap();

    int sounds[EditMapEntry::maxTargets], samples[EditMapEntry::maxTargets];
    resolveElementSelector (500, 0, sounds);
    resolveElementSelector (501, 0, samples);

    // A patch that names knob 1 gives the first slot to that knob.
    if (getKnobName (g::Knob1)[0] != 0)
        knobEntry (*this, editMap[0], g::Knob1, 0, -1.0f, "Misc");
    else
        elementEntry (*this, editMap[0], sounds, ep::Octave, "Octave");
    elementEntry (*this, editMap[1], samples, sampleFormant, "Formant"); // a sample-page parameter
    elementEntry (*this, editMap[2], sounds, ep::Cutoff, "Cutoff");
    elementEntry (*this, editMap[3], sounds, ep::AmpVelocityToLevel, "Dynamics", 0.5f, 1.0f);
    elementEntry (*this, editMap[4], sounds, ep::RandomPitch, "Age", 0.0f, 0.4f);
    knobEntry (*this, editMap[5], g::Knob2, 0, -1.0f, "Spike");
    knobEntry (*this, editMap[6], g::Knob5, 0, -1.0f, "Release");
    elementEntry (*this, editMap[7], sounds, mwVibrato, "MW Vibrato", 0.5f, vibratoMax);
    elementEntry (*this, editMap[8], sounds, atVibrato, "AT Vibrato", 0.5f, vibratoMax);
    editMapCount = 9;
}

// Model 102: six instrument sections, the first six sound elements in element order, each with
// level, pan and octave; three knobs; tone controls on all unmuted sound elements.
void Kalix::buildEditMapModel102()
{
    clearEditMap();

    // A section switched off (muted) keeps its place, so the sections do not shift.
    int sections[6] { EditMapEntry::emptySlot, EditMapEntry::emptySlot, EditMapEntry::emptySlot,
                      EditMapEntry::emptySlot, EditMapEntry::emptySlot, EditMapEntry::emptySlot };
    int found = 0;
    for (int e = 0; e < numElements && found < 6; e = nextInWalk (e))
    {
        if (! multiPartLayout && e >= elementsInUse)
            break;
        const KalixElement* el = elements[e].get();
        if (el != nullptr && el->type != KalixElement::effectType)
            sections[found++] = e;
    }

    static const char* const names[6][3] = {
        { "Viola Vol", "Viola Pan", "Viola Octave" },
        { "Violin Vol", "Violin Pan", "Violin Octave" },
        { "Trumpet Vol", "Trumpet Pan", "Trumpet Octave" },
        { "Horn Vol", "Horn Pan", "Horn Octave" },
        { "Contra Bass Vol", "Contra Bass Pan", "Contra Bass Octave" },
        { "Cello Vol", "Cello Pan", "Cello Octave" },
    };
    static const int sectionParameters[3] = { ep::OutputLevel, ep::OutputPan, ep::Octave };
    int targets[EditMapEntry::maxTargets];
    for (int s = 0; s < 6; ++s)
    {
        singleTarget (targets, sections[s]);
        for (int j = 0; j < 3; ++j)
            elementEntry (*this, editMap[3 * s + j], targets, sectionParameters[j], names[s][j]);
    }

    knobEntry (*this, editMap[18], g::Knob1, 0, -1.0f, "Split/Dual");
    knobEntry (*this, editMap[19], g::Knob2, 0, -1.0f, "Volume Bass");
    knobEntry (*this, editMap[20], g::Knob3, 0, -1.0f, "Volume Upper");

    int sounds[EditMapEntry::maxTargets], samples[EditMapEntry::maxTargets];
    resolveElementSelector (500, 0, sounds);
    resolveElementSelector (501, 0, samples);
    // The swell fades the sustain up; the sustain length is the decay towards it.
    elementEntry (*this, editMap[21], sounds, ep::AmpFade, "Crescendo", 0.5f, 1.0f);
    elementEntry (*this, editMap[22], sounds, ep::AmpDecay, "Sustain Length", 0.0f, 1.0f, 5);
    elementEntry (*this, editMap[23], samples, sampleFormant, "Formant");
    elementEntry (*this, editMap[24], sounds, ep::Cutoff, "Filter");
    elementEntry (*this, editMap[25], sounds, ep::RandomPitch, "Age", 0.0f, 0.4f);
    elementEntry (*this, editMap[26], sounds, ep::AmpVelocityToLevel, "Vel->Amp", 0.5f, 1.0f);
    elementEntry (*this, editMap[27], sounds, mwVibrato, "MW Vibrato", 0.5f, vibratoMax);
    elementEntry (*this, editMap[28], sounds, atVibrato, "AT Vibrato", 0.5f, vibratoMax);
    editMapCount = 29;
}

// Model 103: a balance knob and the sound and vibrato controls of the unmuted sound elements.
void Kalix::buildEditMapModel103()
{
    clearEditMap();

    knobEntry (*this, editMap[0], g::Knob1, 1, -1.0f, "Balance");

    int sounds[EditMapEntry::maxTargets], samples[EditMapEntry::maxTargets];
    resolveElementSelector (500, 0, sounds);
    resolveElementSelector (501, 0, samples);
    elementEntry (*this, editMap[1], samples, sampleFormant, "Formant");
    static const struct
    {
        const char* name;
        int parameter;
        float rangeMin, rangeMax;
        int textFormat;
    } rows[14] = {
        { "Cutoff", ep::Cutoff, 0.0f, 1.0f, 0 },
        { "Dynamics", ep::AmpVelocityToLevel, 0.5f, 1.0f, 0 },
        { "Detune", ep::UnisonDetune, 0.0f, 1.0f, 0 }, // the unison voices' spread
        { "Punch", ep::NoteOnClick, 0.0f, 1.0f, 0 },   // the attack spike's level
        { "Attack", ep::AmpAttack, 0.0f, 1.0f, 5 },
        { "Decay", ep::AmpDecay, 0.0f, 1.0f, 5 },
        { "Sustain", ep::AmpSustain, 0.0f, 1.0f, 0 },
        { "Release", ep::AmpRelease, 0.0f, 1.0f, 5 },
        // A steady vibrato in slot 5, faded in by that slot's ramp time.
        { "Vibrato", slotDepth (5), 0.5f, vibratoMax, 0 },
        { "Vib Fade", slotParam (5), 0.0f, 1.0f, 0 },
        { "MW Vol", mwVolume, 0.5f, 1.0f, 0 },
        { "MW Vibrato", mwVibrato, 0.5f, vibratoMax, 0 },
        { "AT Vol", atVolume, 0.5f, 1.0f, 0 },
        { "AT Vibrato", atVibrato, 0.5f, vibratoMax, 0 },
    };
    for (int i = 0; i < 14; ++i)
        elementEntry (*this, editMap[2 + i], sounds, rows[i].parameter, rows[i].name, rows[i].rangeMin, rows[i].rangeMax,
                      rows[i].textFormat);
    editMapCount = 16;

    // The punch is a spike without length: it starts the note and is gone.
    for (int i = 0; i < editMapCount; ++i)
    {
        const EditMapEntry& entry = editMap[i];
        if (entry.targetCount > 0 && entry.targets[0].element >= 0)
        {
            setParameter (entry.targets[0].element + 1, ep::GlitchLength, 0.0f);
            break;
        }
    }
}

//==============================================================================
void Kalix::setEditParameter (int index, float value)
{
    const int e = index - firstEditParameter;
    if (e < 0 || e >= editMapCount || editMap[e].enabled == 0)
        return;
    if (! (value >= 0.0f && value <= 1.0f))
        value = value > 0.5f ? 1.0f : 0.0f; // the engine's rule for values outside 0..1 (NaN: 0)
    editMap[e].apply (value, *this);
}

void Kalix::getEditParameterText (int index, char* out, float value)
{
    const EditMapEntry* entry = getEditMapEntry (index);
    if (entry == nullptr || entry->enabled == 0 || entry->targetCount <= 0)
    {
        std::strcpy (out, "-");
        return;
    }

    float x = value;
    if (value == -1.0f)
        x = entry->targetCount == 1 ? entry->targets[0].current : entry->value;
    const auto& first = entry->targets[0];

    switch (entry->textFormat)
    {
        case 1: platform::formatText (out, textBytes, "%.0f %%", (double) ((2.0f * x - 1.0f) * 100.0f)); return;
        case 2: platform::formatText (out, textBytes, "%s: %.0f %%", entry->name, (double) (x * 100.0f)); return;
        case 6:
            if (entry->targetCount != 1)
                break;
            [[fallthrough]];
        case 3: getParameterText (first.element + 1, first.parameter, out, x); return;
        case 4:
        {
            char text[textBytes] {};
            getKnobParameterText (first.element + 1, first.parameter, text, x);
            platform::formatText (out, textBytes, "%s: %s", entry->name, text);
            return;
        }
        case 5:
        {
            char text[textBytes] {};
            getKnobParameterText (first.element + 1, first.parameter, text, x);
            platform::formatText (out, textBytes, "%s", text);
            return;
        }
        case 7:
            platform::formatText (out, textBytes, "%.1f dB", (double) truncToInt ((entry->value - 0.5f) * 2.0f * 120.0f) / 10.0);
            return;
        default: break;
    }
    kalix::percentText (out, x);
}
