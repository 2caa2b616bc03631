/*
 * Turns one element's stored parameter values into the units its voices read, and decides whether
 * the element answers a note. setParameter folds the index, keeps the raw value, adds knob
 * modulation and hands the result to the handler of that slot range; page slots are read according
 * to the element's current type. Because the raw values stay in params, the derived state can be
 * rebuilt by replaying them, as the constructor, a type change and setSampleRate do. Content items
 * and effects are swapped along the way through helpers that also give up the old one. acceptsNote
 * then uses the prepared tables and items, and leaves the chosen zone and item data in members for
 * the note being started.
 */
#include "engine/KalixElement.h"

#include "effects/KFX.h"
#include "engine/ElementParameters.h"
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

namespace ep = ElementParameter;
namespace fmt = ContentBankFormat;
namespace mm = ModulationModifier;
namespace mk = ModOperatorKind;

namespace
{
// Semitones times this give a natural-log pitch step, so pitch offsets can be summed and
// exponentiated once at the end.
constexpr float lnTwelfth = kalix::lnTwelfth;
constexpr float lnTwoX10 = 6.931472f; // 10 × ln 2: the cutoff's octave span

// The sign of the result carries the fade direction and the magnitude its rate. Just outside the
// centre the magnitude is about 99.5 (exp 4.6 at 0.52 and 0.48), and it falls to about 0.0067 at
// either end.
float fadeCurve (float x) noexcept
{
    if (x >= 0.52f)
        return std::exp (15.0f - 20.0f * x);
    if (x <= 0.48f)
        return -std::exp (20.0f * x - 5.0f);
    // The dead zone around the centre returns exactly 0, a value neither exponential can produce,
    // so it is distinguishable from both directions.
    return 0.0f;
}

// Default stored values; every other parameter starts at 0.
struct DefaultValue
{
    // Both ends are included: { 13, 15, 0.5f } sets three parameters.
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
    // Both fields are bipolar, so 0.5 is their neutral position: the slot parameter becomes 2 ×
    // 0.5 - 1 = 0 and the depth 0. Left at the general default of 0, each slot would start at full
    // negative depth.
    for (int slot = 0; slot < numModulationSlots; ++slot)
    {
        params[ep::modSlotField (slot, ep::ModSlotParameter)] = 0.5f;
        params[ep::modSlotField (slot, ep::ModSlotDepth)] = 0.5f;
    }
    pv[ep::OutputLevel] = 1.0f;

    // The rate-dependent values have to be in place before the replay below, because the time,
    // cutoff and LFO handlers read them. One tick is 32 samples: at 44100 Hz that is about
    // 0.000726 s, or 1378.125 ticks per second.
    sampleRate = 44100.0f;
    inverseRate = 1.0f / sampleRate;
    tickSeconds = 32.0f / sampleRate;
    ticksPerSecond = sampleRate * 0.03125f;
    // Middle C in cycles per sample, as a natural logarithm (about -5.13 at 44100 Hz). The cutoff
    // is expressed relative to it.
    basePitch = std::log (261.62558f / sampleRate);

    // Replaying the defaults through the setter fills the derived fields by the same route as
    // later changes. effectFactory is still null here, so an effect selection met in this loop
    // creates nothing.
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

    // Full scale becomes number 128 (128.9 truncated), one past the last loadable item, so asking
    // for it gives up what is held without loading a replacement. Which of the two slots selects
    // an item depends on the current type.
    setParameter (ep::PageItemSelect, 1.0f);
    setParameter (ep::AnalogWavetable, 1.0f);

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

// Maps an outside index to a slot of params, or to -1 if it must be ignored. Negative indices and
// numParameters itself are refused, and indices below numParameters are used as they are.
int KalixElement::foldIndex (int index) noexcept
{
    if (index < 0 || index == numParameters)
        return -1;
    if (index < numParameters)
        return index;
    // Larger indices address one block of PageSlots per page. The remainder drops the page number,
    // so all pages share the same stored slots: the fourth index of any block lands on PageFirst +
    // 3. The index must not lie below the start of the first block, as the remainder would then be
    // negative.
    return ((index - ep::pageIndex (0, ep::PageFirst)) % ep::PageSlots) + ep::PageFirst;
}

// Returns the raw value, without knob modulation. The slot is not folded here, so page indices
// beyond numParameters give 0, as do negative ones.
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

    // The value is stored before modulation is added. Replays start from params, so storing the
    // modulated value would add the knob offset again on each pass.
    params[s] = raw;

    // Handlers work on the modulated value; raw is passed along for the few settings that must not
    // follow the knobs, such as the glide switch and the stereo width.
    const float v = applyKnobModulations (s, raw);

    // The ranges are tested from the top down, so each test relies on the ones before it.
    // applyCommon receives what is left on both sides of the page slots.
    if (s >= ep::VoiceClipOn)
        applyVoiceClip (s, v);
    else if (s >= ep::ModSlotFirst)
        applyModulationSlotField (s, v);
    else if (s >= ep::PageFirst && s <= ep::PageLast)
        applyPage (s, v, raw);
    else
        applyCommon (s, v, raw);
}

// Serves two kinds of modulation. A negative selector is a negated bit mask of this element's own
// knob routings: -5 means bits 1 and 4, the first destination of knob 1 and the first of knob 2. A
// selector from 0 to 14 picks an entry of the shared knob mix instead.
float KalixElement::applyKnobModulation (int selector, float x) const noexcept
{
    if (selector < 0)
    {
        const int m = -selector;
        // Depths are bipolar with 0.5 as zero: a depth of 0.75 and a knob value of 0.5 add 0.25.
        // The bits are the ones applySetup sets in modulationBytes.
        if (m & 1)
            x += (2.0f * params[ep::Knob1Depth1] - 1.0f) * knob1Value;
        if (m & 2)
            x += (2.0f * params[ep::Knob1Depth2] - 1.0f) * knob1Value;
        if (m & 4)
            x += (2.0f * params[ep::Knob2Depth1] - 1.0f) * knob2Value;
        if (m & 8)
            x += (2.0f * params[ep::Knob2Depth2] - 1.0f) * knob2Value;
        // Clamping waits until all routings are summed, so two opposing knobs can cancel out even
        // if one alone would pass the limit.
        return clampUnit (x);
    }
    // Without a mix to apply the value is returned as it came, not even clamped.
    if (receiveKnobMix == 0 || selector >= 15 || shared == nullptr)
        return x;
    const float a = shared->knobAmounts[selector];
    const float o = shared->knobOffsets[selector];
    // The offset shifts the value, then the amount pulls it towards an end of the range with
    // weight a². With x = 0.4 and no offset, a = 0.5 gives 0.75 × 0.4 + 0.25 = 0.55, while a =
    // -0.5 gives 0.3. At 1 or -1 the stored value no longer matters.
    return (1.0f - a * a) * clampUnit (x + o) + (a > 0.0f ? a * a : 0.0f);
}

// The coefficient is per tick, not per sample, so it is only valid for the current sample rate.
float KalixElement::timeCoefficient (float t) const noexcept { return kalix::timeToCoefficient (t, tickSeconds); }

// Converts a knob position to a stage length in ticks, plus one. A time of 0.01 s at 44100 Hz
// gives 13.78 + 1 = 14.78.
float KalixElement::ticks (float x) const noexcept { return envelopeTime (x) * ticksPerSecond + 1.0f; }

// Mode 1 makes the knob subtract (-1 to 0), mode 2 makes it bipolar (-0.5 to 0.5, or -1 to 1 for
// model 16), mode 3 makes it a switch, and other modes pass it unchanged.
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

// Sends the raw stored values of the knob's two destinations through setParameter again, which
// adds the modulation afresh. If the element has an owner, the owner's parameters are rewritten,
// although the destination numbers still come from this element.
void KalixElement::reapplyKnobDestinations (int knob)
{
    KalixElement& target = owner != nullptr ? *owner : *this;
    // Destinations 0 and 1 belong to the first knob, 2 and 3 to the second.
    const int first = knob == 0 ? 0 : 2;
    for (int d = first; d < first + 2; ++d)
    {
        const int n = knobDestinations[d];
        target.setParameter (n, target.params[n]);
    }
}

// Kept as a logarithm, to be added to other log pitches. The two ratios below are exponentiated
// instead, because they act as frequency multipliers.
void KalixElement::updatePitchOffset() noexcept { pitchOffset = ((float) (octaveSemitones + semitones) + fineSemitones) * lnTwelfth; }

void KalixElement::updateWaveRatio() noexcept { waveRatio = std::exp (((float) waveSemitones + waveFine) * lnTwelfth); }

void KalixElement::updateOsc2Ratio() noexcept { osc2Ratio = std::exp (((float) osc2Semitones + osc2Fine) * lnTwelfth); }

//==============================================================================
void KalixElement::applyCommon (int s, float v, float raw)
{
    // Each test only excludes the slots above its limit, so the limits must stay in ascending
    // order. Page slots were taken out by setParameter; whatever passes the first test therefore
    // lies beyond PageLast.
    if (s < ep::PageFirst)
        applySetup (s, v);
    else if (s < ep::Octave)
        applyVoiceSetting (s, v);
    else if (s < ep::Lfo3Wave)
        applyPitch (s, v, raw);
    else if (s < ep::Wave)
        applyModulators (s, v);
    else if (s < ep::TempoToEnvRates)
        applyFilter (s, v);
    else
        applyAmplifier (s, v);
}

// Mute, type, receive switches and the two knobs with their destinations.
void KalixElement::applySetup (int s, float v)
{
    switch (s)
    {
        case ep::Mute:
        {
            // elementWalkVersion is only raised on a real change, so repeating the same value does
            // not signal one to its readers.
            const int m = v > 0.5f;
            if (m != muted)
                ++shared->elementWalkVersion;
            // muteSetting keeps the parameter's own state. A write to OutputLevel copies it back
            // into muted, which undoes any mute state that differs from the setting.
            muted = muteSetting = m;
            break;
        }

        case ep::ElementType:
        {
            // A factor just below 16 splits the range into codes 0 to 15 and keeps 1.0 from
            // producing 16; 0.5 gives 7.95 and so code 7. The other coded settings here use the
            // same scheme with their own counts.
            const int t = truncToInt (v * 15.9f);
            // These belong to the sample page, and no other page would overwrite them. On a change
            // to the sample type the page replay below fills them in again.
            sampleMode = 0;
            legToAttack = legToFilterAttack = 0.0f;
            if (t != type)
            {
                // This has to happen while type still holds the old value, because the slot is
                // interpreted by type: afterwards the release would go to the wrong page handler.
                // It also leaves the stored slot at 1, so the new type does not inherit the old
                // item number.
                if (type == effectType || type == sampleType || type == wavetableType)
                    setParameter (ep::PageItemSelect, 1.0f);
                type = t;
                ++shared->elementWalkVersion;
                // The stored page slots now mean something else, so the whole page is run through
                // the new type's handler.
                for (int slot = ep::PageFirst; slot <= ep::PageLast; ++slot)
                    reapply (slot);
            }
            break;
        }

        case ep::ReceiveKnobMix:
        {
            const int r = v > 0.5f;
            if (r != receiveKnobMix)
            {
                // Set before the replay, because both the knob mix and the mono mode handler read
                // this flag.
                receiveKnobMix = r;
                for (int n : { ep::Wave, ep::Cutoff, ep::Resonance, ep::AmpAttack, ep::AmpDecay, ep::AmpRelease, ep::FilterEnvDepth,
                               ep::FilterAttack, ep::FilterDecay, ep::MonoMode })
                    reapply (n);
                reapply (ep::EcoMode);
            }
            break;
        }

        case ep::EcoMode:
        {
            // The shared value can overrule the element: its lowest third forces variant 1 and its
            // highest third variant 0. Only in between does the parameter decide, with values up
            // to 0.5 choosing 1.
            const int u = truncToInt (shared->reservedValue * 2.9f);
            const int e = u == 0 ? 1 : (u == 2 ? 0 : (v <= 0.5f ? 1 : 0));
            if (e != ecoVariant)
            {
                ecoVariant = e;
                // A sample selection packs the item in bits 0 to 7, the bank in bits 8 to 15 and
                // the eco variant in bit 16. Bank 3, item 5 is 0x0305, or 0x10305 with variant 1.
                // Changing the variant therefore counts as selecting another item.
                const int newSelection = (sampleSelection & 0xFFFF) + (e << 16);
                if (newSelection != sampleSelection)
                {
                    sampleItem = selectContentItem (fmt::sampleItem, newSelection, sampleSelection);
                    sampleSelection = newSelection;
                }
            }
            break;
        }

        // Only the mode is stored; the knob value is recomputed with it at the next write of the
        // knob itself.
        case ep::Knob1Mode:
        case ep::Knob2Mode: knobModes[s - ep::Knob1Mode] = truncToInt (v * 3.9f); break;

        case ep::Knob1Destination1:
        case ep::Knob1Destination2:
        case ep::Knob2Destination1:
        case ep::Knob2Destination2:
        {
            // The four destination parameters lie two apart, so halving the distance numbers them
            // 0 to 3, and halving again gives the knob they belong to.
            const int d = (s - ep::Knob1Destination1) / 2;
            const int knobParameter = ep::Knob1 + d / 2;
            // The routing bit is cleared first and the knob reapplied while knobDestinations still
            // names the old target. That rewrites the old target without this routing's share;
            // otherwise it would stay at its last modulated value. The second reapply then brings
            // the new target under the knob.
            modulationBytes[knobDestinations[d]] &= (uint8_t) ~(1u << d);
            reapply (knobParameter);
            // Yields one of 236 destinations; 0.5 gives 117. The clamp keeps the result usable as
            // an index into modulationBytes and params.
            const int t = truncToInt (v * 235.9f);
            knobDestinations[d] = ep::KnobDestinationFirst + (t < 0 ? 0 : (t > 235 ? 235 : t));
            modulationBytes[knobDestinations[d]] |= (uint8_t) (1u << d);
            reapply (knobParameter);
            break;
        }

        // setParameter has already stored the new depth, so resending the destinations is enough
        // for it to take effect.
        case ep::Knob1Depth1:
        case ep::Knob1Depth2: reapplyKnobDestinations (0); break;
        case ep::Knob2Depth1:
        case ep::Knob2Depth2: reapplyKnobDestinations (1); break;

        case ep::Knob1:
            knob1Value = knobValueFor (knobModes[0], v);
            reapplyKnobDestinations (0);
            break;
        case ep::Knob2:
            knob2Value = knobValueFor (knobModes[1], v);
            reapplyKnobDestinations (1);
            break;

        default: break; // stored only
    }
}

// Key and velocity ranges, conditions, voice allocation, note delay and start point.
void KalixElement::applyVoiceSetting (int s, float v)
{
    switch (s)
    {
        case ep::KeyRangeLow:
        case ep::KeyRangeHigh:
        case ep::KeyRangeFade:
            // The low, high and fade parameters must stay adjacent, in the order of the range
            // array. The table is rebuilt on each change, so acceptsNote needs only a lookup per
            // note; a weight of 0 rejects the key.
            keyRange[s - ep::KeyRangeLow] = v;
            updateZoneGainTable (keyWeights, keyRange, keyWeightsShape);
            break;
        case ep::VelocityLow:
        case ep::VelocityHigh:
        case ep::VelocityFade:
            velocityRange[s - ep::VelocityLow] = v;
            updateZoneGainTable (velocityWeights, velocityRange, velocityWeightsShape);
            break;

        case ep::TriggerCondition:
        case ep::MuteCondition: pn[s] = truncToInt (v * 15.9f); break;
        case ep::MonoMode:
        {
            // An element that receives the knob mix ignores its own mode and follows the shared
            // switch, which allows only modes 4 and 0. The switch turns on from about 0.53, where
            // 1.9 times its value reaches 1.
            int m = truncToInt (v * 4.9f);
            if (receiveKnobMix)
                m = truncToInt (shared->monoModeSwitch * 1.9f) != 0 ? 4 : 0;
            pn[ep::MonoMode] = m;
            break;
        }
        case ep::EnvelopeMode: pn[ep::EnvelopeMode] = v > 0.5f; break;
        case ep::UnisonVoices:
        {
            const int n = truncToInt (v * 7.9f);
            pn[ep::UnisonVoices] = n;
            // The spacing is the reciprocal of the count, with 0 handled apart to avoid a division
            // by zero. A value of 0.5 gives 3 and a spacing of one third.
            unisonSpacing = n == 0 ? 0.0f : 1.0f / (float) n;
            break;
        }
        // The cube gives fine control at low settings: 0.5 detunes by an eighth of a semitone, 1.0
        // by a whole one.
        case ep::UnisonDetune: pv[ep::UnisonDetune] = lnTwelfth * v * v * v; break;
        case ep::UnisonPan: pv[ep::UnisonPan] = 2.0f * v; break;
        case ep::NoteDelay: pn[ep::NoteDelay] = truncToInt (v * 7.9f); break;
        case ep::DelayTime:
        case ep::RandomDelay:
        case ep::RandomStart: pv[s] = v; break;
        case ep::VelocityToDelay: pv[s] = 3.0f * v - 1.5f; break;
        case ep::StartPoint: pv[ep::StartPoint] = mix (10, v); break;
        case ep::VelocityToStart: pv[s] = 2.0f * v - 1.0f; break;
        default: break; // stored only
    }
}

// Pitch, glide, bends and legato.
void KalixElement::applyPitch (int s, float v, float raw)
{
    switch (s)
    {
        case ep::Octave:
            // Adding 0.5 before truncating rounds to the nearest of nine steps, from -4 to 4
            // octaves. For 0.75 that is 6.5, truncated to 6, hence 2 octaves or 24 semitones.
            octaveSemitones = (truncToInt (8.0f * v + 0.5f) - 4) * 12;
            updatePitchOffset();
            ++modulationVersion;
            break;
        case ep::Semitones:
            semitones = truncToInt (24.0f * v + 0.5f) - 12;
            updatePitchOffset();
            ++modulationVersion;
            break;
        case ep::Cents:
            // A square law that keeps its sign, for finer steps near the centre: 0.75 gives 0.25 ×
            // 0.5 = 0.125 semitone, and the ends give plus or minus 0.5.
            fineSemitones = std::fabs (v - 0.5f) * (2.0f * v - 1.0f);
            updatePitchOffset();
            ++modulationVersion;
            break;
        // Keytracking runs from -1 to 3, and the middle position, 0.5, is normal tracking of 1.
        case ep::PitchKeytrack: pv[s] = 4.0f * v - 1.0f; break;
        // The factor is ln 2, so full scale is one octave. The fourth power leaves a sixteenth of
        // an octave at 0.5.
        case ep::RandomPitch: pv[ep::RandomPitch] = 0.6931471f * v * v * v * v; break;
        case ep::ReceivePitchBend: pn[s] = v > 0.5f; break;
        case ep::Glide:
            pn[ep::Glide] = truncToInt (v * 2.9f);
            // The switch reads the unmodulated value, so a knob routed here can change the glide
            // mode but not this flag.
            glideSwitch = raw > 0.5f;
            break;
        case ep::GlideType:
            pn[ep::GlideType] = v > 0.5f;
            glideTypeSteps = truncToInt ((double) v * 127.9);
            break;
        case ep::GlideTime:
            glideTime = envelopeTime (mix (11, 0.5f * v)) + 0.01f;
            pv[ep::GlideTime] = timeCoefficient (envelopeTime (mix (11, v)));
            ++modulationVersion;
            break;
        case ep::VelocityToGlideTime:
            velToTimeSteps = truncToInt (v * 128.9f);
            // The slope runs from -5 × ln 2 to 5 × ln 2, with no velocity effect at 0.5.
            velToTime = (v - 0.5f) * 6.931472f;
            break;
        case ep::AttackBend:
            attackBend = 0.2f * v + 0.01f;
            // The constant is 12 × ln 2 and the squared distance from the centre is at most 0.25,
            // so the bend reaches 3 octaves either way; 0.75 gives 0.0625 × 12 = 0.75 octave, or 9
            // semitones. Model 14 gets no bend at all.
            attackBendDepth = model == 14 ? 0.0f : std::fabs (v - 0.5f) * (v - 0.5f) * 8.317766f;
            break;
        case ep::VelocityToBendDepth:
            velToDepthSteps = truncToInt (v * 127.9f);
            velToDepth = 2.0f * v - 1.0f;
            break;
        case ep::ReleaseBend:
            releaseBend = envelopeTime (0.5f * v) + 0.01f;
            releaseBendDepth = model == 14 ? 0.0f : std::fabs (v - 0.5f) * (v - 0.5f) * 8.317766f;
            break;
        case ep::LegatoRetrigger:
            pn[ep::LegatoRetrigger] = truncToInt (v * 4.9f);
            legatoRetrigByte = v > 0.5f;
            break;
        case ep::MonoReleaseRetrigger: pn[s] = truncToInt (v * 4.9f); break;
        default: break; // stored only
    }
}

// The third LFO and the modulation envelope.
void KalixElement::applyModulators (int s, float v)
{
    switch (s)
    {
        case ep::Lfo3Wave: pn[s] = truncToInt (v * 15.9f); break;
        case ep::Lfo3Sync: pn[s] = truncToInt (v * 4.9f); break;
        case ep::Lfo3Rate:
        {
            float x = v;
            // The shared knob mix reaches the rate only while the shared sync flag is set and the
            // element listens to the mix.
            if (shared->lfoSyncFlag > 0.5f && receiveKnobMix)
                x = mix (1, x);
            // The exponential covers 1/15 to 60 cycles per second, with 2 at the middle position.
            // Multiplying by the tick length turns it into an advance per tick.
            lfoFreeRate = std::exp (6.8024f * x - 2.70805f) * tickSeconds;
            lfoSyncRate = kalix::syncDivisionRate (x) * tickSeconds / 30.0f;
            ++modulationVersion;
            break;
        }
        case ep::Lfo3Phase: pv[s] = v; break;
        case ep::ModEnvLevel1:
        case ep::ModEnvLevel2:
        case ep::ModEnvLevel3:
        case ep::ModEnvSustain:
        case ep::ModEnvLevel5: pv[s] = 2.0f * v - 1.0f; break;
        case ep::ModEnvTime1:
        case ep::ModEnvTime2:
        case ep::ModEnvTime3:
        case ep::ModEnvRelease: pv[s] = ticks (v); break;
        default: break; // stored only
    }
}

// Wave position and the filter with its envelope.
void KalixElement::applyFilter (int s, float v)
{
    switch (s)
    {
        case ep::Wave:
            // Sample elements leave out the shared mix here because entry 0 of the mix acts on
            // their formant instead, in applySamplePage.
            pv[ep::Wave] = type == sampleType ? v : mix (0, v);
            ++modulationVersion;
            break;
        case ep::KeyToWave: pv[s] = 2.0f * v - 1.0f; break;
        case ep::VelocityToWave: pv[s] = 3.0f * v - 1.5f; break;
        case ep::RandomWave: pv[s] = v; break;
        case ep::Wave2:
            pv[ep::Wave2] = v;
            ++modulationVersion;
            break;
        case ep::FilterMode:
            pn[s] = truncToInt (v * 15.9f);
            shared->legatoArm = 1.0f;
            break;
        case ep::Resonance:
            pv[ep::Resonance] = mix (3, v);
            ++modulationVersion;
            break;
        case ep::VelocityToResonance: pv[ep::VelocityToResonance] = 2.0f * v - 1.0f; break;
        case ep::Cutoff:
            // Log frequency in cycles per sample, starting at middle C. A value of 0.5 is 5
            // octaves up, about 8372 Hz. The sample rate is contained in basePitch, so a rate
            // change requires this to be computed again.
            pv[ep::Cutoff] = mix (2, v) * lnTwoX10 + basePitch;
            ++modulationVersion;
            break;
        case ep::CutoffKeytrack:
            pv[s] = 4.0f * v - 1.0f;
            ++modulationVersion;
            break;
        case ep::VelocityToCutoff: pv[ep::VelocityToCutoff] = v - 0.5f; break;
        case ep::RandomCutoff: pv[ep::RandomCutoff] = 0.5f * v * v; break;
        case ep::FilterEnvDepth:
            // The mix works on the 0 to 1 position, so the conversion to plus or minus ten octaves
            // has to come after it.
            pv[ep::FilterEnvDepth] = (2.0f * mix (4, v) - 1.0f) * lnTwoX10;
            ++modulationVersion;
            break;
        case ep::FilterAttack: pv[ep::FilterAttack] = envelopeTime (mix (5, v)); break;
        case ep::FilterDecay:
        case ep::FilterRelease: pv[s] = envelopeTime (mix (6, v)); break;
        case ep::FilterSustain:
        {
            float x = mix (13, v);
            // The limits keep the sustain strictly between silence and full level, whatever the
            // mix returns.
            pv[s] = x < 1.0e-8f ? 1.0e-8f : (x > 0.99f ? 0.99f : x);
            break;
        }
        case ep::FilterFade: pv[s] = fadeCurve (v); break;
        // Runs from about 0.0009 at 0 to about 7.4 at 1, and passes 1 near 0.78.
        case ep::FilterDecayCurve: pv[s] = std::exp (9.0f * v - 7.0f); break;
        case ep::FilterVelocityToLevel: pv[s] = 4.0f * v - 2.0f; break;
        case ep::FilterVelocityToAttack:
        case ep::FilterVelocityToRelease: pv[s] = 4.0f - 8.0f * v; break;
        case ep::FilterVelocityToDecay:
            pv[ep::FilterVelocityToDecay] = 4.0f - 8.0f * v;
            // The release follows at half strength: at v = 1 the decay gets -4 and the release
            // position 0.75 gives -2. This overwrites the stored release parameter, so a separate
            // release setting has to be written after the decay one.
            setParameter (ep::FilterVelocityToRelease, 0.5f * v + 0.25f);
            break;
        case ep::FilterDecayKeytrack:
            pv[ep::FilterDecayKeytrack] = 2.0f - 4.0f * v;
            // The release position is chosen to give 0.3 times the decay's tracking: at v = 1 the
            // decay gets -2 and the release, from 0.65, gets -0.6. Here too the stored release
            // value is replaced.
            setParameter (ep::FilterReleaseKeytrack, 0.3f * v + 0.35f);
            break;
        case ep::FilterReleaseKeytrack: pv[s] = 2.0f - 4.0f * v; break;
        default: break; // stored only
    }
}

// The amplifier envelope, output, controllers, bend time and glitch.
void KalixElement::applyAmplifier (int s, float v)
{
    switch (s)
    {
        case ep::TempoToEnvRates:
        case ep::NoteOnClick: pv[s] = v; break;
        case ep::VoiceMuteFadeout: pv[ep::VoiceMuteFadeout] = v * v; break;
        case ep::AmpAttack: pv[ep::AmpAttack] = envelopeTime (mix (7, v)); break;
        case ep::AmpDecay: pv[ep::AmpDecay] = envelopeTime (mix (8, v)); break;
        case ep::AmpSustain:
        {
            float x = mix (13, v);
            // Same limits as the filter sustain.
            pv[s] = x < 1.0e-8f ? 1.0e-8f : (x > 0.99f ? 0.99f : x);
            break;
        }
        case ep::AmpFade: pv[s] = fadeCurve (v); break;
        case ep::AmpRelease: pv[ep::AmpRelease] = envelopeTime (mix (9, v)); break;
        case ep::AmpDecayCurve: pv[s] = std::exp (9.0f * v - 7.0f); break;
        case ep::AmpVelocityToLevel: pv[s] = 4.0f * v - 2.0f; break;
        case ep::AmpVelocityToAttack: pv[s] = 4.0f - 8.0f * v; break;
        case ep::AmpVelocityToDecay:
            pv[ep::AmpVelocityToDecay] = 4.0f - 8.0f * v;
            // Half the decay's sensitivity, as in the filter, but written straight to the derived
            // value, so no stored parameter changes.
            pv[ep::AmpVelocityToRelease] = 4.0f - 8.0f * (0.5f * v + 0.25f);
            break;
        case ep::AmpDecayKeytrack: pv[s] = 2.0f - 4.0f * v; break;
        // At the bottom of the range the release takes 30% of the decay's tracking as it stands at
        // this moment. The decay parameter must therefore be written before this one.
        case ep::AmpReleaseKeytrack: pv[ep::AmpReleaseKeytrack] = v <= 0.01f ? 0.3f * pv[ep::AmpDecayKeytrack] : 2.0f - 4.0f * v; break;
        case ep::ReceiveVelocity:
        case ep::ReceiveAftertouch:
        case ep::ReceiveModWheel: pn[s] = v > 0.5f; break;
        case ep::OutputLevel:
            // A square law with unity gain near 0.71: 0.5 gives 0.5 and full scale gives 2.
            level = 2.0f * v * v;
            pv[ep::OutputLevel] = level;
            if (muted != muteSetting)
                ++shared->elementWalkVersion;
            muted = muteSetting;
            // level stays free of the shared expression gain, and outputLevel includes its present
            // value.
            outputLevel = level * shared->expressionGain;
            ++modulationVersion;
            break;
        case ep::OutputPan:
            pv[ep::OutputPan] = v;
            ++modulationVersion;
            break;
        case ep::PanKeytrack:
        case ep::AlternatingPan: pv[s] = 2.0f * v - 1.0f; break;
        case ep::RandomPan: pv[ep::RandomPan] = 0.5f * v; break;
        case ep::Priority:
        {
            const int p = truncToInt (v * 2.9f);
            // Positions 0 and 1 are used directly; the top third stands for priority 6.
            pn[ep::Priority] = p == 2 ? 6 : p;
            break;
        }
        case ep::KnobSource1: knobSource1 = truncToInt (v * 7.9f); break;
        case ep::KnobSource2: knobSource2 = truncToInt (v * 7.9f); break;
        case ep::UndampedAbove:
        {
            const int n = truncToInt (v * 128.9f);
            // 0 would put the limit below the whole keyboard. It is taken as 128 instead, above
            // the highest key, which turns the function off.
            pn[ep::UndampedAbove] = n == 0 ? 128 : n;
            break;
        }
        case ep::BendTime:
            pv[ep::BendTime] = timeCoefficient (envelopeTime (v));
            bendTimeShort = envelopeTime (0.3f * v) + 0.01f;
            // The same control also moves the velocity map, which remapVelocity and findSampleZone
            // read. The shift is shared by the elements, so the last one written counts; 0.375
            // leaves the map unshifted.
            shared->velocityMapShift = v - 0.375f;
            ++modulationVersion;
            break;
        case ep::EnvelopeCurve: pv[ep::EnvelopeCurve] = 2.37f * v; break;
        case ep::GlitchLength: pv[ep::GlitchLength] = envelopeTime (0.1f * v); break;
        case ep::GlitchMode:
            glitchSpike = v > 0.5f;
            glitchSpikeOff = v <= 0.5f;
            break;
        default: break; // stored only
    }
}

//==============================================================================
void KalixElement::applyModulationSlotField (int s, float v)
{
    // Slot fields lie in blocks of ModSlotFields: the quotient names the slot and the remainder
    // the field.
    const int q = (s - ep::ModSlotFirst) / ep::ModSlotFields;
    auto& slot = modulationSlots[q];
    switch ((s - ep::ModSlotFirst) % ep::ModSlotFields)
    {
        case ep::ModSlotSource:
            slot.source = truncToInt (v * 71.9f);
            shared->legatoArm = 1.0f;
            break;
        case ep::ModSlotModifier:
            slot.modifier = truncToInt (v * 71.9f);
            shared->legatoArm = 1.0f;
            break;
        case ep::ModSlotParameter: slot.parameter = 2.0f * v - 1.0f; break;
        case ep::ModSlotDestination:
            slot.destination = truncToInt (v * 15.9f);
            shared->legatoArm = 1.0f;
            break;
        // The remaining field is the depth, a square law that keeps its sign: 0.75 gives 0.25, the
        // ends give 1 and -1.
        default: slot.depth = std::fabs (v - 0.5f) * 4.0f * (v - 0.5f); break;
    }
    // The derived coefficients depend on the fields in combination, so a change to one of them
    // requires the whole slot to be set up again.
    setupModulationSlot (q);
}

// Translates the slot's source, modifier, parameter and depth into an operation code and the
// coefficients a, b and c. Modifiers below firstShaping split the depth between a and b; for the
// shaping ones b is the depth and a the shape amount or rate. A last step scales the result to the
// units of the destination.
void KalixElement::setupModulationSlot (int q)
{
    if (q < 0 || q >= numModulationSlots)
        return;

    // One past the last slot in use, not the number of used slots: with only slots 0 and 3 set it
    // is 4. A loop up to this count therefore still meets empty slots.
    activeModulationSlots = 0;
    for (int i = 0; i < numModulationSlots; ++i)
        if (modulationSlots[i].source + modulationSlots[i].modifier != 0)
            activeModulationSlots = i + 1;

    auto& slot = modulationSlots[q];
    const float p = slot.parameter;
    const float l = 0.5f * p + 0.5f;
    // Blends between fixed times (1) and times that follow the tempo, as set by TempoToEnvRates.
    // At 120 beats per minute two beats last one second, so the factor is 1 at any setting.
    const float h = (shared->secondsPerTwoBeats - 1.0f) * pv[ep::TempoToEnvRates] + 1.0f;
    const float k = tickSeconds;
    // The step per tick of a linear ramp lasting t seconds; 0.1 s at 44100 Hz gives about 0.0073.
    // Times under a millisecond finish in a single tick, which also avoids dividing by zero.
    auto r = [k] (float t) { return t < 0.001f ? 1.0f : k / t; };
    const int modifier = slot.modifier;

    if (modifier < mm::firstShaping)
    {
        // For a positive parameter the two parts add up to the depth: depth 0.8 and p = 0.25 give
        // a = 0.6 and b = 0.2. A negative one leaves a at full depth and makes b oppose it.
        slot.a = slot.depth * (p > 0.0f ? 1.0f - p : 1.0f);
        slot.b = slot.depth * p;
        slot.c = 0.0f;
        slot.operation = mk::plain;
        if (slot.destination == 5)
        {
            slot.operation = mk::scaleAmplitude;
            if (modifier == 0 && slot.source >= 6 && slot.source <= 19 && slot.source != 8)
                slot.operation = mk::scaleAmplitudeByController;
            // Tested last so that source 10 gets its own operation even when the controller case
            // above matched, and also when a modifier is set.
            if (slot.source == 10)
                slot.operation = mk::scaleAmplitudeByExpression;
        }
        if (modifier == 0)
        {
            // Without a modifier the slot parameter has no meaning, so the full depth goes to a.
            slot.a = slot.depth;
            slot.b = 0.0f;
        }
    }
    else
    {
        slot.b = slot.depth;
        slot.a = p;
        slot.c = 0.0f;
        // The modifier field can hold codes beyond the last defined one; those fall back to the
        // plain operation.
        slot.operation = modifier > mm::last ? mk::plain : mk::kindOf (modifier);
        // The size of the parameter sets a time, which leaves its sign free to choose the inverted
        // form of the ramps and envelopes below.
        const float c = envelopeTime (std::fabs (p));
        switch (modifier)
        {
            case mm::add:
            case mm::multiply:
            // The cube spreads the range to plus or minus 10 while keeping small amounts fine: 0.5
            // gives 1.25.
            case mm::drive: slot.a = 10.0f * p * p * p; break; // Add, Multiply, Drive
            case mm::clipPlus:
                if (p < 0.0f)
                    slot.operation = mk::clipPlusBelow;
                break; // Clip +
            case mm::clipMinus:
                if (p > 0.0f)
                    slot.operation = mk::clipMinusAbove;
                break; // Clip -
            case mm::curve:
                if (p < 0.0f)
                    slot.a = 0.5847f * p;
                break;                                               // Curve
            // The constant is 8π, so a full parameter corresponds to four turns of the sine.
            case mm::sine: slot.a = 25.132742f * p; break;           // Sine
            case mm::exp: slot.a = 10.0f * std::fabs (p) * p; break; // Exp
            case mm::quant1:
            case mm::quant2:
            {
                // Between 1 and 31 steps, with a square law favouring small counts: the middle
                // position gives 1 + 7 = 8. For 8 steps, c is 0.25 and a is 4.499, or 3.999 with
                // the second quantizer. Even and odd counts need different operations.
                const int n = 1 + truncToInt (30.9f * l * l);
                slot.operation = (n % 2 == 0) ? mk::quantRound : mk::quantMid;
                slot.a = (float) n / 2.0f + ((n == 1 || modifier == mm::quant2) ? -0.001f : 0.499f);
                slot.c = 2.0f / (float) n;
                break;
            }
            case mm::sampleHold:
                slot.a = r (envelopeTime (l) * h);
                // Source 99 lies outside the 0 to 71 the source field can select, so it marks a
                // sample and hold that was given no source.
                if (slot.source == 0)
                    slot.source = 99;
                break;
            case mm::drift: slot.a = timeCoefficient (envelopeTime (l)) * 0.1f; break;
            case mm::sineAmp:
            // Angle per tick of a sine from 0.1 to 10 cycles per second, with 1 at the centre.
            case mm::sineFreq: slot.a = std::pow (10.0f, p) * 6.2831853f * k; break;
            case mm::linRamp:
            case mm::delayRamp:
            case mm::triEnv:
            case mm::gateEnv:
                if (p < 0.0f)
                    slot.operation += mk::inverted;
                slot.a = r (c * h);
                // Half the step, so these two take twice the time c × h.
                if (modifier == mm::delayRamp || modifier == mm::triEnv)
                    slot.a *= 0.5f;
                break;
            case mm::expRamp:
                if (p < 0.0f)
                    slot.operation += mk::inverted;
                slot.a = timeCoefficient (c * h);
                break;
            case mm::logRamp:
                if (p < 0.0f)
                    slot.operation += mk::inverted;
                // The constant is ln 1000: multiplying by a once per tick grows the value a
                // thousandfold in c seconds, from the starting point 0.001 in slot.c up to 1.
                slot.a = std::exp (k * 6.9077554f / c);
                slot.c = 0.001f;
                break;
            case mm::logLag: slot.a = timeCoefficient (envelopeTime (l) * h); break;
            case mm::linLag: slot.a = r (envelopeTime (l) * h); break;
            case mm::peakHold:
            // At the top of the range the step is exactly 0, so the held value does not decay at
            // all.
            case mm::diffHold: slot.a = l > 0.99f ? 0.0f : r (envelopeTime (l)); break;
            default: break; // the rectifiers, log, switch and cross-fade keep p
        }
    }

    const int dest = slot.destination;
    // These destinations take natural-log amounts, and ln 2 makes a depth of 1 equal one octave.
    if (dest == 1 || dest == 7 || dest == 8 || (dest == 9 && type == wavetableType))
    {
        slot.b *= 0.6931471f;
        // a is scaled only where it carries part of the depth. For shaping modifiers it is the
        // shape amount or a rate, and scaling it would change the shape.
        if (modifier < mm::firstShaping)
            slot.a *= 0.6931471f;
    }
    else if (dest == 3 && slot.source != 4 && slot.source != 5)
    {
        // The constant is 20 × ln 2, so a depth of 1 spans twenty octaves. Sources 4 and 5 keep
        // their unscaled depth here.
        slot.b *= 13.862944f;
        if (modifier < mm::firstShaping)
            slot.a *= 13.862944f;
    }

    // The low byte names the slot changed last and the bits above it count the setups: 0x0302
    // followed by a setup of slot 5 becomes 0x0405. Readers can thus see both that something
    // changed and where.
    modulationStamp = (modulationStamp & ~0xFF) + 256 + q;
    ++shared->modulationSetups;
}

void KalixElement::applyVoiceClip (int s, float v)
{
    switch (s)
    {
        case ep::VoiceClipOn: clipOn = v > 0.5f; break;
        case ep::VoiceClipDrive:
            clipDrive = v;
            ++modulationVersion;
            break;
        case ep::VoiceClipSymmetry: clipSymmetry = v; break;
        case ep::VoiceClipKnee: clipKnee = v; break;
        case ep::VoiceClipMode: clipMode = truncToInt ((double) v * 3.9); break;
        case ep::VoiceEq1On: eq1On = v > 0.5f; break;
        case ep::VoiceEq2On: eq2On = v > 0.5f; break;
        case ep::VoiceEq1Frequency:
        case ep::VoiceEq2Frequency:
            // The comparison serves as the band index: 0 for the first equalizer, 1 for the
            // second.
            eqFrequency[s == ep::VoiceEq2Frequency] = v;
            ++modulationVersion;
            break;
        case ep::VoiceEq1Gain:
        case ep::VoiceEq2Gain:
            // Decibels to a linear factor, from -48 to 48 dB, with 0.5 as unity. The master gain
            // below covers plus or minus 24 dB in the same way.
            eqGain[s == ep::VoiceEq2Gain] = std::pow (10.0f, (96.0f * v - 48.0f) * 0.05f);
            ++modulationVersion;
            break;
        case ep::VoiceEq1Q:
        case ep::VoiceEq2Q:
            eqQ[s == ep::VoiceEq2Q] = 9.8f * v + 0.2f;
            ++modulationVersion;
            break;
        case ep::VoiceEq1MasterGain:
        case ep::VoiceEq2MasterGain:
            eqMasterGain[s == ep::VoiceEq2MasterGain] = std::pow (10.0f, (48.0f * v - 24.0f) * 0.05f);
            ++modulationVersion;
            break;
        default: break;
    }
}

//==============================================================================
void KalixElement::applyPage (int s, float v, float raw)
{
    // The same stored slots mean different things for each type, so only the current type's
    // handler may read them.
    switch (type)
    {
        case effectType: applyEffectPage (s, v); return;
        case drawbarType: applyDrawbarPage (s, v); return;
        case sampleType: applySamplePage (s, v, raw); return;
        case fmType: applyFmPage (s, v); return;
        case wavetableType:
            // The type's own slots are tried first; those it does not claim are settings shared by
            // both oscillator types.
            if (! applyWavetablePage (s, v))
                applyOscillatorSlot (s, v);
            return;
        case analogType:
            if (! applyAnalogPage (s, v))
                applyOscillatorSlot (s, v);
            return;
        default: return; // the model type and types 7-15 store only
    }
}

void KalixElement::applyDrawbarPage (int s, float v)
{
    switch (s)
    {
        case ep::DrawbarBank:
            // Bank and set share one number, the bank in bits 8 to 15 and the set in bits 0 to 7.
            // Changing one keeps the other. Full scale gives 128, which selectContentItem treats
            // as nothing selected.
            changeWaveSelection ((waveSelection & 0xFF) | ((truncToInt (128.9f * v) & 0xFF) << 8), fmt::drawbarItem);
            break;
        case ep::DrawbarSet: changeWaveSelection ((waveSelection & ~0xFF) | (truncToInt (128.9f * v) & 0xFF), fmt::drawbarItem); break;
        case ep::PercussionTrigger: percTrigger = truncToInt (3.9f * v); break;
        case ep::Percussion: percussion = v > 0.5f; break;
        case ep::PercussionLevel: percLevel = v > 0.5f ? 12000.0f : 4000.0f; break;
        // A factor applied per sample, hence the inverse rate. The upper setting has a decay rate
        // e times that of the lower one.
        case ep::PercussionDecay: percDecay = std::exp (-std::exp (v > 0.5f ? 6.16f : 5.16f) * inverseRate); break;
        case ep::PercussionHarmonic: percHarmonic = v > 0.5f ? 1.0f : 0.0f; break;
        case ep::DrawbarFirst:
        case ep::DrawbarFirst + 1:
        case ep::DrawbarFirst + 2:
        case ep::DrawbarFirst + 3:
        case ep::DrawbarFirst + 4:
        case ep::DrawbarFirst + 5:
        case ep::DrawbarFirst + 6:
        case ep::DrawbarFirst + 7:
        case ep::DrawbarLast:
        {
            int n = truncToInt (8.9f * v);
            n = n < 0 ? 0 : (n > 8 ? 8 : n);
            // Eight audible steps on a square law with a floor: 1 gives 232 and 8 gives 2248. Step
            // 0 is exact silence, not the floor of 200.
            drawbarLevels[drawbarPosition[s - ep::DrawbarFirst]] = n > 0 ? 32 * n * n + 200 : 0;
            ++modulationVersion;
            break;
        }
        case ep::KeyClick: keyClick = 6.0f * v * v; break;
        // A length in whole samples, from 30 to 160 microseconds: 1 to 7 samples at 44100 Hz.
        case ep::ClickLength: clickLength = truncToInt ((0.00013f * v + 0.00003f) * sampleRate); break;
        case ep::OffClick: offClick = v; break;
        default: break;
    }
}

void KalixElement::applySamplePage (int s, float v, float raw)
{
    switch (s)
    {
        case ep::SampleMode: sampleMode = truncToInt (15.9f * v); break;
        case ep::SampleBank:
        {
            const int n = truncToInt (128.9f * v);
            // A first guess from the bank number; findSampleZone replaces it with the flag stored
            // in the item once its data is there.
            drumZone = n < 10;
            changeSampleSelection ((sampleSelection & ~0xFF00) | ((n & 0xFF) << 8));
            break;
        }
        case ep::SampleWave:
        {
            const int index = rangedSampleIndex (truncToInt (128.9f * v));
            // A locked selection keeps the present sample, although the new parameter value has
            // already been stored.
            if (! selectionLocked)
                changeSampleSelection ((sampleSelection & ~0xFF) | (index & 0xFF));
            shared->legatoArm = 1.0f;
            break;
        }
        case ep::ForceMono: forceMono = v > 0.5f; break;
        case ep::WaveToFormant: waveToFormant = v > 0.5f; break;
        // Rounded to whole semitones from -12 to 12, with 0.5 as no shift.
        case ep::Formant: formantOffset = truncToInt (24.0f * mix (0, v) + 0.5f) - 12; break;
        case ep::SampleVelocity: sampleVelocity = 0.381f * v - 0.1905f; break;
        case ep::SampleRandom: sampleRandom = 12.0f * v; break;
        case ep::LegatoMaxUp: legMaxUp = (float) (1 + truncToInt (35.1f * v)); break;
        case ep::LegatoMaxDown: legMaxDown = (float) (1 + truncToInt (35.1f * v)); break;
        case ep::LegatoToStart: legToStart = v; break;
        case ep::LegatoToAttack: legToAttack = 0.25f * v * v; break;
        case ep::LegatoToFilterAttack: legToFilterAttack = 0.25f * v * v; break;
        // Offset from -64 to 192, with 0.25 as the zero point.
        case ep::SampleVelocityOffset: velOffset = truncToInt (256.0f * v + 0.5f) - 64; break;
        case ep::SampleVelocityScale: velScale = 4.0f * v - 1.0f; break;
        case ep::SampleVelocityRandom: velRandom = 64.0f * v; break;
        // Uses the raw value, so the width does not follow the knobs.
        case ep::StereoWidth: stereoWidth = raw; break;
        default: break;
    }
}

// The sample modes 1-8 choose the sample from the range the engine's globals set.
int KalixElement::rangedSampleIndex (int index) const noexcept
{
    if (sampleMode < 1 || sampleMode > 8)
        return index;
    // The range value counts in groups of six: q picks the row and e the position within the
    // group. For 8, q is 1 and e is 2, with the row 7, 9, 11, 13: mode 1 then selects 7, mode 4
    // selects 11, mode 3 keeps the requested index, and the others answer 128, which loads no
    // sample.
    const int r = truncToInt (shared->rangeValue);
    const int q = r / 6;
    const int e = r - 6 * q;
    // The four samples of the range's row; rows from the third on offer the first four.
    static const int rowSamples[3][4] = { { 8, 10, 12, 14 }, { 7, 9, 11, 13 }, { 0, 1, 2, 3 } };
    const int* abcd = rowSamples[q == 0 ? 0 : (q == 1 ? 1 : 2)];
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
    return index;
}

void KalixElement::applyFmPage (int s, float v)
{
    // Both operators share the cases below, and this picks the array entry. The carrier and
    // envelope slots are excluded because they do not belong to the second operator, wherever they
    // lie.
    const int op = s >= ep::FmCoarse2 && s != ep::FmCarrier && s != ep::FmEnvRate && s != ep::FmEnvLevel ? 1 : 0;
    switch (s)
    {
        case ep::FmCoarse1:
        case ep::FmCoarse2: fmRatio[op] = kalix::halfStepValue (v); break;
        case ep::FmFine1:
        case ep::FmFine2: fmFine[op] = 0.5f * v * v; break;
        case ep::FmThruMix: fmThruMix = 3.0f * v; break;
        case ep::FmDepth1:
        case ep::FmDepth2: fmDepth[op] = 3.0f * v * v; break;
        case ep::FmVelocitySensitivity1:
        case ep::FmVelocitySensitivity2: fmVelSens[op] = v; break;
        case ep::FmLowScale1:
        case ep::FmLowScale2: fmLoScale[op] = 3.0f - 4.0f * v; break;
        case ep::FmBreakpoint1:
        case ep::FmBreakpoint2: fmBreakpoint[op] = 127.9f * v; break;
        case ep::FmHighScale1:
        // A curve that rises faster in its lower half: 0 gives -2, 0.5 gives 1 and 1 gives 2.
        case ep::FmHighScale2: fmHiScale[op] = (2.0f - v) * 4.0f * v - 2.0f; break;
        case ep::FmKeytrack: fmKeytrack = 1.0f - v; break;
        case ep::FmEnvRate: fmEnvRate = timeCoefficient (envelopeTime (v)); break;
        case ep::FmEnvLevel: fmEnvLevel = 2.0f * v; break;
        // Low settings give -1 as a marker, which cannot be confused with a real value, since
        // those are positive. Above them the fourth power gives 6.25 at 0.5 and 100 at full scale.
        case ep::FmCarrier: fmCarrier = v > 0.05f ? 100.0f * v * v * v * v : -1.0f; break;
        default: break;
    }
}

// The slots the wavetable and analog pages share are left to applyOscillatorSlot (false).
bool KalixElement::applyWavetablePage (int s, float v)
{
    switch (s)
    {
        case ep::WavetableBank:
            changeWaveSelection ((waveSelection & 0xFF) | ((truncToInt (128.9f * v) & 0xFF) << 8), fmt::wavetableItem);
            return true;
        case ep::WavetableWave:
            if (! selectionLocked)
                changeWaveSelection ((waveSelection & ~0xFF) | (truncToInt (128.9f * v) & 0xFF), fmt::wavetableItem);
            shared->legatoArm = 1.0f;
            return true;
        case ep::WavetableOctaves:
        {
            const int shift = truncToInt (7.5f * v);
            // A single bit at position 0 to 7, so the result is a power of two from 1 to 128; 0.5
            // gives a shift of 3 and the value 8. The clamp keeps the shift defined.
            waveMask = 1 << (shift < 0 ? 0 : (shift > 7 ? 7 : shift));
            return true;
        }
        case ep::WavetableSync:
            waveSync = v > 0.5f;
            ++modulationVersion;
            return true;
        case ep::OscillatorCount:
        {
            static const int counts[6] = { 1, 2, 3, 5, 7, 9 };
            const int i = truncToInt (5.9f * v);
            oscCount = counts[i < 0 ? 0 : (i > 5 ? 5 : i)];
            return true;
        }
        case ep::Spread:
            spread = v;
            ++modulationVersion;
            return true;
        case ep::Detune:
            detune = v;
            ++modulationVersion;
            return true;
        case ep::Focus:
            focus = v;
            ++modulationVersion;
            return true;
        case ep::Voicing: voicing = truncToInt (6.9f * v); return true;
        case ep::RandomPhase: randomPhase = v; return true;
        default: return false;
    }
}

bool KalixElement::applyAnalogPage (int s, float v)
{
    switch (s)
    {
        case ep::AnalogFilter: analogFilter = v > 0.5f; return true;
        case ep::Osc1Phase: osc1Phase = v > 0.5f ? -1.0f : 1.0f; return true;
        case ep::Osc1Wave: osc1Wave = truncToInt (7.9f * v); return true;
        // A one-pole style coefficient that falls as the setting rises: at 44100 Hz from about
        // 0.9995 at 0 to about 0.5 at 1. It contains the sample rate and so must be recomputed
        // with it.
        case ep::Highpass: highpass = 1.0f - std::exp (std::log (inverseRate) + 3.0f + 7.0f * v); return true;
        case ep::Osc1Mix:
            // The phase parameter takes effect through the sign it gives this product, so it has
            // to be applied before the mix. The small constant keeps the mix from becoming exactly
            // 0, so the sign survives.
            osc1Mix = (v * v + 1.0e-8f) * osc1Phase;
            ++modulationVersion;
            return true;
        case ep::MinPulseWidth: minPulseWidth = 0.1f * v + 0.001f; return true;
        case ep::Osc2Semitones:
            // Rounded to whole semitones from -24 to 24, with 0.5 as unison.
            osc2Semitones = truncToInt (std::floor (48.0f * v + 0.5f)) - 24;
            updateOsc2Ratio();
            ++modulationVersion;
            return true;
        case ep::Osc2Cents:
            osc2Fine = std::fabs (v - 0.5f) * (2.0f * v - 1.0f);
            updateOsc2Ratio();
            ++modulationVersion;
            return true;
        case ep::Osc2Wave: osc2Wave = truncToInt (7.9f * v); return true;
        case ep::SubOsc:
            // Full scale is about -3 dB, on a square law.
            subOsc = 0.7079458f * v * v + 1.0e-8f;
            ++modulationVersion;
            return true;
        case ep::Noise:
            noise = v * v;
            ++modulationVersion;
            return true;
        case ep::Osc3FilterMod:
            osc3FilterMod = 0.68f * v * v;
            ++modulationVersion;
            return true;
        case ep::Osc2Mix:
            osc2Mix = v + 1.0e-8f;
            ++modulationVersion;
            return true;
        case ep::AnalogWavetable:
            if (! selectionLocked)
                changeWaveSelection (truncToInt (128.9f * v) & 0xFF, fmt::wavetableItem);
            shared->legatoArm = 1.0f;
            return true;
        default: return false;
    }
}

// The slots both oscillator pages share; the aliasing slot is the one of the element's type.
void KalixElement::applyOscillatorSlot (int s, float v)
{
    switch (s)
    {
        case ep::WaveSemitones:
            waveSemitones = truncToInt (std::floor (48.0f * v + 0.5f)) - 24;
            updateWaveRatio();
            ++modulationVersion;
            break;
        case ep::WaveCents:
            waveFine = std::fabs (v - 0.5f) * (2.0f * v - 1.0f);
            updateWaveRatio();
            ++modulationVersion;
            break;
        case ep::WavetableAliasing:
            if (type == wavetableType)
            {
                // The square keeps low settings fine (0.5 gives 4095), and the maximum of 16383
                // fits the 16-bit field.
                waveAliasing = (int16_t) truncToInt (16383.0f * v * v);
                ++modulationVersion;
            }
            break;
        case ep::Osc3Wave: osc3Wave = truncToInt (7.9f * v); break;
        case ep::Osc3Mix:
            osc3Mix = v + 1.0e-8f;
            ++modulationVersion;
            break;
        case ep::AnalogAliasing:
            if (type == analogType)
            {
                waveAliasing = (int16_t) truncToInt (16383.0f * v * v);
                ++modulationVersion;
            }
            break;
        default: break;
    }
}

// Loads a wave item if its number or its type differs from the one held, and then records both.
// The drawbar, wavetable and analog pages share this one selection. The records are updated last
// because the old ones are needed to give up the old item.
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
            // Marks the old selection as empty, because it has just been given up under its own
            // type. Otherwise the call below would request its unload a second time, under the new
            // type.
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
        sampleItem = selectContentItem (fmt::sampleItem, newSelection, sampleSelection);
        sampleSelection = newSelection;
    }
}

void KalixElement::applyEffectPage (int s, float v)
{
    switch (s)
    {
        case ep::EffectPageSelect: replaceEffect (v); break;
        case ep::EffectPageAuxOut:
        {
            // One parameter feeds two scales: 0.5 gives output mode 7 and bus 16, the bus then
            // being limited to busLimit. Only a change of mode raises the shared version.
            const int mode = truncToInt (v * 15.9f);
            if (mode != outputMode)
                ++shared->elementWalkVersion;
            outputMode = mode;
            const int bus = truncToInt (v * 32.9f);
            outputBus = bus < busLimit ? bus : busLimit;
            break;
        }
        case ep::EffectPageSend1:
        case ep::EffectPageSend1 + 1:
        case ep::EffectPageSend1 + 2:
        // Unity gain at 0.5 and 4 at full scale.
        case ep::EffectPageSend1 + 3: sendGain[s - ep::EffectPageSend1] = 4.0f * v * v; break;
        default:
            // With no effect loaded the value simply stays in params; replaceEffect passes the
            // stored values to the next effect it creates.
            if (s >= ep::EffectPageParameterFirst && s <= ep::EffectPageParameterLast)
                if (KFX* fx = effect.load())
                    fx->setParameter (s - ep::EffectPageParameterFirst, v);
            break;
    }
}

void KalixElement::replaceEffect (float v)
{
    const int n = truncToInt (v * 128.9f);
    // The same number keeps the running effect and its internal state, so replaying the parameters
    // does not restart it.
    if (n == effectIndex)
        return;

    // The pointer is taken out atomically, so code that loads it during the change finds no effect
    // rather than one about to be disposed of.
    KFX* old = effect.exchange (nullptr);
    effectIndex = n;

    // Without a factory (an engine the instrument has not equipped) slots stay empty.
    KFX* e = n >= 0 && effectFactory != nullptr ? effectFactory ((unsigned) n, nullptr, model) : nullptr;
    if (e != nullptr)
    {
        // The effect gets its tempo, sources, rate and parameters while it is still private to
        // this call.
        e->setTempo (shared->bpm, shared->beatsPerSample);
        if (! (shared->pitchSourceSwitch >= 0.5f))
            e->setModulationSource (&shared->highestKeyPitch);
        e->setRotorPositionOutput (&shared->rotorPosition);
        e->setRandomSource (&shared->random);
        e->setSampleRate (sampleRate);
        for (int i = 0; i < KFX::numParameters; ++i)
            e->setParameter (i, params[ep::EffectPageParameterFirst + i]);
    }
    // Publishing comes last, with release order, so a reader on another thread that acquires the
    // pointer also sees the completed setup.
    effect.store (e, std::memory_order_release);
    ++shared->elementWalkVersion;

    // The old effect goes only after the slot no longer refers to it. With a content object the
    // deletion is deferred instead of happening here.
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
    // A rate that is not served changes nothing, so the element keeps working at its previous one.
    if (! kalix::isServedSampleRate (fs))
        return;
    // All rate-dependent values are replaced before the replay, which then recomputes the
    // coefficients from them.
    sampleRate = fs;
    inverseRate = 1.0f / fs;
    tickSeconds = 32.0f / fs;
    ticksPerSecond = fs * 0.03125f;
    basePitch = std::log (261.62558f / fs);

    for (int i = 0; i < numParameters; ++i)
        setParameter (i, params[i]);

    // The replay leaves an effect with an unchanged number in place, so it has to be told the new
    // rate separately.
    if (KFX* fx = effect.load())
    {
        fx->setTempo (shared->bpm, shared->beatsPerSample);
        fx->setSampleRate (fs);
    }
    rate100 = 100.0f / fs;
}

// Gives 1 to 48 voices.
void KalixElement::setMaxVoices (float x) noexcept { maxVoices = 1 + truncToInt (47.9f * x); }

void KalixElement::setMonoModeOverride (int mode)
{
    monoModeOverride = mode;
    reapply (ep::MonoMode);
}

//==============================================================================
ContentDataHandle KalixElement::selectContentItem (int itemType, int newSelection, int oldSelection)
{
    // A selection is real only if both bank and item are below 128. With nothing held, neither the
    // pending mark nor the unload request applies.
    const bool oldValid = ((oldSelection >> 8) & 0xFF) < 128 && (oldSelection & 0xFF) < 128;
    if (oldValid && content != nullptr)
        content->setLoadPending (true);

    ContentDataHandle result = nullptr;
    // Tests bit 7 of both bytes at once, so 128 in either one means no item and the result stays
    // null. Bit 16 is passed on as the variant.
    if ((newSelection & 0x8080) == 0 && content != nullptr)
        result = content->loadItem (itemType, (newSelection >> 8) & 0xFF, newSelection & 0xFF, (newSelection >> 16) != 0);

    // The old item is given up only after the new one has been requested. The item type goes into
    // bits 24 and up of the request: type 2, bank 1, item 5 is 0x02000105.
    if (oldValid && engine != nullptr)
        static_cast<KZH*> (engine)->requestContentUnload (oldSelection + (itemType << 24));
    return result;
}

// Fetches the item data once for the note about to start. Only the drawbar type refuses a note
// without data; wavetable and analog elements go on with a null pointer.
bool KalixElement::prepareWaveItem() noexcept
{
    currentItemData = waveItem != nullptr ? waveItem->load() : nullptr;
    return ! (type == drawbarType && currentItemData == nullptr);
}

// Maps a velocity to one of four fixed values, for the sample modes 1 and 5. The thresholds are
// interpolated between table rows according to the shared map shift, while the returned values
// come from one unshifted row.
int KalixElement::remapVelocity (int velocity)
{
    int b = 0;
    if (content != nullptr)
    {
        char itemName[64] {};
        // The seventh character of the item's name chooses the half of the table. The buffer
        // starts zeroed, so if no name is written the first half is used.
        content->getItemName (fmt::sampleItem, (sampleSelection >> 8) & 0xFF, sampleSelection & 0xFF, itemName, (int) sizeof (itemName));
        if (std::strlen (itemName) >= 7 && itemName[6] == '2')
            b = 4;
    }
    // Position in the table in 1/256 rows, where no shift means row 1. A shift of 0.125 gives 384:
    // row 1 with half of row 2 mixed in, so the thresholds are 36, 59, 84 and 108. Velocity 90
    // then passes the third one and returns 92.
    int d = 256 + truncToInt (shared->velocityMapShift * 1024.0f);
    d = d < 0 ? 0 : (d > 768 ? 768 : d);
    const int r = b + (d >> 8);
    const int f = d & 255;

    int t[4];
    for (int j = 0; j < 4; ++j)
    {
        const int lo = velocityRemapRows[r][j];
        // At the top position, 768, the fraction is 0, so the following row adds nothing. That
        // keeps the first half from blending into the second, and the index check keeps the last
        // row inside the table.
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

// Finds the zone and sample data for a note and leaves them in currentZone and currentItemData.
// Returns false when the key is out of range, the mode is inactive, or item, zone or data are
// absent. drumZone may change on the way.
bool KalixElement::findSampleZone (int key, int velocity)
{
    const int k = key < 0 ? 0 : (key > 127 ? 127 : key);
    if (keyWeights[k] == 0)
        return false;

    // Velocity is centred on 64, so soft notes give negative values. An element that ignores
    // velocity uses a constant 8. The item's own flag can replace either with a controller value.
    int g = pn[ep::ReceiveVelocity] ? velocity - 64 : 8;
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
        // The wave position adds a further -12 to 12 semitones, taken from the stored value
        // without modulation; the sum is limited to one octave either way.
        semis = semis - 12 + truncToInt (params[ep::Wave] * 24.0f + 0.5f);
        semis = semis < -12 ? -12 : (semis > 12 ? 12 : semis);
    }

    const float x = (float) g * sampleVelocity + kalix::randomBipolar (shared->random) * sampleRandom;
    const int n = truncToInt (x) + semis;
    int zoneKey;
    // Drum items normally play the zone at 48 + n whatever key is struck. Only a shift of exactly
    // 12 makes them follow the keyboard: with no velocity or random part n is 12, so key - 12 + n
    // is the key itself.
    if (drumZone)
        zoneKey = n + (semis == 12 ? key - 12 : 48);
    else
        zoneKey = truncToInt ((float) octaveSemitones + 60.5f + (float) semitones + (float) (key - 60) * pv[ep::PitchKeytrack]) - n;
    zoneKey = zoneKey < 0 ? 0 : (zoneKey > 127 ? 127 : zoneKey);

    // These two modes sound only when the velocity map is shifted far enough, which corresponds to
    // a bend time value of about 0.66.
    if ((sampleMode == 3 || sampleMode == 7) && shared->velocityMapShift < 0.285f)
        return false;

    int zoneVelocity;
    if (sampleMode == 1 || sampleMode == 5)
        zoneVelocity = remapVelocity (velocity);
    else
    {
        // With a scale of 1 and an offset of 64 the original velocity comes back: 100 gives 36 +
        // 64. The result is limited to 1 to 127, so it is never 0.
        zoneVelocity = truncToInt ((float) g * velScale + kalix::randomBipolar (shared->random) * velRandom) + velOffset;
        zoneVelocity = zoneVelocity < 1 ? 1 : (zoneVelocity > 127 ? 127 : zoneVelocity);
    }

    if (content == nullptr || currentZone == nullptr)
        return false;
    const int bank = (sampleSelection >> 8) & 0xFF;
    // currentZone points at the item's data going in and at the matching zone coming out.
    currentZone = content->findZone (bank, sampleSelection & 0xFF, zoneKey, zoneVelocity, currentZone);
    if (currentZone == nullptr)
        return false;
    currentItemData = content->getItemData (fmt::sampleItem, bank, fmt::readI32 (currentZone + fmt::Zone::sampleIndex));
    return currentItemData != nullptr;
}

// Decides whether the element plays a note and how strongly: 0 rejects it, otherwise the result is
// the key weight times the velocity weight. As a side effect it prepares the item and zone
// members, so they describe the latest note checked.
int KalixElement::acceptsNote (int key, int velocity, int flags, bool ignoreVelocityWeight)
{
    if (muted || type == effectType)
        return 0;
    const int w = keyWeights[key < 0 ? 0 : (key > 127 ? 127 : key)];
    if (w == 0)
        return 0;

    // Counts notes that reach an unmuted element within its key range, before the condition is
    // tested. Conditions 7 and 8 therefore alternate over these notes, including those they reject
    // themselves; the condition for odd counts and the one for even counts complement each other.
    ++noteCounter;
    noteFlag = 0;

    bool pass = true;
    switch (pn[ep::TriggerCondition])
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

    // Cleared so that a type without zones does not leave the zone of an earlier note behind.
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
    // 10000 takes the place of the velocity weight when the caller wants the velocity range
    // ignored. Otherwise a velocity weight of 0 rejects the note here, after the content lookup.
    return w * (ignoreVelocityWeight ? 10000 : velocityWeights[v]);
}
