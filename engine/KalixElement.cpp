#include "engine/KalixElement.h"

#include "effects/KFX.h"
#include "engine/EngineSharedState.h"
#include "engine/Kalix.h"
#include "helpers/KalixHelpers.h"
#include "engine/Modulation.h"
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"

#include <cmath>
#include <cstring>

using kalix::clampUnit;
using kalix::envelopeTime;
using kalix::truncToInt;

namespace
{
constexpr float lnTwelfth = kalix::lnTwelfth;
constexpr float lnTwoX10 = 6.931472f; // 10 × ln 2: the cutoff's octave span

float fadeCurve (float x) noexcept
{
    if (x >= 0.52f)
        return std::exp (15.0f - 20.0f * x);
    if (x <= 0.48f)
        return -std::exp (20.0f * x - 5.0f);
    return 0.0f;
}

// Default stored values; every other parameter starts at 0.
struct DefaultValue
{
    int first, last;
    float value;
};
const DefaultValue elementDefaults[] = {
    { 0, 0, 1.0f },     { 2, 3, 1.0f },     { 4, 5, 0.67f },    { 7, 7, 0.5f },      { 9, 9, 0.5f },      { 11, 11, 0.5f },
    { 13, 15, 0.5f },   { 19, 19, 1.0f },   { 25, 26, 0.5f },   { 27, 27, 1.0f },    { 29, 29, 1.0f },    { 33, 33, 0.5f },
    { 34, 34, 1.0f },   { 50, 50, 1.0f },   { 53, 53, 1.0f },   { 58, 58, 1.0f },    { 61, 62, 0.5f },    { 65, 65, 0.5f },
    { 68, 68, 0.5f },   { 70, 73, 0.5f },   { 75, 75, 1.0f },   { 78, 78, 0.25f },   { 79, 82, 0.5f },    { 83, 84, 1.0f },
    { 85, 85, 0.16f },  { 86, 86, 0.5f },   { 87, 87, 0.75f },  { 89, 89, 0.5f },    { 91, 91, 0.5f },    { 92, 92, 0.25f },
    { 93, 93, 1.0f },   { 94, 97, 0.5f },   { 99, 100, 0.5f },  { 103, 103, 0.16f }, { 104, 104, 0.12f }, { 105, 105, 0.5f },
    { 106, 106, 1.0f }, { 107, 108, 0.5f }, { 110, 110, 0.5f }, { 112, 112, 0.5f },  { 113, 113, 0.25f }, { 114, 115, 0.5f },
    { 117, 120, 0.5f }, { 127, 127, 0.5f }, { 128, 128, 1.0f }, { 129, 129, 0.5f },  { 130, 130, 0.1f },  { 132, 132, 0.875f },
    { 133, 135, 0.5f }, { 137, 137, 0.5f }, { 138, 138, 1.0f }, { 139, 141, 0.5f },  { 143, 144, 0.5f },  { 147, 147, 1.0f },
    { 149, 149, 1.0f },
};

// The velocity-remap table: eight rows of thresholds (999 ends a row's search).
const int16_t velocityRemapRows[8][6] = {
    { 52, 73, 106, 128, 999, 0 },  { 46, 69, 92, 116, 999, 0 },   { 26, 49, 76, 100, 999, 0 },  { 0, 0, 37, 91, 999, 0 },
    { 80, 125, 128, 128, 999, 0 }, { 72, 102, 115, 121, 999, 0 }, { 43, 78, 101, 120, 999, 0 }, { 0, 0, 64, 103, 999, 0 },
};

// Drawbar slots 25-33 in footage order of the page, mapped to the level array position.
const int drawbarPosition[9] = { 0, 5, 1, 2, 6, 3, 8, 7, 4 };
} // namespace

//==============================================================================
KalixElement::KalixElement (KalixContent* contentIn, Kalix* engineIn, EngineSharedState* sharedIn, int busLimitIn)
    : busLimit (busLimitIn), shared (sharedIn), engine (engineIn), content (contentIn), effectFactory (nullptr)
{
    for (const auto& d : elementDefaults)
        for (int i = d.first; i <= d.last; ++i)
            params[i] = d.value;
    for (int slot = 0; slot < numModulationSlots; ++slot)
    {
        params[172 + slot * 5 + 2] = 0.5f; // Param
        params[172 + slot * 5 + 4] = 0.5f; // Depth
    }
    pv[139] = 1.0f;

    sampleRate = 44100.0f;
    inverseRate = 1.0f / sampleRate;
    tickSeconds = 32.0f / sampleRate;
    ticksPerSecond = sampleRate * 0.03125f;
    basePitch = std::log (261.62558f / sampleRate);

    for (int i = 0; i < numParameters; ++i)
        setParameter (i, params[i]);

    if (KFX* fx = effect.load())
    {
        fx->setTempo (shared->bpm, shared->beatsPerSample);
        fx->setSampleRate (sampleRate);
    }
    rate100 = 100.0f / sampleRate;
}

KalixElement::~KalixElement()
{
    // Elements die one after another (the engine's array, or a test's locals in reverse order):
    // a companion or owner may already be gone, so nothing below may reach them.
    companion1 = nullptr;
    companion2 = nullptr;
    owner = nullptr;

    setParameter (19, 1.0f);
    setParameter (34, 1.0f);

    // The pass-through effect the first call may have installed goes the same way as any
    // replaced effect.
    if (KFX* last = effect.exchange (nullptr))
    {
        if (content != nullptr)
            content->disposeLater (nullptr, last);
        else
            delete last;
    }
}

int KalixElement::foldIndex (int index) noexcept
{
    if (index < 0 || index == 256)
        return -1;
    if (index < 256)
        return index;
    return ((index - 273) % 32) + 17;
}

float KalixElement::getStoredParameter (int slot) const noexcept { return (slot >= 0 && slot < numParameters) ? params[slot] : 0.0f; }

//==============================================================================
void KalixElement::setParameter (int index, float raw)
{
    const int s = foldIndex (index);
    if (s < 0)
        return;

    // Values arrive range-checked through the engine; a non-finite one from anywhere else is
    // treated like the engine treats out-of-range values.
    if (! std::isfinite (raw))
        raw = raw > 0.5f ? 1.0f : 0.0f;

    params[s] = raw;

    float v = raw;
    if (modulationBytes[s] != 0)
        v = applyKnobModulation (-(int) modulationBytes[s], v);
    if (companion1 != nullptr && companion1->modulationBytes[s] != 0)
        v = companion1->applyKnobModulation (-(int) companion1->modulationBytes[s], v);
    if (companion2 != nullptr && companion2->modulationBytes[s] != 0)
        v = companion2->applyKnobModulation (-(int) companion2->modulationBytes[s], v);

    if (s >= 222)
        applyVoiceClip (s, v);
    else if (s >= 172)
        applyModulationSlotField (s, v);
    else if (s >= 17 && s <= 48)
        applyPage (s, v, raw);
    else
        applyCommon (s, v, raw);
}

float KalixElement::applyKnobModulation (int selector, float x) const noexcept
{
    if (selector < 0)
    {
        const int m = -selector;
        if (m & 1)
            x += (2.0f * params[7] - 1.0f) * knob1Value;
        if (m & 2)
            x += (2.0f * params[9] - 1.0f) * knob1Value;
        if (m & 4)
            x += (2.0f * params[11] - 1.0f) * knob2Value;
        if (m & 8)
            x += (2.0f * params[13] - 1.0f) * knob2Value;
        return clampUnit (x);
    }
    if (receiveKnobMix == 0 || selector >= 15 || shared == nullptr)
        return x;
    const float a = shared->knobAmounts[selector];
    const float o = shared->knobOffsets[selector];
    return (1.0f - a * a) * clampUnit (x + o) + (a > 0.0f ? a * a : 0.0f);
}

float KalixElement::timeCoefficient (float t) const noexcept { return kalix::timeToCoefficient (t, tickSeconds); }

float KalixElement::ticks (float x) const noexcept { return envelopeTime (x) * ticksPerSecond + 1.0f; }

float KalixElement::knobValueFor (int mode, float v) const noexcept
{
    switch (mode)
    {
        case 1: return v - 1.0f;
        case 2: return (v - 0.5f) * (model == 16 ? 2.0f : 1.0f);
        case 3: return v > 0.5f ? 1.0f : 0.0f;
        default: return v;
    }
}

void KalixElement::reapplyKnobDestinations (int knob)
{
    KalixElement& target = owner != nullptr ? *owner : *this;
    const int first = knob == 0 ? 0 : 2;
    for (int d = first; d < first + 2; ++d)
    {
        const int n = knobDestinations[d];
        target.setParameter (n, target.params[n]);
    }
}

void KalixElement::updatePitchOffset() noexcept { pitchOffset = ((float) (octaveSemitones + semitones) + fineSemitones) * lnTwelfth; }

void KalixElement::updateWaveRatio() noexcept { waveRatio = std::exp (((float) waveSemitones + waveFine) * lnTwelfth); }

void KalixElement::updateOsc2Ratio() noexcept { osc2Ratio = std::exp (((float) osc2Semitones + osc2Fine) * lnTwelfth); }

//==============================================================================
void KalixElement::applyCommon (int s, float v, float raw)
{
    switch (s)
    {
        case 0: muted = muteSetting = v > 0.5f; break;

        case 1:
        {
            const int t = truncToInt (v * 15.9f);
            sampleMode = 0;
            legToAttack = legToFilterAttack = 0.0f;
            if (t != type)
            {
                if (type == effectType || type == sampleType || type == wavetableType)
                    setParameter (19, 1.0f);
                type = t;
                for (int slot = 17; slot <= 48; ++slot)
                    reapply (slot);
            }
            break;
        }

        case 2:
        {
            const int r = v > 0.5f;
            if (r != receiveKnobMix)
            {
                receiveKnobMix = r;
                for (int n : { 98, 106, 104, 126, 127, 130, 110, 111, 112, 57 })
                    reapply (n);
                reapply (3);
            }
            break;
        }

        case 3:
        {
            const int u = truncToInt (shared->reservedValue * 2.9f);
            const int e = u == 0 ? 1 : (u == 2 ? 0 : (v <= 0.5f ? 1 : 0));
            if (e != ecoVariant)
            {
                ecoVariant = e;
                const int newSelection = (sampleSelection & 0xFFFF) + (e << 16);
                if (newSelection != sampleSelection)
                {
                    sampleItem = selectContentItem (2, newSelection, sampleSelection);
                    sampleSelection = newSelection;
                }
            }
            break;
        }

        case 4:
        case 5: knobModes[s - 4] = truncToInt (v * 3.9f); break;

        case 6:
        case 8:
        case 10:
        case 12:
        {
            const int d = (s - 6) / 2;
            const int knobParameter = 14 + d / 2;
            modulationBytes[knobDestinations[d]] &= (uint8_t) ~(1u << d);
            reapply (knobParameter);
            const int t = truncToInt (v * 235.9f);
            knobDestinations[d] = 16 + (t < 0 ? 0 : (t > 235 ? 235 : t));
            modulationBytes[knobDestinations[d]] |= (uint8_t) (1u << d);
            reapply (knobParameter);
            break;
        }

        case 7:
        case 9: reapplyKnobDestinations (0); break;
        case 11:
        case 13: reapplyKnobDestinations (1); break;

        case 14:
            knob1Value = knobValueFor (knobModes[0], v);
            reapplyKnobDestinations (0);
            break;
        case 15:
            knob2Value = knobValueFor (knobModes[1], v);
            reapplyKnobDestinations (1);
            break;

        case 49:
        case 50:
        case 51:
            keyRange[s - 49] = v;
            buildZoneGainTable (keyWeights, keyRange);
            break;
        case 52:
        case 53:
        case 54:
            velocityRange[s - 52] = v;
            buildZoneGainTable (velocityWeights, velocityRange);
            break;

        case 55:
        case 56: pn[s] = truncToInt (v * 15.9f); break;
        case 57:
        {
            int m = truncToInt (v * 4.9f);
            if (receiveKnobMix)
                m = truncToInt (shared->monoModeSwitch * 1.9f) != 0 ? 4 : 0;
            pn[57] = m;
            break;
        }
        case 59: pn[59] = v > 0.5f; break;
        case 60:
        {
            const int n = truncToInt (v * 7.9f);
            pn[60] = n;
            unisonSpacing = n == 0 ? 0.0f : 1.0f / (float) n;
            break;
        }
        case 61: pv[61] = lnTwelfth * v * v * v; break;
        case 62: pv[62] = 2.0f * v; break;
        case 63: pn[63] = truncToInt (v * 7.9f); break;
        case 64:
        case 66:
        case 69:
        case 88:
        case 101:
        case 123:
        case 125: pv[s] = v; break;
        case 65:
        case 100: pv[s] = 3.0f * v - 1.5f; break;
        case 67: pv[67] = mix (10, v); break;
        case 68:
        case 99:
        case 141:
        case 143: pv[s] = 2.0f * v - 1.0f; break;
        case 70:
            octaveSemitones = (truncToInt (8.0f * v + 0.5f) - 4) * 12;
            updatePitchOffset();
            ++modulationVersion;
            break;
        case 71:
            semitones = truncToInt (24.0f * v + 0.5f) - 12;
            updatePitchOffset();
            ++modulationVersion;
            break;
        case 72:
            fineSemitones = std::fabs (v - 0.5f) * (2.0f * v - 1.0f);
            updatePitchOffset();
            ++modulationVersion;
            break;
        case 73:
        case 107:
            pv[s] = 4.0f * v - 1.0f;
            if (s == 107)
                ++modulationVersion;
            break;
        case 74: pv[74] = 0.6931471f * v * v * v * v; break;
        case 75:
        case 138:
        case 147:
        case 149: pn[s] = v > 0.5f; break;
        case 76:
            pn[76] = truncToInt (v * 2.9f);
            glideSwitch = raw > 0.5f;
            break;
        case 77:
            pn[77] = v > 0.5f;
            glideTypeSteps = truncToInt ((double) v * 127.9);
            break;
        case 78:
            glideTime = envelopeTime (mix (11, 0.5f * v)) + 0.01f;
            pv[78] = timeCoefficient (envelopeTime (mix (11, v)));
            ++modulationVersion;
            break;
        case 79:
            velToTimeSteps = truncToInt (v * 128.9f);
            velToTime = (v - 0.5f) * 6.931472f;
            break;
        case 80:
            attackBend = 0.2f * v + 0.01f;
            attackBendDepth = model == 14 ? 0.0f : std::fabs (v - 0.5f) * (v - 0.5f) * 8.317766f;
            break;
        case 81:
            velToDepthSteps = truncToInt (v * 127.9f);
            velToDepth = 2.0f * v - 1.0f;
            break;
        case 82:
            releaseBend = envelopeTime (0.5f * v) + 0.01f;
            releaseBendDepth = model == 14 ? 0.0f : std::fabs (v - 0.5f) * (v - 0.5f) * 8.317766f;
            break;
        case 83:
            pn[83] = truncToInt (v * 4.9f);
            legatoRetrigByte = v > 0.5f;
            break;
        case 84:
        case 86: pn[s] = truncToInt (v * 4.9f); break;
        case 85:
        case 103:
            pn[s] = truncToInt (v * 15.9f);
            if (s == 103)
                shared->legatoArm = 1.0f;
            break;
        case 87:
        {
            float x = v;
            if (shared->lfoSyncFlag > 0.5f && receiveKnobMix)
                x = mix (1, x);
            lfoFreeRate = std::exp (6.8024f * x - 2.70805f) * tickSeconds;
            lfoSyncRate = kalix::syncDivisionRate (x) * tickSeconds / 30.0f;
            ++modulationVersion;
            break;
        }
        case 89:
        case 91:
        case 93:
        case 95:
        case 97: pv[s] = 2.0f * v - 1.0f; break;
        case 90:
        case 92:
        case 94:
        case 96: pv[s] = ticks (v); break;
        case 98:
            pv[98] = type == sampleType ? v : mix (0, v);
            ++modulationVersion;
            break;
        case 102:
            pv[102] = v;
            ++modulationVersion;
            break;
        case 104:
            pv[104] = mix (3, v);
            ++modulationVersion;
            break;
        case 105: pv[105] = 2.0f * v - 1.0f; break;
        case 106:
            pv[106] = mix (2, v) * lnTwoX10 + basePitch;
            ++modulationVersion;
            break;
        case 108: pv[108] = v - 0.5f; break;
        case 109: pv[109] = 0.5f * v * v; break;
        case 110:
            pv[110] = (2.0f * mix (4, v) - 1.0f) * lnTwoX10;
            ++modulationVersion;
            break;
        case 111: pv[111] = envelopeTime (mix (5, v)); break;
        case 112:
        case 115: pv[s] = envelopeTime (mix (6, v)); break;
        case 113:
        case 128:
        {
            float x = mix (13, v);
            pv[s] = x < 1.0e-8f ? 1.0e-8f : (x > 0.99f ? 0.99f : x);
            break;
        }
        case 114:
        case 129: pv[s] = fadeCurve (v); break;
        case 116:
        case 131: pv[s] = std::exp (9.0f * v - 7.0f); break;
        case 117:
        case 132: pv[s] = 4.0f * v - 2.0f; break;
        case 118:
        case 121:
        case 133: pv[s] = 4.0f - 8.0f * v; break;
        case 119:
            pv[119] = 4.0f - 8.0f * v;
            setParameter (121, 0.5f * v + 0.25f);
            break;
        case 120:
            pv[120] = 2.0f - 4.0f * v;
            setParameter (122, 0.3f * v + 0.35f);
            break;
        case 122:
        case 135: pv[s] = 2.0f - 4.0f * v; break;
        case 124: pv[124] = v * v; break;
        case 126: pv[126] = envelopeTime (mix (7, v)); break;
        case 127: pv[127] = envelopeTime (mix (8, v)); break;
        case 130: pv[130] = envelopeTime (mix (9, v)); break;
        case 134:
            pv[134] = 4.0f - 8.0f * v;
            pv[136] = 4.0f - 8.0f * (0.5f * v + 0.25f);
            break;
        case 137: pv[137] = v <= 0.01f ? 0.3f * pv[135] : 2.0f - 4.0f * v; break;
        case 139:
            level = 2.0f * v * v;
            pv[139] = level;
            muted = muteSetting;
            outputLevel = level * shared->expressionGain;
            ++modulationVersion;
            break;
        case 140:
            pv[140] = v;
            ++modulationVersion;
            break;
        case 142: pv[142] = 0.5f * v; break;
        case 144:
        {
            const int p = truncToInt (v * 2.9f);
            pn[144] = p == 2 ? 6 : p;
            break;
        }
        case 145: knobSource1 = truncToInt (v * 7.9f); break;
        case 146: knobSource2 = truncToInt (v * 7.9f); break;
        case 148:
        {
            const int n = truncToInt (v * 128.9f);
            pn[148] = n == 0 ? 128 : n;
            break;
        }
        case 150:
            pv[150] = timeCoefficient (envelopeTime (v));
            bendTimeShort = envelopeTime (0.3f * v) + 0.01f;
            shared->velocityMapShift = v - 0.375f;
            ++modulationVersion;
            break;
        case 153: pv[153] = 2.37f * v; break;
        case 154: pv[154] = envelopeTime (0.1f * v); break;
        case 155:
            glitchSpike = v > 0.5f;
            glitchSpikeOff = v <= 0.5f;
            break;
        default: break; // stored only
    }
}

//==============================================================================
void KalixElement::applyModulationSlotField (int s, float v)
{
    const int q = (s - 172) / 5;
    auto& slot = modulationSlots[q];
    switch ((s - 172) % 5)
    {
        case 0:
            slot.source = truncToInt (v * 71.9f);
            shared->legatoArm = 1.0f;
            break;
        case 1:
            slot.modifier = truncToInt (v * 71.9f);
            shared->legatoArm = 1.0f;
            break;
        case 2: slot.parameter = 2.0f * v - 1.0f; break;
        case 3:
            slot.destination = truncToInt (v * 15.9f);
            shared->legatoArm = 1.0f;
            break;
        default: slot.depth = std::fabs (v - 0.5f) * 4.0f * (v - 0.5f); break;
    }
    setupModulationSlot (q);
}

void KalixElement::setupModulationSlot (int q)
{
    if (q < 0 || q >= numModulationSlots)
        return;

    activeModulationSlots = 0;
    for (int i = 0; i < numModulationSlots; ++i)
        if (modulationSlots[i].source + modulationSlots[i].modifier != 0)
            activeModulationSlots = i + 1;

    auto& slot = modulationSlots[q];
    const float p = slot.parameter;
    const float l = 0.5f * p + 0.5f;
    const float h = (shared->secondsPerTwoBeats - 1.0f) * pv[123] + 1.0f;
    const float k = tickSeconds;
    auto r = [k] (float t) { return t < 0.001f ? 1.0f : k / t; };
    const int modifier = slot.modifier;

    if (modifier < 29)
    {
        slot.a = slot.depth * (p > 0.0f ? 1.0f - p : 1.0f);
        slot.b = slot.depth * p;
        slot.c = 0.0f;
        slot.operation = 0;
        if (slot.destination == 5)
        {
            slot.operation = 99;
            if (modifier == 0 && slot.source >= 6 && slot.source <= 19 && slot.source != 8)
                slot.operation = 100;
            if (slot.source == 10)
                slot.operation = 101;
        }
        if (modifier == 0)
        {
            slot.a = slot.depth;
            slot.b = 0.0f;
        }
    }
    else
    {
        slot.b = slot.depth;
        slot.a = p;
        slot.c = 0.0f;
        slot.operation = modifier > 57 ? 0 : modifier - 28;
        const float c = envelopeTime (std::fabs (p));
        switch (modifier)
        {
            case 29:
            case 30:
            case 31: slot.a = 10.0f * p * p * p; break; // Add, Multiply, Drive
            case 32:
                if (p < 0.0f)
                    slot.operation = 97;
                break; // Clip +
            case 33:
                if (p > 0.0f)
                    slot.operation = 98;
                break; // Clip -
            case 36:
                if (p < 0.0f)
                    slot.a = 0.5847f * p;
                break;                                          // Curve
            case 37: slot.a = 25.132742f * p; break;            // Sine
            case 38: slot.a = 10.0f * std::fabs (p) * p; break; // Exp
            case 41:
            case 42: // Quant 1, Quant 2
            {
                const int n = 1 + truncToInt (30.9f * l * l);
                slot.operation = (n % 2 == 0) ? 13 : 14;
                slot.a = (float) n / 2.0f + ((n == 1 || modifier == 42) ? -0.001f : 0.499f);
                slot.c = 2.0f / (float) n;
                break;
            }
            case 43: // S+H
                slot.a = r (envelopeTime (l) * h);
                if (slot.source == 0)
                    slot.source = 99;
                break;
            case 44: slot.a = timeCoefficient (envelopeTime (l)) * 0.1f; break; // Drift
            case 45:
            case 46: slot.a = std::pow (10.0f, p) * 6.2831853f * k; break;
            case 47:
            case 48:
            case 51:
            case 52: // Lin Ramp, Delay Ramp, Tri Env, Gate Env
                if (p < 0.0f)
                    slot.operation += 100;
                slot.a = r (c * h);
                if (modifier == 48 || modifier == 51)
                    slot.a *= 0.5f;
                break;
            case 49: // Exp Ramp
                if (p < 0.0f)
                    slot.operation += 100;
                slot.a = timeCoefficient (c * h);
                break;
            case 50: // Log Ramp
                if (p < 0.0f)
                    slot.operation += 100;
                slot.a = std::exp (k * 6.9077554f / c);
                slot.c = 0.001f;
                break;
            case 53: slot.a = timeCoefficient (envelopeTime (l) * h); break; // Log Lag
            case 54: slot.a = r (envelopeTime (l) * h); break;               // Lin Lag
            case 55:
            case 56: slot.a = l > 0.99f ? 0.0f : r (envelopeTime (l)); break;
            default: break; // Rect +, Rect -, Log, Switch, X-Fade keep p
        }
    }

    const int dest = slot.destination;
    if (dest == 1 || dest == 7 || dest == 8 || (dest == 9 && type == wavetableType))
    {
        slot.b *= 0.6931471f;
        if (modifier < 29)
            slot.a *= 0.6931471f;
    }
    else if (dest == 3 && slot.source != 4 && slot.source != 5)
    {
        slot.b *= 13.862944f;
        if (modifier < 29)
            slot.a *= 13.862944f;
    }

    modulationStamp = (modulationStamp & ~0xFF) + 256 + q;
}

void KalixElement::applyVoiceClip (int s, float v)
{
    switch (s)
    {
        case 222: clipOn = v > 0.5f; break;
        case 223:
            clipDrive = v;
            ++modulationVersion;
            break;
        case 224: clipSymmetry = v; break;
        case 225: clipKnee = v; break;
        case 226: clipMode = truncToInt ((double) v * 3.9); break;
        case 227: eq1On = v > 0.5f; break;
        case 232: eq2On = v > 0.5f; break;
        case 228:
        case 233:
            eqFrequency[s == 233] = v;
            ++modulationVersion;
            break;
        case 229:
        case 234:
            eqGain[s == 234] = std::pow (10.0f, (96.0f * v - 48.0f) * 0.05f);
            ++modulationVersion;
            break;
        case 230:
        case 235:
            eqQ[s == 235] = 9.8f * v + 0.2f;
            ++modulationVersion;
            break;
        case 231:
        case 236:
            eqMasterGain[s == 236] = std::pow (10.0f, (48.0f * v - 24.0f) * 0.05f);
            ++modulationVersion;
            break;
        default: break;
    }
}

//==============================================================================
void KalixElement::applyPage (int s, float v, float raw)
{
    switch (type)
    {
        case effectType: applyEffectPage (s, v); return;

        case drawbarType:
            switch (s)
            {
                case 18: changeWaveSelection ((waveSelection & 0xFF) | ((truncToInt (128.9f * v) & 0xFF) << 8), 5); break;
                case 19: changeWaveSelection ((waveSelection & ~0xFF) | (truncToInt (128.9f * v) & 0xFF), 5); break;
                case 20: percTrigger = truncToInt (3.9f * v); break;
                case 21: percussion = v > 0.5f; break;
                case 22: percLevel = v > 0.5f ? 12000.0f : 4000.0f; break;
                case 23: percDecay = std::exp (-std::exp (v > 0.5f ? 6.16f : 5.16f) * inverseRate); break;
                case 24: percHarmonic = v > 0.5f ? 1.0f : 0.0f; break;
                case 25:
                case 26:
                case 27:
                case 28:
                case 29:
                case 30:
                case 31:
                case 32:
                case 33:
                {
                    int n = truncToInt (8.9f * v);
                    n = n < 0 ? 0 : (n > 8 ? 8 : n);
                    drawbarLevels[drawbarPosition[s - 25]] = n > 0 ? 32 * n * n + 200 : 0;
                    ++modulationVersion;
                    break;
                }
                case 34: keyClick = 6.0f * v * v; break;
                case 35: clickLength = truncToInt ((0.00013f * v + 0.00003f) * sampleRate); break;
                case 36: offClick = v; break;
                default: break;
            }
            return;

        case sampleType:
            switch (s)
            {
                case 17: sampleMode = truncToInt (15.9f * v); break;
                case 18:
                {
                    const int n = truncToInt (128.9f * v);
                    drumZone = n < 10;
                    changeSampleSelection ((sampleSelection & ~0xFF00) | ((n & 0xFF) << 8));
                    break;
                }
                case 19:
                {
                    int index = truncToInt (128.9f * v);
                    if (sampleMode >= 1 && sampleMode <= 8)
                    {
                        const int r = truncToInt (shared->rangeValue);
                        const int q = r / 6;
                        const int e = r - 6 * q;
                        int abcd[4] = { 0, 1, 2, 3 };
                        if (q == 0)
                        {
                            abcd[0] = 8;
                            abcd[1] = 10;
                            abcd[2] = 12;
                            abcd[3] = 14;
                        }
                        else if (q == 1)
                        {
                            abcd[0] = 7;
                            abcd[1] = 9;
                            abcd[2] = 11;
                            abcd[3] = 13;
                        }
                        const int a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
                        switch (sampleMode)
                        {
                            case 1: index = e < 3 ? a : 128; break;
                            case 2: index = e == 1 ? c : 128; break;
                            case 3: index = e <= 2 ? index : 128; break;
                            case 4: index = e == 2 ? c : 128; break;
                            case 5: index = e > 2 ? b : 128; break;
                            case 6: index = e == 4 ? d : 128; break;
                            case 7: index = e >= 3 ? index : 128; break;
                            default: index = e == 5 ? d : 128; break;
                        }
                    }
                    if (! selectionLocked)
                        changeSampleSelection ((sampleSelection & ~0xFF) | (index & 0xFF));
                    shared->legatoArm = 1.0f;
                    break;
                }
                case 20: forceMono = v > 0.5f; break;
                case 21: waveToFormant = v > 0.5f; break;
                case 22: formantOffset = truncToInt (24.0f * mix (0, v) + 0.5f) - 12; break;
                case 23: sampleVelocity = 0.381f * v - 0.1905f; break;
                case 24: sampleRandom = 12.0f * v; break;
                case 25: legMaxUp = (float) (1 + truncToInt (35.1f * v)); break;
                case 26: legMaxDown = (float) (1 + truncToInt (35.1f * v)); break;
                case 28: legToStart = v; break;
                case 29: legToAttack = 0.25f * v * v; break;
                case 30: legToFilterAttack = 0.25f * v * v; break;
                case 33: velOffset = truncToInt (256.0f * v + 0.5f) - 64; break;
                case 34: velScale = 4.0f * v - 1.0f; break;
                case 35: velRandom = 64.0f * v; break;
                case 36: stereoWidth = raw; break;
                default: break;
            }
            return;

        case wavetableType:
        case analogType: break;

        case fmType:
        {
            const int op = s >= 25 && s != 35 && s != 33 && s != 34 ? 1 : 0;
            switch (s)
            {
                case 17:
                case 25: fmRatio[op] = kalix::halfStepValue (v); break;
                case 18:
                case 26: fmFine[op] = 0.5f * v * v; break;
                case 19: fmThruMix = 3.0f * v; break;
                case 20:
                case 28: fmDepth[op] = 3.0f * v * v; break;
                case 21:
                case 29: fmVelSens[op] = v; break;
                case 22:
                case 30: fmLoScale[op] = 3.0f - 4.0f * v; break;
                case 23:
                case 31: fmBreakpoint[op] = 127.9f * v; break;
                case 24:
                case 32: fmHiScale[op] = (2.0f - v) * 4.0f * v - 2.0f; break;
                case 27: fmKeytrack = 1.0f - v; break;
                case 33: fmEnvRate = timeCoefficient (envelopeTime (v)); break;
                case 34: fmEnvLevel = 2.0f * v; break;
                case 35: fmCarrier = v > 0.05f ? 100.0f * v * v * v * v : -1.0f; break;
                default: break;
            }
            return;
        }

        default: return; // the model type and types 7-15 store only
    }

    // Wavetable and analog pages; the slots both pages share feed the same values.
    if (type == wavetableType)
    {
        switch (s)
        {
            case 18: changeWaveSelection ((waveSelection & 0xFF) | ((truncToInt (128.9f * v) & 0xFF) << 8), 3); return;
            case 19:
                if (! selectionLocked)
                    changeWaveSelection ((waveSelection & ~0xFF) | (truncToInt (128.9f * v) & 0xFF), 3);
                shared->legatoArm = 1.0f;
                return;
            case 20:
            {
                const int shift = truncToInt (7.5f * v);
                waveMask = 1 << (shift < 0 ? 0 : (shift > 7 ? 7 : shift));
                return;
            }
            case 21:
                waveSync = v > 0.5f;
                ++modulationVersion;
                return;
            case 30:
            {
                static const int counts[6] = { 1, 2, 3, 5, 7, 9 };
                const int i = truncToInt (5.9f * v);
                oscCount = counts[i < 0 ? 0 : (i > 5 ? 5 : i)];
                return;
            }
            case 31:
                spread = v;
                ++modulationVersion;
                return;
            case 32:
                detune = v;
                ++modulationVersion;
                return;
            case 33:
                focus = v;
                ++modulationVersion;
                return;
            case 34: voicing = truncToInt (6.9f * v); return;
            case 35: randomPhase = v; return;
            default: break;
        }
    }
    else
    {
        switch (s)
        {
            case 17: analogFilter = v > 0.5f; return;
            case 18: osc1Phase = v > 0.5f ? -1.0f : 1.0f; return;
            case 19: osc1Wave = truncToInt (7.9f * v); return;
            case 20: highpass = 1.0f - std::exp (std::log (inverseRate) + 3.0f + 7.0f * v); return;
            case 21:
                osc1Mix = (v * v + 1.0e-8f) * osc1Phase;
                ++modulationVersion;
                return;
            case 24: minPulseWidth = 0.1f * v + 0.001f; return;
            case 25:
                osc2Semitones = truncToInt (std::floor (48.0f * v + 0.5f)) - 24;
                updateOsc2Ratio();
                ++modulationVersion;
                return;
            case 26:
                osc2Fine = std::fabs (v - 0.5f) * (2.0f * v - 1.0f);
                updateOsc2Ratio();
                ++modulationVersion;
                return;
            case 27: osc2Wave = truncToInt (7.9f * v); return;
            case 30:
                subOsc = 0.7079458f * v * v + 1.0e-8f;
                ++modulationVersion;
                return;
            case 31:
                noise = v * v;
                ++modulationVersion;
                return;
            case 32:
                osc3FilterMod = 0.68f * v * v;
                ++modulationVersion;
                return;
            case 33:
                osc2Mix = v + 1.0e-8f;
                ++modulationVersion;
                return;
            case 34:
                if (! selectionLocked)
                    changeWaveSelection (truncToInt (128.9f * v) & 0xFF, 3);
                shared->legatoArm = 1.0f;
                return;
            default: break;
        }
    }

    switch (s) // shared by both pages: wavetable 22, 23, 28, 29, 36 = analog 438, 439, 444, 445, 452
    {
        case 22:
            waveSemitones = truncToInt (std::floor (48.0f * v + 0.5f)) - 24;
            updateWaveRatio();
            ++modulationVersion;
            break;
        case 23:
            waveFine = std::fabs (v - 0.5f) * (2.0f * v - 1.0f);
            updateWaveRatio();
            ++modulationVersion;
            break;
        case 24:
            if (type == wavetableType)
            {
                waveAliasing = (int16_t) truncToInt (16383.0f * v * v);
                ++modulationVersion;
            }
            break;
        case 28: osc3Wave = truncToInt (7.9f * v); break;
        case 29:
            osc3Mix = v + 1.0e-8f;
            ++modulationVersion;
            break;
        case 36:
            if (type == analogType)
            {
                waveAliasing = (int16_t) truncToInt (16383.0f * v * v);
                ++modulationVersion;
            }
            break;
        default: break;
    }
}

void KalixElement::changeWaveSelection (int newSelection, int itemType)
{
    if (newSelection != waveSelection || itemType != waveItemType)
    {
        // A type change keeps the selection number (drawbar sets are not released by it), so the
        // same number can name an item of another type: the voices would read a drawbar set as
        // a wavetable. Such a selection is reloaded, and the old item dropped with its own type.
        int oldSelection = waveSelection;
        if (itemType != waveItemType)
        {
            selectContentItem (waveItemType, 128, oldSelection);
            oldSelection = 128;
        }
        waveItem = selectContentItem (itemType, newSelection, oldSelection);
        waveSelection = newSelection;
        waveItemType = itemType;
    }
}

void KalixElement::changeSampleSelection (int newSelection)
{
    if (newSelection != sampleSelection)
    {
        sampleItem = selectContentItem (2, newSelection, sampleSelection);
        sampleSelection = newSelection;
    }
}

void KalixElement::applyEffectPage (int s, float v)
{
    switch (s)
    {
        case 19: replaceEffect (v); break;
        case 20:
        {
            outputMode = truncToInt (v * 15.9f);
            const int bus = truncToInt (v * 32.9f);
            outputBus = bus < busLimit ? bus : busLimit;
            break;
        }
        case 21:
        case 22:
        case 23:
        case 24: sendGain[s - 21] = 4.0f * v * v; break;
        default:
            if (s >= 25 && s <= 36)
                if (KFX* fx = effect.load())
                    fx->setParameter (s - 25, v);
            break;
    }
}

void KalixElement::replaceEffect (float v)
{
    const int n = truncToInt (v * 128.9f);
    if (n == effectIndex)
        return;

    KFX* old = effect.exchange (nullptr);
    effectIndex = n;

    // Without a factory (an engine the instrument has not equipped) slots stay empty.
    KFX* e = n >= 0 && effectFactory != nullptr ? effectFactory ((unsigned) n, nullptr, model) : nullptr;
    if (e != nullptr)
    {
        e->setTempo (shared->bpm, shared->beatsPerSample);
        if (! (shared->pitchSourceSwitch >= 0.5f))
            e->setModulationSource (&shared->highestKeyPitch);
        e->setRotorPositionOutput (&shared->rotorPosition);
        e->setSampleRate (sampleRate);
        for (int i = 0; i < 12; ++i)
            e->setParameter (i, params[25 + i]);
    }
    effect.store (e, std::memory_order_release);

    if (old != nullptr)
    {
        if (content != nullptr)
            content->disposeLater (nullptr, old);
        else
            delete old; // no archive to defer through: nothing else can be using it
    }
}

//==============================================================================
void KalixElement::setSampleRate (float fs)
{
    if (! (fs > 0.0f) || ! std::isfinite (fs))
        return;
    sampleRate = fs;
    inverseRate = 1.0f / fs;
    tickSeconds = 32.0f / fs;
    ticksPerSecond = fs * 0.03125f;
    basePitch = std::log (261.62558f / fs);

    for (int i = 0; i < numParameters; ++i)
        setParameter (i, params[i]);

    if (KFX* fx = effect.load())
    {
        fx->setTempo (shared->bpm, shared->beatsPerSample);
        fx->setSampleRate (fs);
    }
    rate100 = 100.0f / fs;
}

void KalixElement::setMaxVoices (float x) noexcept { maxVoices = 1 + truncToInt (47.9f * x); }

void KalixElement::setMonoModeOverride (int mode)
{
    monoModeOverride = mode;
    reapply (57);
}

//==============================================================================
ContentDataHandle KalixElement::selectContentItem (int itemType, int newSelection, int oldSelection)
{
    const bool oldValid = ((oldSelection >> 8) & 0xFF) < 128 && (oldSelection & 0xFF) < 128;
    if (oldValid && content != nullptr)
        content->setLoadPending (true);

    ContentDataHandle result = nullptr;
    if ((newSelection & 0x8080) == 0 && content != nullptr)
        result = content->loadItem (itemType, (newSelection >> 8) & 0xFF, newSelection & 0xFF, (newSelection >> 16) != 0);

    if (oldValid && engine != nullptr)
        static_cast<KZH*> (engine)->requestContentUnload (oldSelection + (itemType << 24));
    return result;
}

bool KalixElement::prepareWaveItem() noexcept
{
    currentItemData = waveItem != nullptr ? waveItem->load() : nullptr;
    return ! (type == drawbarType && currentItemData == nullptr);
}

int KalixElement::remapVelocity (int velocity)
{
    int b = 0;
    if (content != nullptr)
    {
        char itemName[64] {};
        content->getItemName (2, (sampleSelection >> 8) & 0xFF, sampleSelection & 0xFF, itemName, (int) sizeof (itemName));
        if (std::strlen (itemName) >= 7 && itemName[6] == '2')
            b = 4;
    }
    int d = 256 + truncToInt (shared->velocityMapShift * 1024.0f);
    d = d < 0 ? 0 : (d > 768 ? 768 : d);
    const int r = b + (d >> 8);
    const int f = d & 255;

    int t[4];
    for (int j = 0; j < 4; ++j)
    {
        const int lo = velocityRemapRows[r][j];
        const int hi = velocityRemapRows[r < 7 ? r + 1 : 7][j];
        t[j] = lo + (((hi - lo) * f) >> 8);
    }

    if (velocity < t[0])
        return 1;
    int c = 1;
    for (int j = 1; j < 4 && velocity >= t[j]; ++j)
        ++c;
    return velocityRemapRows[b == 0 ? 1 : 5][c - 1];
}

bool KalixElement::findSampleZone (int key, int velocity)
{
    const int k = key < 0 ? 0 : (key > 127 ? 127 : key);
    if (keyWeights[k] == 0)
        return false;

    namespace fmt = ContentBankFormat;
    int g = pn[138] ? velocity - 64 : 8;
    currentZone = sampleItem != nullptr ? static_cast<const uint8_t*> (sampleItem->load()) : nullptr;
    if (currentZone != nullptr)
    {
        const uint32_t flags = fmt::readU32 (currentZone + fmt::Zone::rootWord);
        drumZone = (flags & fmt::Zone::drumFlag) != 0;
        if (flags & fmt::Zone::velocityFromControllerFlag)
            g = truncToInt (shared->pseudoController130) * 8 - 60;
    }

    int semis = formantOffset;
    if (waveToFormant)
    {
        semis = semis - 12 + truncToInt (params[98] * 24.0f + 0.5f);
        semis = semis < -12 ? -12 : (semis > 12 ? 12 : semis);
    }

    const float x = (float) g * sampleVelocity + kalix::randomBipolar() * sampleRandom;
    const int n = truncToInt (x) + semis;
    int zoneKey;
    if (drumZone)
        zoneKey = n + (semis == 12 ? key - 12 : 48);
    else
        zoneKey = truncToInt ((float) octaveSemitones + 60.5f + (float) semitones + (float) (key - 60) * pv[73]) - n;
    zoneKey = zoneKey < 0 ? 0 : (zoneKey > 127 ? 127 : zoneKey);

    if ((sampleMode == 3 || sampleMode == 7) && shared->velocityMapShift < 0.285f)
        return false;

    int zoneVelocity;
    if (sampleMode == 1 || sampleMode == 5)
        zoneVelocity = remapVelocity (velocity);
    else
    {
        zoneVelocity = truncToInt ((float) g * velScale + kalix::randomBipolar() * velRandom) + velOffset;
        zoneVelocity = zoneVelocity < 1 ? 1 : (zoneVelocity > 127 ? 127 : zoneVelocity);
    }

    if (content == nullptr || currentZone == nullptr)
        return false;
    const int bank = (sampleSelection >> 8) & 0xFF;
    currentZone = content->findZone (bank, sampleSelection & 0xFF, zoneKey, zoneVelocity, currentZone);
    if (currentZone == nullptr)
        return false;
    currentItemData = content->getItemData (2, bank, fmt::readI32 (currentZone + fmt::Zone::sampleIndex));
    return currentItemData != nullptr;
}

int KalixElement::acceptsNote (int key, int velocity, int flags, bool ignoreVelocityWeight)
{
    if (muted || type == effectType)
        return 0;
    const int w = keyWeights[key < 0 ? 0 : (key > 127 ? 127 : key)];
    if (w == 0)
        return 0;

    ++noteCounter;
    noteFlag = 0;

    bool pass = true;
    switch (pn[55])
    {
        case 1: pass = (flags & 2) != 0; break;
        case 2: pass = (flags & 2) == 0; break;
        case 3: pass = (flags & 4) == 0; break;
        case 4: pass = (flags & 4) != 0; break;
        case 5: pass = (flags & 1) != 0; break;
        case 6: pass = (flags & 1) == 0; break;
        case 7: pass = (noteCounter & 1) != 0; break;
        case 8: pass = (noteCounter & 1) == 0; break;
        default: break;
    }
    if (! pass)
        return 0;

    currentZone = nullptr;
    switch (type)
    {
        case drawbarType:
        case wavetableType:
        case analogType:
            if (! prepareWaveItem())
                return 0;
            break;
        case sampleType:
            if (! findSampleZone (key, velocity))
                return 0;
            break;
        default: break;
    }

    const int v = velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity);
    return w * (ignoreVelocityWeight ? 10000 : velocityWeights[v]);
}
