// Names and display texts of element parameters: the common parameters, the modulation slots,
// the voice clip and equaliser, and the page of every element type.

#include "engine/KalixElement.h"

#include "effects/KFX.h"
#include "helpers/KalixHelpers.h"
#include "content/KalixContent.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using kalix::truncToInt;

namespace
{
constexpr int textBytes = 64;

void put (char* out, const char* text)
{
    std::strncpy (out, text, textBytes - 1);
    out[textBytes - 1] = 0;
}

template <typename... Args>
void format (char* out, const char* fmt, Args... args)
{
    std::snprintf (out, textBytes, fmt, args...);
}

// Entry i of the list, or otherwise for an i outside it.
void pick (char* out, int i, std::initializer_list<const char*> names, const char* otherwise = "")
{
    put (out, (i >= 0 && i < (int) names.size()) ? names.begin()[i] : otherwise);
}

void percent (char* out, float v) { format (out, "%.0f %%", (double) (100.0f * v)); }
void bipolarPercent (char* out, float v) { format (out, "%+.0f %%", (double) (200.0f * v - 100.0f)); }
void onOff (char* out, float v, bool upperCase) { put (out, v > 0.5f ? (upperCase ? "ON" : "On") : (upperCase ? "OFF" : "Off")); }
void noteName (char* out, int note) { kalix::noteNumberToText (out, note, false); }

// abs(v - 0.5) × (v - 0.5): the squared curve of the fine-tune style parameters.
float signedSquare (float v) { return std::fabs (v - 0.5f) * (v - 0.5f); }

const char* const sourceNames[29] = { "",           "Constant",   "Random",     "Velocity", "Key",    "Pitch",   "Mod Wheel", "Aftertouch",
                                      "Pitch Bend", "Breath Ctl", "Expression", "Foot Ctl", "SusPed", "SoftPed", "Knob 1",    "Knob 2",
                                      "Knob 3",     "Knob 4",     "Knob 5",     "Knob 6",   "Scale2", "Seq 1",   "Seq 2",     "LFO 1",
                                      "LFO 2",      "LFO 3",      "Mod Env",    "Filt Env", "Amp Env" };

const char* const modifierNames[29] = { "Add",      "Multiply",  "Drive",     "Clip +",     "Clip -",   "Rect +",   "Rect -",  "Curve",
                                        "Sine",     "Exp",       "Log",       "Switch",     "Quant 1",  "Quant 2",  "S+H",     "Drift",
                                        "Sine Amp", "Sine Freq", "Lin Ramp",  "Delay Ramp", "Exp Ramp", "Log Ramp", "Tri Env", "Gate Env",
                                        "Log Lag",  "Lin Lag",   "Peak Hold", "Diff Hold",  "X-Fade" };

enum Modifier
{
    modAdd = 29,
    modMultiply,
    modDrive,
    modClipPlus,
    modClipMinus,
    modRectPlus,
    modRectMinus,
    modCurve,
    modSine,
    modExp,
    modLog,
    modSwitch,
    modQuant1,
    modQuant2,
    modSampleHold,
    modDrift,
    modSineAmp,
    modSineFreq,
    modLinRamp,
    modDelayRamp,
    modExpRamp,
    modLogRamp,
    modTriEnv,
    modGateEnv,
    modLogLag,
    modLinLag,
    modPeakHold,
    modDiffHold
};

// Names of the common parameters 0-171 that are not empty.
struct CommonName
{
    int index;
    const char* name;
};
const CommonName commonNames[] = {
    { 0, "Mute" },
    { 1, "Element Type" },
    { 2, "Receive CC/EE" },
    { 3, "ECO Mode" },
    { 4, "Mode" },
    { 5, "Mode" },
    { 6, "Dest 1" },
    { 7, "Depth 1" },
    { 8, "Dest 2" },
    { 9, "Depth 2" },
    { 10, "Dest 1" },
    { 11, "Depth 1" },
    { 12, "Dest 2" },
    { 13, "Depth 2" },
    { 14, "Knob (test only)" },
    { 15, "Knob (test only)" },
    { 16, "OFF" },
    { 49, "Keyrange Low" },
    { 50, "Keyrange High" },
    { 51, "Keyrange X-fade" },
    { 52, "Velocity Low" },
    { 53, "Velocity High" },
    { 54, "Velocity X-fade" },
    { 55, "Trigger Condition" },
    { 56, "Mute Condition" },
    { 57, "Mono Mode" },
    { 58, "Max Voices" },
    { 59, "Envelope Mode" },
    { 60, "Mono Unison Voices" },
    { 61, "Unison Voice Detune" },
    { 62, "Unison Voice Pan" },
    { 63, "Note Delay" },
    { 64, "Delay Time" },
    { 65, "Velocity to Delay" },
    { 66, "Random Delay" },
    { 67, "Sample Startpoint" },
    { 68, "Velocity to Startpoint" },
    { 69, "Random Startpoint" },
    { 70, "Octave" },
    { 71, "Semitones" },
    { 72, "Cents" },
    { 73, "Pitch Keytrack" },
    { 74, "Random Pitch" },
    { 75, "Patch Pitch Bend" },
    { 76, "Glide" },
    { 77, "Type" },
    { 78, "Time" },
    { 79, "Vel>Time" },
    { 80, "Attack Bend" },
    { 81, "Vel>Depth" },
    { 82, "Release Bend" },
    { 83, "Legato Retrig" },
    { 84, "Mono Release Retrig" },
    { 85, "(Poly) LFO3 Wave" },
    { 86, "Sync" },
    { 87, "Rate" },
    { 88, "Phase" },
    { 89, "Level 1" },
    { 90, "Time 1" },
    { 91, "Level 2" },
    { 92, "Time 2" },
    { 93, "Level 3" },
    { 94, "Time 3" },
    { 95, "Sustain Level" },
    { 96, "Release Time" },
    { 97, "Level 5" },
    { 98, "Wave" },
    { 99, "Key to Waveform" },
    { 100, "Vel to Waveform" },
    { 101, "Random Waveform" },
    { 103, "Mode" },
    { 104, "Resonance" },
    { 105, "Vel to Resonance" },
    { 106, "Cutoff" },
    { 107, "Key" },
    { 108, "Velocity" },
    { 109, "Random Cutoff" },
    { 110, "Env2" },
    { 111, "F. Attack" },
    { 112, "F. Decay" },
    { 113, "F. Sustain" },
    { 114, "F. Fade Up/Down" },
    { 115, "F. Release" },
    { 116, "F. Decay Curve" },
    { 117, "F. Velocity to Level" },
    { 118, "F. Velocity to Attack" },
    { 119, "F. Velocity to Decay" },
    { 120, "F. Dec/Rel Keytrack" },
    { 123, "Tempo to Env Rates" },
    { 124, "Voice Mute Fadeout" },
    { 125, "Note-on Click" },
    { 126, "Attack" },
    { 127, "Decay" },
    { 128, "Sustain" },
    { 129, "Fade Up/Down" },
    { 130, "Release" },
    { 131, "Decay Curve" },
    { 132, "Velocity to Level" },
    { 133, "Velocity to Attack" },
    { 134, "Velocity to Decay" },
    { 135, "Decay Keytrack" },
    { 137, "Release Keytrack" },
    { 138, "Receive Velocity" },
    { 139, "Output Level" },
    { 140, "Output Pan" },
    { 141, "Pan Keytrack" },
    { 142, "Random Pan" },
    { 143, "Alternating Pan" },
    { 144, "Priority" },
    { 145, "1.  Source" },
    { 146, "2.  Source" },
    { 147, "Receive AT" },
    { 148, "Undamped >" },
    { 149, "Receive MW" },
    { 150, "Bend Time" },
    { 154, "Glitch Length" },
    { 155, "Glitch Mode" },
};

const CommonName model14Names[] = {
    { 76, "Legato (Global!)" }, { 77, "Legato Note Split" }, { 78, "Leg Time Slow" }, { 79, "No Porta Vel" },     { 80, "Leg Time Fast" },
    { 81, "Fast Leg Velo" },    { 82, "Porta Time Slow" },   { 83, "Porta Mode" },    { 150, "Glide Time Fast" }, { 155, "Legato" },
};

const CommonName analogNames[] = {
    { 67, "Note-on Osc Phase" }, { 68, "Vel to Osc Phase" },  { 69, "Random Osc Phase" },  { 98, "Osc1 Wave" },
    { 99, "Key to Osc1 Wave" },  { 100, "Vel to Osc1 Wave" }, { 101, "Random Osc1 Wave" }, { 102, "Osc2 Wave" },
};

const char* findName (const CommonName* table, size_t count, int index)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].index == index)
            return table[i].name;
    return nullptr;
}

template <size_t n>
const char* findName (const CommonName (&table)[n], int index)
{
    return findName (table, n, index);
}

const char* const voiceClipNames[15] = { "Vc Clip On", "Vc Clip Drive", "Vc Clip Sym", "Vc Clip Knee", "Vc Clip Mode",
                                         "Vc EQ1 On",  "Vc EQ1 Freq",   "Vc EQ1 Gain", "Vc EQ1 Q",     "Vc EQ1 Mst Gain",
                                         "Vc EQ2 On",  "Vc EQ2 Freq",   "Vc EQ2 Gain", "Vc EQ2 Q",     "Vc EQ2 Mst Gain" };

// Page names by type, slots 17-48 (index slot - 17); null or "" for an empty name.
const char* pageName (int type, int slot)
{
    static const char* const drawbar[32] = { nullptr,     nullptr,  nullptr,  "Perc Trig", "Percussion",   "Perc Level", "Perc Decay",
                                             "Perc Harm", "16    ", "5 1/3",  "8     ",    "4     ",       "2 2/3",      "2     ",
                                             "1 3/5",     "1 1/3",  "1     ", "Key Click", "Click Length", "Off Click" };
    static const char* const sample[32] = { nullptr,   "Bank",      "Wave",       "Force Mono",        "Wave -> Formant",
                                            "Formant", "Velocity",  "Random",     "String Leg Max Up", "String Leg Max Down",
                                            nullptr,   "Leg>Start", "Leg>Attack", "Leg>F.Attack",      nullptr,
                                            nullptr,   "Vel Offs",  "Vel Scale",  "Vel Rnd",           "Stereo Width" };
    static const char* const wavetable[32] = {
        nullptr,     "Bank",     "Wave",    nullptr,  "Sync",   "Semi",  "Cent",    "Wavetable Aliasing", nullptr, nullptr, nullptr,
        "Osc2 Wave", "Osc2 Mix", "Num Osc", "Spread", "Detune", "Focus", "Voicing", "Random Phase"
    };
    static const char* const fm[32] = { "Coarse",     "Fine",     "Thru Mix", "Depth",     "Vel Sens",   "Lo Scale",  "Breakpoint",
                                        "Hi Scale",   "Coarse",   "Fine",     "Keytrack",  "Depth",      "Vel Sens",  "Lo Scale",
                                        "Breakpoint", "Hi Scale", "Env Rate", "Env Level", "LF Carrier", "Vel->Decay" };
    static const char* const analog[32] = {
        "Filter",    "Osc1 Phase", "Wave",          "Highpass Filter",    "Osc1 Mix", "Semi",    "Cent",  "Minimum Pulse Width",
        "Osc2 Semi", "Osc2 Cent",  "Osc2 Wave",     "Osc3 Wave",          "Osc3 Mix", "Sub Osc", "Noise", "Osc3 Filter Mod",
        "Osc2 Mix",  "Wavetable",  "-- REMOVED --", "Wavetable Aliasing", "Osc3 Mute"
    };
    const int i = slot - 17;
    switch (type)
    {
        case KalixElement::effectType:
            if (slot == 19)
                return "FX";
            if (slot == 20)
                return "Aux Out";
            if (slot >= 21 && slot <= 24)
            {
                static const char* const sends[4] = { "FX Send 1", "FX Send 2", "FX Send 3", "FX Send 4" };
                return sends[slot - 21];
            }
            return nullptr;
        case KalixElement::drawbarType: return drawbar[i];
        case KalixElement::sampleType: return sample[i];
        case KalixElement::wavetableType: return wavetable[i];
        case KalixElement::fmType: return fm[i];
        case KalixElement::analogType: return analog[i];
        default: return nullptr;
    }
}
} // namespace

//==============================================================================
void KalixElement::getParameterName (int index, char* out) const
{
    if (index == 256)
        return;
    const int s = foldIndex (index);
    if (s < 0)
    {
        out[0] = 0;
        return;
    }
    if (s >= 237)
        return; // parameters without a name of their own: the buffer is left as it is

    if (s >= 17 && s <= 48)
    {
        if (256 + 32 * type + s > 453 || type < 0)
        {
            out[0] = 0;
            return;
        }
        if (type == effectType && s >= 25 && s <= 36)
        {
            if (KFX* fx = effect.load (std::memory_order_acquire))
                fx->getParameterName (s - 25, out);
            return;
        }
        if (type == sampleType && s == 22 && drumZone != 0)
        {
            put (out, "Drum Sel");
            return;
        }
        const char* name = pageName (type, s);
        put (out, name != nullptr ? name : "");
        return;
    }

    if (s >= 222)
    {
        put (out, voiceClipNames[s - 222]);
        return;
    }
    if (s >= 172)
    {
        static const char* const fields[5] = { " %d Src", " %d Mod", " %d Param", " %d Dest", " %d Depth" };
        format (out, fields[(s - 172) % 5], (s - 167) / 5);
        return;
    }

    const char* name = nullptr;
    if (model == 14)
        name = findName (model14Names, s);
    if (name == nullptr && type == analogType)
        name = findName (analogNames, s);
    if (name == nullptr && s == 64 && truncToInt (7.9f * params[63]) == 3)
        name = "Fade Time";
    if (name == nullptr)
        name = findName (commonNames, s);
    put (out, name != nullptr ? name : "");
}

//==============================================================================
void KalixElement::getKnobTargetText (int knobParameter, int destination, char* out, float value) const
{
    const int d = (destination != 0 ? 1 : 0) + (knobParameter == 14 ? 0 : 2);
    const KalixElement& target = owner != nullptr ? *owner : *this;
    target.getParameterText (knobDestinations[d], out, value, true);
}

void KalixElement::getParameterText (int index, char* out, float value, bool modulated) const
{
    const int s = foldIndex (index);
    if (s < 0)
    {
        out[0] = 0;
        return;
    }

    float v = value == -1.0f ? params[s] : value;
    if (modulated)
    {
        if (modulationBytes[s] != 0)
            v = applyKnobModulation (-(int) modulationBytes[s], v);
        if (companion1 != nullptr && companion1->modulationBytes[s] != 0)
            v = companion1->applyKnobModulation (-(int) companion1->modulationBytes[s], v);
        if (companion2 != nullptr && companion2->modulationBytes[s] != 0)
            v = companion2->applyKnobModulation (-(int) companion2->modulationBytes[s], v);
    }
    const bool m14 = model == 14;

    if (s >= 17 && s <= 48)
    {
        const int page = 256 + 32 * type + s;
        auto itemName = [this, out] (int itemType, int bank, int item)
        {
            out[0] = 0;
            if (content != nullptr)
                content->getItemName (itemType, bank, item, out, textBytes);
        };
        switch (page)
        {
            // Effect page
            case 275:
                if (KFX* fx = effect.load (std::memory_order_acquire))
                    fx->getParameterName (-1, out);
                return;
            case 276:
            {
                const int n = truncToInt (15.9f * v);
                if (n < 2)
                    pick (out, n, { "Off", "Split" });
                else
                    format (out, "Out +%d", n - 2);
                return;
            }
            case 277:
            case 278:
            case 279:
            case 280: kalix::volumeText (out, v); return;

            // Drawbar page
            case 306: itemName (5, truncToInt (128.9f * v), -1); return;
            case 307: itemName (5, (waveSelection >> 8) & 0xFF, truncToInt (128.9f * v)); return;
            case 308: pick (out, truncToInt (3.9f * v), { "Normal", "Velocity", "Mono", "Poly" }); return;
            case 309: onOff (out, v, false); return;
            case 310: put (out, v > 0.5f ? "Loud" : "Soft"); return;
            case 311: put (out, v > 0.5f ? "Fast" : "Slow"); return;
            case 312: put (out, v > 0.5f ? "3rd" : "2nd"); return;

            // Sample page
            case 338: itemName (2, truncToInt (128.9f * v), -1); return;
            case 339: itemName (2, (sampleSelection >> 8) & 0xFF, truncToInt (128.9f * v)); return;
            case 340:
            case 341: onOff (out, v, true); return;
            case 342: format (out, "Frmnt %+d", truncToInt (24.0f * v + 0.5f) - 12); return;
            case 343: format (out, "%+.1f", (double) (24.0f * v - 12.0f)); return;
            case 344: format (out, "+/- %.1f", (double) (12.0f * v)); return;
            case 345:
            case 346: format (out, "%.0f", (double) (1 + truncToInt (35.1f * v))); return;
            case 353: format (out, "%+.0f", (double) (256.0f * v - 128.0f)); return;
            case 354: format (out, "%+.0f %%", (double) (400.0f * v - 100.0f)); return;
            case 355: format (out, "+/- %.0f", (double) (64.0f * v)); return;
            case 356: format (out, "%+.0f %%", (double) (100.0f * v)); return;

            // Wavetable page
            case 369: put (out, " "); return;
            case 370: itemName (3, truncToInt (128.9f * v), -1); return;
            case 371: itemName (3, (waveSelection >> 8) & 0xFF, truncToInt (128.9f * v)); return;
            case 373: onOff (out, v, true); return;
            case 374:
            case 438:
            case 441: format (out, "%+d", truncToInt (48.0f * v + 0.5f) - 24); return;
            case 375:
            case 439:
            case 442: format (out, "%+.1f", (double) (200.0f * signedSquare (v))); return;
            case 380: pick (out, truncToInt (7.9f * v), { "Saw", "Square", "Tri", "Saw+Tri", "Noise", "Tab x Nse", "Tab x Tri" }); return;
            case 382:
            {
                static const int counts[6] = { 1, 2, 3, 5, 7, 9 };
                const int i = truncToInt (5.9f * v);
                format (out, "%d", counts[i < 0 ? 0 : (i > 5 ? 5 : i)]);
                return;
            }
            case 386: pick (out, truncToInt (6.9f * v), { "+0", "+12", "-12", "+0/+12", "+0/-12", "+7", "-5" }); return;

            // FM page
            case 401:
            case 409: format (out, "%.1f", (double) kalix::halfStepValue (v)); return;
            case 402:
            case 410: format (out, "%.4f", (double) (0.5f * v * v)); return;
            case 406:
            case 408:
            case 414:
            case 416: format (out, "%.0f %%", (double) (200.0f * v - 100.0f)); return;
            case 407:
            case 415: noteName (out, truncToInt (127.9f * v)); return;
            case 417: kalix::envelopeTimeText (out, v); return;
            case 418:
                if (v <= 0.5f)
                    format (out, "To %.0f %%", (double) (200.0f * v));
                else
                    format (out, "From %.0f %%", (double) (200.0f - 200.0f * v));
                return;
            case 419:
                if (v <= 0.05f)
                    put (out, "OFF");
                else
                    format (out, "%.2f Hz", (double) (50.0f * v * v * v * v));
                return;

            // Analog page
            case 433: put (out, v > 0.5f ? "Analog" : "Digital"); return;
            case 434: put (out, v > 0.5f ? "Inverted" : "Normal"); return;
            case 435:
            case 443:
                pick (out, truncToInt (7.9f * v),
                      { "Saw Sync", "Sqr Sync", "Sqr PWM", "Saw Pitch", "Sqr Pitch", "Saw Unison", "Wavetable" });
                return;
            case 440: format (out, "%.1f %%", (double) (10.0f * v)); return;
            case 444: pick (out, truncToInt (7.9f * v), { "Saw", "Square", "Tri" }); return;
            case 450: itemName (3, 0, truncToInt (128.9f * v)); return;
            case 453: onOff (out, v, true); return;
            default: break;
        }
        if (type == effectType && s >= 25 && s <= 36)
        {
            if (KFX* fx = effect.load (std::memory_order_acquire))
                fx->getParameterText (s - 25, out, v);
            return;
        }
        if (type == drawbarType && s >= 25 && s <= 33)
        {
            format (out, "%d", truncToInt (8.9f * v));
            return;
        }
        percent (out, v);
        return;
    }

    if (s >= 172 && s <= 221)
    {
        const ModulationSlot& slot = modulationSlots[(s - 172) / 5];
        switch ((s - 172) % 5)
        {
            case 0:
            {
                const int n = truncToInt (71.9f * v);
                if (n >= 0 && n <= 28)
                    put (out, sourceNames[n]);
                else if (n <= 44)
                    format (out, "Row %d", n - 28);
                else
                    out[0] = 0;
                return;
            }
            case 1:
            {
                const int n = truncToInt (71.9f * v);
                if (n >= 0 && n <= 28)
                    put (out, sourceNames[n]);
                else if (n <= 57)
                    put (out, modifierNames[n - 29]);
                else
                    out[0] = 0;
                return;
            }
            case 2:
            {
                const float p = 2.0f * v - 1.0f;
                switch (slot.modifier)
                {
                    case modAdd:
                    case modMultiply:
                    case modDrive: format (out, "%+.3f", (double) (10.0f * p * p * p)); return;
                    case modSine: format (out, "%.2f cyc", (double) (4.0f * p)); return;
                    case modQuant1:
                    case modQuant2: format (out, "%d", 2 + truncToInt (30.9f * v * v)); return;
                    case modSampleHold:
                    case modDrift:
                    case modLogLag:
                    case modLinLag:
                    case modPeakHold:
                    case modDiffHold: kalix::envelopeTimeText (out, v); return;
                    case modSineAmp:
                    case modSineFreq: format (out, "%.2f Hz", std::pow (10.0, (double) p)); return;
                    case modLinRamp:
                    case modDelayRamp:
                    case modExpRamp:
                    case modLogRamp:
                    case modTriEnv:
                    case modGateEnv:
                    {
                        char time[32];
                        kalix::envelopeTimeText (time, std::fabs (p));
                        format (out, "%s%s", v <= 0.5f ? "-" : "+", time);
                        return;
                    }
                    default: format (out, "%+.1f %%", (double) (100.0f * p)); return;
                }
            }
            case 3:
            {
                const int n = truncToInt (15.9f * v);
                if (n == 2 && type == analogType)
                    put (out, "Osc1 Wave");
                else if (n == 9)
                    put (out, type == wavetableType ? "Osc1 Pitch" : (type == analogType ? "Osc2 Wave" : ""));
                else
                    pick (out, n,
                          { "", "Pitch", "Wave", "Cutoff", "Reso", "Amp", "Pan", "LFO3 Rate", "Mod Env", "", "WT Spread", "WT Focus",
                            "WT Detune", "Voice Clip", "Vc EQ1 Frq", "Vc EQ2 Frq" });
                return;
            }
            default:
            {
                const float d = std::fabs (v - 0.5f) * 4.0f * (v - 0.5f);
                if (slot.destination == 1)
                    format (out, "%+.2f", (double) (12.0f * d));
                else
                    format (out, "%+.1f %%", (double) (100.0f * d));
                return;
            }
        }
    }

    switch (s)
    {
        case 0: put (out, v <= 0.5f ? "On" : "Off"); return;
        case 1: pick (out, truncToInt (15.9f * v), { "Effect", "Drawbar", "Sample", "Wavetable", "FM", "Analog", "Model" }, " "); return;
        case 2:
        case 147:
        case 149: onOff (out, v, true); return;
        case 3:
            if (v <= 0.5f)
                put (out, ecoVariant == 0 ? "(ECO)" : "ECO");
            else
                put (out, ecoVariant == 1 ? "(XXL)" : "XXL");
            return;
        case 4:
        case 5: pick (out, truncToInt (3.9f * v), { "Positive", "Negative", "Bipolar", "Switch" }); return;
        case 6:
        case 8:
        case 10:
        case 12:
        {
            // The destination the same value selects.
            const int t = truncToInt (235.9f * v);
            out[0] = 0;
            getParameterName (16 + (t < 0 ? 0 : (t > 235 ? 235 : t)), out);
            return;
        }
        case 7:
        case 9:
        case 11:
        case 13: format (out, "%+.1f", (double) (200.0f * v - 100.0f)); return;
        case 49:
        case 50: noteName (out, truncToInt (127.9f * v)); return;
        case 51:
        case 54: format (out, "%d", truncToInt (127.9f * v * v)); return;
        case 52:
        case 53: format (out, "%d", truncToInt (127.9f * v)); return;
        case 55:
            pick (out, truncToInt (15.9f * v),
                  { "None", "Mod Wheel Up", "Mod Wheel Down", "Sustain Up", "Sustain Down", "Odd Patch Note", "Even Patch Note",
                    "Odd Elem Note", "Even Elem Note", "No Arp" },
                  " ");
            return;
        case 56:
        {
            const int n = truncToInt (15.9f * v);
            if (n >= 5)
                format (out, "Mute Group %d", n - 4);
            else
                pick (out, n, { "None", "Mute Same Note", "Mute Other Elems", "Mute Whole Patch", "None" });
            return;
        }
        case 57: pick (out, truncToInt (4.9f * v), { "Off (Poly)", "Lowest Note", "Highest Note", "First Note", "Last Note" }); return;
        case 58: format (out, "%d", 1 + truncToInt (47.9f * v)); return;
        case 59:
        case 77:
            if (m14)
                noteName (out, truncToInt (127.9f * v));
            else
                put (out, v > 0.5f ? "Analog" : "Digital");
            return;
        case 60:
        {
            const int n = truncToInt (7.9f * v);
            if (n == 0)
                put (out, "OFF");
            else
                format (out, "%d voices", n + 1);
            return;
        }
        case 61: format (out, "%.1f c", (double) (100.0f * v * v * v)); return;
        case 63: pick (out, truncToInt (7.9f * v), { "Off", "Time", "Tempo", "Note Off" }, " "); return;
        case 64:
            if (truncToInt (7.9f * params[63]) == 2)
                kalix::syncDivisionText (out, 1.0f - v);
            else
                kalix::envelopeTimeText (out, v);
            return;
        case 65:
        case 68:
        case 81:
        case 89:
        case 91:
        case 93:
        case 95:
        case 97:
        case 99:
        case 100:
        case 105:
        case 108:
        case 110:
        case 114:
        case 117:
        case 118:
        case 119:
        case 120:
        case 129:
        case 132:
        case 133:
        case 134:
        case 135:
        case 137:
        case 141:
        case 143:
            if (m14)
                format (out, "%d", truncToInt (127.9f * v));
            else
                bipolarPercent (out, v);
            return;
        case 67:
            if (type == analogType)
                format (out, "%.0f deg", (double) (360.0f * v));
            else
                percent (out, v);
            return;
        case 70: format (out, "%+d", truncToInt (8.0f * v + 0.5f) - 4); return;
        case 71: format (out, "%+d", truncToInt (24.0f * v + 0.5f) - 12); return;
        case 72:
        {
            const float d = signedSquare (v);
            if (std::fabs (d) < 0.00025f)
                put (out, " 0.0");
            else
                format (out, "%+.1f", (double) (200.0f * d));
            return;
        }
        case 73: format (out, "%+.2f", (double) (400.0f * v - 100.0f)); return;
        case 74: format (out, "%.3f cents", (double) (12.0f * v * v * v * v)); return;
        case 75: put (out, v > 0.5f ? "Receive" : "Ignore"); return;
        case 76:
            if (m14)
                put (out, v > 0.5f ? "On" : "Off");
            else
                pick (out, truncToInt (2.9f * v), { "Off", "Legato", "On" });
            return;
        case 78: kalix::envelopeTimeText (out, m14 ? 0.5f * v : v); return;
        case 79:
            if (! m14)
                bipolarPercent (out, v);
            else if (truncToInt (128.9f * v) == 128)
                put (out, "Always");
            else
                format (out, "%d", truncToInt (128.9f * v));
            return;
        case 80:
            if (m14)
                format (out, "%.0f ms", (double) (200.0f * v));
            else
                format (out, "%+.2f", (double) (144.0f * signedSquare (v)));
            return;
        case 82:
            if (m14)
                kalix::envelopeTimeText (out, 0.5f * v);
            else
                format (out, "%+.2f", (double) (144.0f * signedSquare (v)));
            return;
        case 83:
            if (m14)
            {
                put (out, v > 0.5f ? "Old & New Voice" : "New Voice Only");
                return;
            }
            [[fallthrough]];
        case 84:
            pick (out, truncToInt (4.9f * v), { "Start New Voice", "All Modulation", "Filt+Amp Env", "Filt Env", "New Pitch Only" });
            return;
        case 85:
            pick (out, truncToInt (15.9f * v),
                  { "OFF", "Constant", "Sine", "Triangle", "Sawtooth", "Square", "S+H Random", "S+H Alternate", "Random Drift",
                    "Slow Drift" },
                  " ");
            return;
        case 86: pick (out, truncToInt (4.9f * v), { "Off", "First Note", "Each Note", "Tempo + Note", "Tempo + Beat" }); return;
        case 87:
            if (truncToInt (4.9f * params[86]) > 2)
                kalix::syncDivisionText (out, v);
            else
                format (out, "%.2f Hz", (double) std::exp (6.8024f * v - 3.4012f));
            return;
        case 88:
            if (v > 0.9f)
                put (out, "Random");
            else
                format (out, "%.0f deg", (double) (400.0f * v));
            return;
        case 90:
        case 92:
        case 94:
        case 96:
        case 111:
        case 112:
        case 115:
        case 126:
        case 127:
        case 130: kalix::envelopeTimeText (out, v); return;
        case 98:
            switch (type)
            {
                case sampleType:
                    if (waveToFormant != 0)
                        format (out, "Formant: %.0f %%", (double) (200.0f * v - 100.0f));
                    else
                        format (out, "Smp-Start: %.0f %%", (double) (100.0f * v));
                    return;
                case wavetableType: format (out, "Tab-Pos: %.0f %%", (double) (100.0f * v)); return;
                case fmType: format (out, "FM Mod: %.0f %% ", (double) (100.0f * v)); return;
                case analogType:
                {
                    const char* label = nullptr;
                    switch (osc1Wave)
                    {
                        case 0:
                        case 1: label = "Sync-F"; break;
                        case 2: label = "PW"; break;
                        case 3:
                        case 4: label = "Pitch"; break;
                        case 5: label = "Detune"; break;
                        case 6: label = "Tab-Pos"; break;
                        default: break;
                    }
                    if (label != nullptr)
                        format (out, "%s: %.0f %%", label, (double) (100.0f * v));
                    else
                        put (out, "-");
                    return;
                }
                default: put (out, "-"); return;
            }
        case 103:
        {
            const int n = truncToInt (15.9f * v);
            if (n >= 9)
                format (out, "(%d)", n);
            else
                pick (out, n, { "Off", "Low 24", "Low 12", "Band 18", "Band 12", "High 12", "Peak EQ", "Presence", "Damper" });
            return;
        }
        case 107: format (out, "%+.0f %%", (double) (400.0f * params[107] - 100.0f)); return;
        case 124: format (out, "%.0f ms", (double) (1000.0f * v * v)); return;
        case 138: put (out, v > 0.5f ? "On" : "Amp Env Only"); return;
        case 139: kalix::volumeText (out, v); return;
        case 140: kalix::panText (out, v); return;
        case 144: pick (out, truncToInt (2.9f * v), { "Low", "Normal", "High" }); return;
        case 145:
        case 146:
        {
            const int n = truncToInt (7.9f * v);
            if (n == 0 || n == 7)
                put (out, "None");
            else
                format (out, "Knob %d", n);
            return;
        }
        case 148: noteName (out, pn[148]); return;
        case 150: kalix::envelopeTimeText (out, m14 ? 0.3f * v : v); return;
        case 155:
            if (m14)
                put (out, v > 0.5f ? "Leg" : "No Leg");
            else
                put (out, v > 0.5f ? "Spike" : "Glitch");
            return;
        case 222:
        case 227:
        case 232: onOff (out, v, false); return;
        case 226: pick (out, truncToInt (3.9f * v), { "Post Filter", "Pre Filter", "Post Filter (OS)", "Pre Filter (OS)" }); return;
        case 228:
        case 233: format (out, "%.0f Hz", (double) (20.0f + 15980.0f * v * v)); return;
        case 229:
        case 234: format (out, "%.1f dB", (double) (96.0f * v - 48.0f)); return;
        case 230:
        case 235: format (out, "%.1f", (double) (9.8f * v + 0.2f)); return;
        case 231:
        case 236: format (out, "%.1f dB", (double) (48.0f * v - 24.0f)); return;
        default: percent (out, v); return;
    }
}
