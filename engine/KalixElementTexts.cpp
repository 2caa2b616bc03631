// Names and display texts of element parameters: the common parameters, the modulation slots,
// the voice clip and equaliser, and the page of every element type.

#include "engine/KalixElement.h"

#include "effects/KFX.h"
#include "helpers/KalixHelpers.h"
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "engine/ElementParameters.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using kalix::truncToInt;

namespace ep = ElementParameter;
namespace fmt = ContentBankFormat;

namespace
{
// Size of the buffers the texts are written to. put fills that many bytes and format is given it
// as its limit, so every out pointer handed to them needs room for 64 bytes, however short the
// text is.
constexpr int textBytes = 64;

// Copies a fixed text into the caller's buffer. strncpy fills the rest of its 63 bytes with zeros,
// so even "On" writes to the whole 64 bytes. text must not be null, which is why callers turn a
// missing name into "" first.
void put (char* out, const char* text)
{
    std::strncpy (out, text, textBytes - 1);
    // strncpy adds no terminator when the text has 63 characters or more, so the last byte is set
    // by hand and a longer text is cut.
    out[textBytes - 1] = 0;
}

// The parameter fmt hides the namespace alias of the same name inside this function. Callers cast
// float values to double to match the %f style formats.
template <typename... Args>
void format (char* out, const char* fmt, Args... args)
{
    platform::formatText (out, textBytes, fmt, args...);
}

// Entry i of the list, or otherwise for an i outside it.
void pick (char* out, int i, std::initializer_list<const char*> names, const char* otherwise = "")
{
    // The range test makes a short list usable with a wide number: a number past the last name
    // gives the fallback text instead of reading beyond the list. With 7 names, i = 6 gives the
    // last one and i = 7 gives otherwise.
    put (out, (i >= 0 && i < (int) names.size()) ? names.begin()[i] : otherwise);
}

void percent (char* out, float v) { kalix::percentText (out, v); }
// Maps 0..1 to -100..+100 with the middle as zero: 0.25 reads "-50 %", 0.5 reads "+0 %" and 1
// reads "+100 %".
void bipolarPercent (char* out, float v) { format (out, "%+.0f %%", (double) (200.0f * v - 100.0f)); }
// The value must be above 0.5 to count as on, so exactly 0.5 reads as off. upperCase selects the
// spelling, which differs between parameters.
void onOff (char* out, float v, bool upperCase) { put (out, v > 0.5f ? (upperCase ? "ON" : "On") : (upperCase ? "OFF" : "Off")); }
void noteName (char* out, int note) { kalix::noteNumberToText (out, note, false); }

// abs(v - 0.5) × (v - 0.5): the squared curve of the fine-tune style parameters.
float signedSquare (float v) { return std::fabs (v - 0.5f) * (v - 0.5f); }

// Indexed by the source number of a modulation slot, where 0 is no source and has an empty name.
// The modifier field uses the same table for its numbers below mm::firstShaping, so a change of
// order here changes both texts.
const char* const sourceNames[29] = { "",           "Constant",   "Random",     "Velocity", "Key",    "Pitch",   "Mod Wheel", "Aftertouch",
                                      "Pitch Bend", "Breath Ctl", "Expression", "Foot Ctl", "SusPed", "SoftPed", "Knob 1",    "Knob 2",
                                      "Knob 3",     "Knob 4",     "Knob 5",     "Knob 6",   "Scale2", "Seq 1",   "Seq 2",     "LFO 1",
                                      "LFO 2",      "LFO 3",      "Mod Env",    "Filt Env", "Amp Env" };

// Indexed by modifier number minus mm::add, so the order must follow the numbers in
// ModulationModifier. writeModifierParameterText decides by the same numbers how the slot's
// parameter is shown.
const char* const modifierNames[29] = { "Add",      "Multiply",  "Drive",     "Clip +",     "Clip -",   "Rect +",   "Rect -",  "Curve",
                                        "Sine",     "Exp",       "Log",       "Switch",     "Quant 1",  "Quant 2",  "S+H",     "Drift",
                                        "Sine Amp", "Sine Freq", "Lin Ramp",  "Delay Ramp", "Exp Ramp", "Log Ramp", "Tri Env", "Gate Env",
                                        "Log Lag",  "Lin Lag",   "Peak Hold", "Diff Hold",  "X-Fade" };

namespace mm = ModulationModifier;

// Names of the common parameters that are not empty.
struct CommonName
{
    // The parameter number as foldIndex returns it, not the raw index a caller passes in.
    int index;
    const char* name;
};
// The table is searched by index, so its order is free, but the first entry wins if a parameter
// were listed twice. The entry for KnobDestinationFirst is "OFF" because knob destinations are
// named by counting on from that parameter, which makes destination 0 read as off.
const CommonName commonNames[] = {
    { ep::Mute, "Mute" },
    { ep::ElementType, "Element Type" },
    { ep::ReceiveKnobMix, "Receive CC/EE" },
    { ep::EcoMode, "ECO Mode" },
    { ep::Knob1Mode, "Mode" },
    { ep::Knob2Mode, "Mode" },
    { ep::Knob1Destination1, "Dest 1" },
    { ep::Knob1Depth1, "Depth 1" },
    { ep::Knob1Destination2, "Dest 2" },
    { ep::Knob1Depth2, "Depth 2" },
    { ep::Knob2Destination1, "Dest 1" },
    { ep::Knob2Depth1, "Depth 1" },
    { ep::Knob2Destination2, "Dest 2" },
    { ep::Knob2Depth2, "Depth 2" },
    { ep::Knob1, "Knob (test only)" },
    { ep::Knob2, "Knob (test only)" },
    { ep::KnobDestinationFirst, "OFF" },
    { ep::KeyRangeLow, "Keyrange Low" },
    { ep::KeyRangeHigh, "Keyrange High" },
    { ep::KeyRangeFade, "Keyrange X-fade" },
    { ep::VelocityLow, "Velocity Low" },
    { ep::VelocityHigh, "Velocity High" },
    { ep::VelocityFade, "Velocity X-fade" },
    { ep::TriggerCondition, "Trigger Condition" },
    { ep::MuteCondition, "Mute Condition" },
    { ep::MonoMode, "Mono Mode" },
    { ep::MaxVoices, "Max Voices" },
    { ep::EnvelopeMode, "Envelope Mode" },
    { ep::UnisonVoices, "Mono Unison Voices" },
    { ep::UnisonDetune, "Unison Voice Detune" },
    { ep::UnisonPan, "Unison Voice Pan" },
    { ep::NoteDelay, "Note Delay" },
    { ep::DelayTime, "Delay Time" },
    { ep::VelocityToDelay, "Velocity to Delay" },
    { ep::RandomDelay, "Random Delay" },
    { ep::StartPoint, "Sample Startpoint" },
    { ep::VelocityToStart, "Velocity to Startpoint" },
    { ep::RandomStart, "Random Startpoint" },
    { ep::Octave, "Octave" },
    { ep::Semitones, "Semitones" },
    { ep::Cents, "Cents" },
    { ep::PitchKeytrack, "Pitch Keytrack" },
    { ep::RandomPitch, "Random Pitch" },
    { ep::ReceivePitchBend, "Patch Pitch Bend" },
    { ep::Glide, "Glide" },
    { ep::GlideType, "Type" },
    { ep::GlideTime, "Time" },
    { ep::VelocityToGlideTime, "Vel>Time" },
    { ep::AttackBend, "Attack Bend" },
    { ep::VelocityToBendDepth, "Vel>Depth" },
    { ep::ReleaseBend, "Release Bend" },
    { ep::LegatoRetrigger, "Legato Retrig" },
    { ep::MonoReleaseRetrigger, "Mono Release Retrig" },
    { ep::Lfo3Wave, "(Poly) LFO3 Wave" },
    { ep::Lfo3Sync, "Sync" },
    { ep::Lfo3Rate, "Rate" },
    { ep::Lfo3Phase, "Phase" },
    { ep::ModEnvLevel1, "Level 1" },
    { ep::ModEnvTime1, "Time 1" },
    { ep::ModEnvLevel2, "Level 2" },
    { ep::ModEnvTime2, "Time 2" },
    { ep::ModEnvLevel3, "Level 3" },
    { ep::ModEnvTime3, "Time 3" },
    { ep::ModEnvSustain, "Sustain Level" },
    { ep::ModEnvRelease, "Release Time" },
    { ep::ModEnvLevel5, "Level 5" },
    { ep::Wave, "Wave" },
    { ep::KeyToWave, "Key to Waveform" },
    { ep::VelocityToWave, "Vel to Waveform" },
    { ep::RandomWave, "Random Waveform" },
    { ep::FilterMode, "Mode" },
    { ep::Resonance, "Resonance" },
    { ep::VelocityToResonance, "Vel to Resonance" },
    { ep::Cutoff, "Cutoff" },
    { ep::CutoffKeytrack, "Key" },
    { ep::VelocityToCutoff, "Velocity" },
    { ep::RandomCutoff, "Random Cutoff" },
    { ep::FilterEnvDepth, "Env2" },
    { ep::FilterAttack, "F. Attack" },
    { ep::FilterDecay, "F. Decay" },
    { ep::FilterSustain, "F. Sustain" },
    { ep::FilterFade, "F. Fade Up/Down" },
    { ep::FilterRelease, "F. Release" },
    { ep::FilterDecayCurve, "F. Decay Curve" },
    { ep::FilterVelocityToLevel, "F. Velocity to Level" },
    { ep::FilterVelocityToAttack, "F. Velocity to Attack" },
    { ep::FilterVelocityToDecay, "F. Velocity to Decay" },
    { ep::FilterDecayKeytrack, "F. Dec/Rel Keytrack" },
    { ep::TempoToEnvRates, "Tempo to Env Rates" },
    { ep::VoiceMuteFadeout, "Voice Mute Fadeout" },
    { ep::NoteOnClick, "Note-on Click" },
    { ep::AmpAttack, "Attack" },
    { ep::AmpDecay, "Decay" },
    { ep::AmpSustain, "Sustain" },
    { ep::AmpFade, "Fade Up/Down" },
    { ep::AmpRelease, "Release" },
    { ep::AmpDecayCurve, "Decay Curve" },
    { ep::AmpVelocityToLevel, "Velocity to Level" },
    { ep::AmpVelocityToAttack, "Velocity to Attack" },
    { ep::AmpVelocityToDecay, "Velocity to Decay" },
    { ep::AmpDecayKeytrack, "Decay Keytrack" },
    { ep::AmpReleaseKeytrack, "Release Keytrack" },
    { ep::ReceiveVelocity, "Receive Velocity" },
    { ep::OutputLevel, "Output Level" },
    { ep::OutputPan, "Output Pan" },
    { ep::PanKeytrack, "Pan Keytrack" },
    { ep::RandomPan, "Random Pan" },
    { ep::AlternatingPan, "Alternating Pan" },
    { ep::Priority, "Priority" },
    { ep::KnobSource1, "1.  Source" },
    { ep::KnobSource2, "2.  Source" },
    { ep::ReceiveAftertouch, "Receive AT" },
    { ep::UndampedAbove, "Undamped >" },
    { ep::ReceiveModWheel, "Receive MW" },
    { ep::BendTime, "Bend Time" },
    { ep::GlitchLength, "Glitch Length" },
    { ep::GlitchMode, "Glitch Mode" },
};

// Names that replace the common ones when the model is 14. A parameter missing here falls through
// to the later tables. The value texts of several of these parameters change with the model as
// well, so a name and its case in writePitchText or writeToneText must be kept in step.
const CommonName model14Names[] = {
    { ep::Glide, "Legato (Global!)" },      { ep::GlideType, "Legato Note Split" },
    { ep::GlideTime, "Leg Time Slow" },     { ep::VelocityToGlideTime, "No Porta Vel" },
    { ep::AttackBend, "Leg Time Fast" },    { ep::VelocityToBendDepth, "Fast Leg Velo" },
    { ep::ReleaseBend, "Porta Time Slow" }, { ep::LegatoRetrigger, "Porta Mode" },
    { ep::BendTime, "Glide Time Fast" },    { ep::GlitchMode, "Legato" },
};

// Names that replace the common ones for the analog type. Wave2 has an entry here and none in
// commonNames, so with other types its name is empty.
const CommonName analogNames[] = {
    { ep::StartPoint, "Note-on Osc Phase" }, { ep::VelocityToStart, "Vel to Osc Phase" },
    { ep::RandomStart, "Random Osc Phase" }, { ep::Wave, "Osc1 Wave" },
    { ep::KeyToWave, "Key to Osc1 Wave" },   { ep::VelocityToWave, "Vel to Osc1 Wave" },
    { ep::RandomWave, "Random Osc1 Wave" },  { ep::Wave2, "Osc2 Wave" },
};

// Linear search for a parameter number; the tables are short and need no sorting.
const char* findName (const CommonName* table, size_t count, int index)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].index == index)
            return table[i].name;
    // Null means "not in this table" and lets getParameterName try the next one. An empty string
    // would end that search.
    return nullptr;
}

// Takes the array by reference so that the compiler supplies its length, and a table can grow
// without a count being updated elsewhere.
template <size_t n>
const char* findName (const CommonName (&table)[n], int index)
{
    return findName (table, n, index);
}

// Read with s - ep::VoiceClipOn, so the order must match the parameter numbers from VoiceClipOn to
// VoiceEq2MasterGain. Too many names fail to compile, but too few leave null entries at the end,
// which put cannot copy.
const char* const voiceClipNames[ep::VoiceEq2MasterGain - ep::VoiceClipOn + 1] = {
    "Vc Clip On", "Vc Clip Drive",   "Vc Clip Sym", "Vc Clip Knee", "Vc Clip Mode", "Vc EQ1 On", "Vc EQ1 Freq",    "Vc EQ1 Gain",
    "Vc EQ1 Q",   "Vc EQ1 Mst Gain", "Vc EQ2 On",   "Vc EQ2 Freq",  "Vc EQ2 Gain",  "Vc EQ2 Q",  "Vc EQ2 Mst Gain"
};

// Page names by type, by slot - PageFirst; null or "" for an empty name.
const char* pageName (int type, int slot)
{
    // In each page table a name's place is its slot's offset from PageFirst. Entries not written
    // out are null and come out as an empty name. The spaces that fill up the drawbar names are
    // part of the text.
    static const char* const drawbar[32] = { nullptr,     nullptr,  nullptr,  "Perc Trig", "Percussion",   "Perc Level", "Perc Decay",
                                             "Perc Harm", "16    ", "5 1/3",  "8     ",    "4     ",       "2 2/3",      "2     ",
                                             "1 3/5",     "1 1/3",  "1     ", "Key Click", "Click Length", "Off Click" };
    // The "Formant" entry is not used while drumZone is set: getParameterName then writes "Drum
    // Sel" before it looks here.
    static const char* const sample[32] = { nullptr,   "Bank",      "Wave",       "Force Mono",        "Wave -> Formant",
                                            "Formant", "Velocity",  "Random",     "String Leg Max Up", "String Leg Max Down",
                                            nullptr,   "Leg>Start", "Leg>Attack", "Leg>F.Attack",      nullptr,
                                            nullptr,   "Vel Offs",  "Vel Scale",  "Vel Rnd",           "Stereo Width" };
    static const char* const wavetable[32] = {
        nullptr,     "Bank",     "Wave",    nullptr,  "Sync",   "Semi",  "Cent",    "Wavetable Aliasing", nullptr, nullptr, nullptr,
        "Osc2 Wave", "Osc2 Mix", "Num Osc", "Spread", "Detune", "Focus", "Voicing", "Random Phase"
    };
    // The two groups of eight use mostly the same names, such as "Coarse" and "Breakpoint", and
    // differ by position alone: offsets 0 to 7 are the first group, 8 to 15 the second. The rest
    // are single entries.
    static const char* const fm[32] = { "Coarse",     "Fine",     "Thru Mix", "Depth",     "Vel Sens",   "Lo Scale",  "Breakpoint",
                                        "Hi Scale",   "Coarse",   "Fine",     "Keytrack",  "Depth",      "Vel Sens",  "Lo Scale",
                                        "Breakpoint", "Hi Scale", "Env Rate", "Env Level", "LF Carrier", "Vel->Decay" };
    // The removed entry holds its place, because taking it out would move the names after it to
    // the wrong slots. The last name, "Osc3 Mute" at offset 20, also marks where getParameterName
    // stops naming page slots.
    static const char* const analog[32] = {
        "Filter",    "Osc1 Phase", "Wave",          "Highpass Filter",    "Osc1 Mix", "Semi",    "Cent",  "Minimum Pulse Width",
        "Osc2 Semi", "Osc2 Cent",  "Osc2 Wave",     "Osc3 Wave",          "Osc3 Mix", "Sub Osc", "Noise", "Osc3 Filter Mod",
        "Osc2 Mix",  "Wavetable",  "-- REMOVED --", "Wavetable Aliasing", "Osc3 Mute"
    };
    // Used as an array index without a check, so slot must lie in the page and the page must not
    // exceed the 32 entries of a table. getParameterName tests the page range before it calls.
    const int i = slot - ep::PageFirst;
    switch (type)
    {
        case KalixElement::effectType:
            if (slot == ep::EffectPageSelect)
                return "FX";
            if (slot == ep::EffectPageAuxOut)
                return "Aux Out";
            // Four sends in a row, so the offset from the first selects the name.
            if (slot >= ep::EffectPageSend1 && slot <= ep::EffectPageSend1 + 3)
            {
                static const char* const sends[4] = { "FX Send 1", "FX Send 2", "FX Send 3", "FX Send 4" };
                return sends[slot - ep::EffectPageSend1];
            }
            // The parameters of the effect itself are not named here; getParameterName asks the
            // loaded effect for them before it gets this far.
            return nullptr;
        case KalixElement::drawbarType: return drawbar[i];
        case KalixElement::sampleType: return sample[i];
        case KalixElement::wavetableType: return wavetable[i];
        case KalixElement::fmType: return fm[i];
        case KalixElement::analogType: return analog[i];
        default: return nullptr;
    }
}
// Looks up the name of a content item. The bank parameters pass -1 as item to ask for the bank,
// while the wave and set parameters pass the item's number within a bank.
void itemName (KalixContent* content, char* out, int itemType, int bank, int item)
{
    // Clearing first gives an empty text when there is no content.
    out[0] = 0;
    if (content != nullptr)
        content->getItemName (itemType, bank, item, out, textBytes);
}

// 49 steps from -24 to +24. Adding 0.5 before the cut rounds to the nearest step: 0.5 gives 24.5,
// cut to 24, shown as "+0"; 1 gives 48.5, cut to 48, shown as "+24".
void semitoneText (char* out, float v) { format (out, "%+d", truncToInt (48.0f * v + 0.5f) - 24); }
// The squared curve gives finer steps near the middle: 0.75 reads "+12.5", while the full value 1
// reads "+50.0".
void centText (char* out, float v) { format (out, "%+.1f", (double) (200.0f * signedSquare (v))); }

// Envelope mode and glide type: analog or digital; model 14 uses both as a note.
void analogOrNote (char* out, float v, bool m14)
{
    // The factor lies just below 128 so that the top value 1 gives 127 and not 128. The same
    // trick, a count less 0.1, is used through all the texts that cut a value down to a number.
    if (m14)
        noteName (out, truncToInt (127.9f * v));
    else
        put (out, v > 0.5f ? "Analog" : "Digital");
}

// The common parameters shown as a bipolar percentage.
bool isBipolar (int s)
{
    // getParameterText asks this before it picks the voice, pitch or tone writer, so a parameter
    // listed here never reaches a case there. VelocityToGlideTime is left out because model 14
    // shows it in a way of its own, which writePitchText handles.
    static const int bipolar[] = { ep::VelocityToDelay,
                                   ep::VelocityToStart,
                                   ep::VelocityToBendDepth,
                                   ep::ModEnvLevel1,
                                   ep::ModEnvLevel2,
                                   ep::ModEnvLevel3,
                                   ep::ModEnvSustain,
                                   ep::ModEnvLevel5,
                                   ep::KeyToWave,
                                   ep::VelocityToWave,
                                   ep::VelocityToResonance,
                                   ep::VelocityToCutoff,
                                   ep::FilterEnvDepth,
                                   ep::FilterFade,
                                   ep::FilterVelocityToLevel,
                                   ep::FilterVelocityToAttack,
                                   ep::FilterVelocityToDecay,
                                   ep::FilterDecayKeytrack,
                                   ep::AmpFade,
                                   ep::AmpVelocityToLevel,
                                   ep::AmpVelocityToAttack,
                                   ep::AmpVelocityToDecay,
                                   ep::AmpDecayKeytrack,
                                   ep::AmpReleaseKeytrack,
                                   ep::PanKeytrack,
                                   ep::AlternatingPan };
    for (int b : bipolar)
        if (b == s)
            return true;
    return false;
}
// The text of a modulation slot's parameter, which the slot's modifier gives its meaning.
void writeModifierParameterText (int modifier, char* out, float v)
{
    // Moves the range 0..1 to -1..+1 for the modifiers whose parameter has a sign.
    const float p = 2.0f * v - 1.0f;
    switch (modifier)
    {
        case mm::add:
        case mm::multiply:
        // The cube keeps the sign and gives fine control near zero: v = 0.75 makes p = 0.5 and
        // reads "+1.250", while v = 1 reads "+10.000".
        case mm::drive: format (out, "%+.3f", (double) (10.0f * p * p * p)); return;
        case mm::sine: format (out, "%.2f cyc", (double) (4.0f * p)); return;
        case mm::quant1:
        // Whole numbers from 2 to 32 on a squared curve: v = 0.5 gives 7.725, cut to 7, and reads
        // "9".
        case mm::quant2: format (out, "%d", 2 + truncToInt (30.9f * v * v)); return;
        case mm::sampleHold:
        case mm::drift:
        case mm::logLag:
        case mm::linLag:
        case mm::peakHold:
        // These modifiers take a time without a sign, so they use v directly and not p.
        case mm::diffHold: kalix::envelopeTimeText (out, v); return;
        case mm::sineAmp:
        // A logarithmic range from 0.1 Hz at v = 0 to 10 Hz at v = 1, with 1 Hz in the middle.
        case mm::sineFreq: format (out, "%.2f Hz", std::pow (10.0, (double) p)); return;
        case mm::linRamp:
        case mm::delayRamp:
        case mm::expRamp:
        case mm::logRamp:
        case mm::triEnv:
        case mm::gateEnv:
        {
            // The time goes to a buffer of its own first, because the sign has to stand in front
            // of it in the final text.
            char time[32];
            // The distance from the middle sets the time and the side sets the sign: v = 0.25 and
            // v = 0.75 show the same time, the first with a minus. The middle itself counts as the
            // minus side.
            kalix::envelopeTimeText (time, std::fabs (p));
            format (out, "%s%s", v <= 0.5f ? "-" : "+", time);
            return;
        }
        // The remaining modifiers, and any number not listed, read as a percentage from -100 to
        // +100.
        default: format (out, "%+.1f %%", (double) (100.0f * p)); return;
    }
}
} // namespace

//==============================================================================
void KalixElement::getParameterName (int index, char* out) const
{
    // This one index past the last parameter returns before the buffer is touched, so the caller's
    // text stays in it.
    if (index == numParameters)
        return;
    // Brings the index to the number that the tables and page tests below use. A negative result
    // means there is nothing to name, and the text is made empty.
    const int s = foldIndex (index);
    if (s < 0)
    {
        out[0] = 0;
        return;
    }
    if (s > ep::NamedLast)
        return; // parameters without a name of their own: the buffer is left as it is

    if (s >= ep::PageFirst && s <= ep::PageLast)
    {
        // The position of the last named analog slot serves as the limit for all types, so slots
        // beyond it have an empty name. The test also catches a negative type before pageName is
        // asked.
        if (ep::pageIndex (type, s) > ep::pageIndex (analogType, ep::Osc3Mute) || type < 0)
        {
            out[0] = 0;
            return;
        }
        // The effect names its own parameters, counted from 0 at EffectPageParameterFirst.
        if (type == effectType && s >= ep::EffectPageParameterFirst && s <= ep::EffectPageParameterLast)
        {
            // The pointer is loaded once, so the null test and the call use the same effect.
            // Acquire order makes what was written before a release store of the pointer visible
            // here. Without an effect the buffer is left as it was.
            if (KFX* fx = effect.load (std::memory_order_acquire))
                fx->getParameterName (s - ep::EffectPageParameterFirst, out);
            return;
        }
        // With a drum zone set, the formant slot of the sample page goes by another name, so it
        // has to be caught before the table lookup.
        if (type == sampleType && s == ep::Formant && drumZone != 0)
        {
            put (out, "Drum Sel");
            return;
        }
        const char* name = pageName (type, s);
        put (out, name != nullptr ? name : "");
        return;
    }

    // The tests go from the highest range down and check only the lower bound, so this one must
    // come before the slot test. The upper bound is the NamedLast check above, which must not
    // admit numbers past the end of voiceClipNames.
    if (s >= ep::VoiceClipOn)
    {
        put (out, voiceClipNames[s - ep::VoiceClipOn]);
        return;
    }
    if (s >= ep::ModSlotFirst)
    {
        // The entries follow the order of the fields within a slot; the remainder of the division
        // by ModSlotFields picks one.
        static const char* const fields[ep::ModSlotFields] = { " %d Src", " %d Mod", " %d Param", " %d Dest", " %d Depth" };
        // Starting one slot earlier makes the slot number count from 1. With five fields and an
        // offset of 7 from ModSlotFirst, the field is 7 % 5 = 2 and the number is 12 / 5 = 2,
        // giving " 2 Param".
        format (out, fields[(s - ep::ModSlotFirst) % ep::ModSlotFields], (s - (ep::ModSlotFirst - ep::ModSlotFields)) / ep::ModSlotFields);
        return;
    }

    // The most specific table comes first: model 14, then the analog type, then the delay special
    // case, and last the common names. Each step runs only while no name has been found.
    const char* name = nullptr;
    if (model == 14)
        name = findName (model14Names, s);
    if (name == nullptr && type == analogType)
        name = findName (analogNames, s);
    // The name of this parameter depends on the stored value of another one. Number 3 of NoteDelay
    // is "Note Off" in writeVoiceText; 0.4 for example gives 3.16, cut to 3. A display has to read
    // this name again when NoteDelay changes.
    if (name == nullptr && s == ep::DelayTime && truncToInt (7.9f * params[ep::NoteDelay]) == 3)
        name = "Fade Time";
    if (name == nullptr)
        name = findName (commonNames, s);
    // A parameter found in no table gets an empty name.
    put (out, name != nullptr ? name : "");
}

//==============================================================================
void KalixElement::getKnobTargetText (int knobParameter, int destination, char* out, float value) const
{
    // The four destinations are stored as knob 1 first and second, then knob 2 first and second.
    // Any knobParameter other than Knob1 counts as knob 2, so its second destination has index 2 +
    // 1 = 3.
    const int d = (destination != 0 ? 1 : 0) + (knobParameter == ep::Knob1 ? 0 : 2);
    // When there is an owner, the text is made from the owner's values, type and model; otherwise
    // from this element's.
    const KalixElement& target = owner != nullptr ? *owner : *this;
    // The destination number is read from this element, even when the text comes from the owner.
    // Passing true shows the value after the knobs have moved it.
    target.getParameterText (knobDestinations[d], out, value, true);
}

// Turns a parameter value into text by passing it to the writer for its range of numbers. With
// modulated set, the knob modulations are applied first. Some writers also read other stored
// parameters, so the text can depend on more than value.
void KalixElement::getParameterText (int index, char* out, float value, bool modulated) const
{
    const int s = foldIndex (index);
    if (s < 0)
    {
        out[0] = 0;
        return;
    }

    // Exactly -1 stands for "use the stored value"; it lies outside the 0..1 range of parameters.
    // Any other value is shown without being stored.
    float v = value == -1.0f ? params[s] : value;
    if (modulated)
        v = applyKnobModulations (s, v);

    // The order of the tests matters. The slot range is taken out before the open test for
    // VoiceClipOn and above. isBipolar must come before the voice, pitch and tone ranges, since
    // their writers would show an unlisted parameter as a plain percentage. Those ranges rest on
    // the parameter numbers: voice below Octave, pitch from Octave to below Lfo3Wave, tone for
    // what remains.
    if (s >= ep::PageFirst && s <= ep::PageLast)
        writePageText (s, out, v);
    else if (s >= ep::ModSlotFirst && s <= ep::ModSlotLast)
        writeModulationSlotText (s, out, v);
    else if (s >= ep::VoiceClipOn)
        writeVoiceClipText (s, out, v);
    else if (s < ep::PageFirst)
        writeSetupText (s, out, v);
    else if (isBipolar (s))
        writeBipolarText (out, v);
    else if (s < ep::Octave)
        writeVoiceText (s, out, v);
    else if (s < ep::Lfo3Wave)
        writePitchText (s, out, v);
    else
        writeToneText (s, out, v);
}

//==============================================================================
void KalixElement::writePageText (int s, char* out, float v) const
{
    // The same slot number means something different for each type, so the type must be decided
    // before the slot.
    switch (type)
    {
        case effectType: writeEffectPageText (s, out, v); return;
        case drawbarType: writeDrawbarPageText (s, out, v); return;
        case sampleType: writeSamplePageText (s, out, v); return;
        case wavetableType: writeWavetablePageText (s, out, v); return;
        case fmType: writeFmPageText (s, out, v); return;
        case analogType: writeAnalogPageText (s, out, v); return;
        default: percent (out, v); return; // the model type and types 7-15 store only
    }
}

void KalixElement::writeEffectPageText (int s, char* out, float v) const
{
    switch (s)
    {
        // The text is the one the loaded effect gives for number -1, below its own parameters, and
        // v plays no part. It therefore shows the effect that is loaded, and without one the
        // buffer is not written.
        case ep::EffectPageSelect:
            if (KFX* fx = effect.load (std::memory_order_acquire))
                fx->getParameterName (-1, out);
            return;
        case ep::EffectPageAuxOut:
        {
            // Gives 0 to 15. The first two numbers have names and the rest count outputs from
            // zero: 2 reads "Out +0" and 15 reads "Out +13".
            const int n = truncToInt (15.9f * v);
            if (n < 2)
                pick (out, n, { "Off", "Split" });
            else
                format (out, "Out +%d", n - 2);
            return;
        }
        case ep::EffectPageSend1:
        case ep::EffectPageSend1 + 1:
        case ep::EffectPageSend1 + 2:
        case ep::EffectPageSend1 + 3: kalix::volumeText (out, v); return;
        default: break;
    }
    if (s >= ep::EffectPageParameterFirst && s <= ep::EffectPageParameterLast)
    {
        // The effect formats its own values, numbered as in getParameterName, and again nothing is
        // written when no effect is loaded.
        if (KFX* fx = effect.load (std::memory_order_acquire))
            fx->getParameterText (s - ep::EffectPageParameterFirst, out, v);
        return;
    }
    percent (out, v);
}

void KalixElement::writeDrawbarPageText (int s, char* out, float v) const
{
    switch (s)
    {
        // 129 steps, 0 to 128, select the bank.
        case ep::DrawbarBank: itemName (content, out, fmt::drawbarItem, truncToInt (128.9f * v), -1); return;
        // The set's name needs its bank as well, which is taken from bits 8 to 15 of
        // waveSelection: 0x0305 means bank 3. Only the item number comes from v, so a passed value
        // previews sets of the current bank.
        case ep::DrawbarSet: itemName (content, out, fmt::drawbarItem, (waveSelection >> 8) & 0xFF, truncToInt (128.9f * v)); return;
        case ep::PercussionTrigger: pick (out, truncToInt (3.9f * v), { "Normal", "Velocity", "Mono", "Poly" }); return;
        case ep::Percussion: onOff (out, v, false); return;
        case ep::PercussionLevel: put (out, v > 0.5f ? "Loud" : "Soft"); return;
        case ep::PercussionDecay: put (out, v > 0.5f ? "Fast" : "Slow"); return;
        case ep::PercussionHarmonic: put (out, v > 0.5f ? "3rd" : "2nd"); return;
        default: break;
    }
    // The drawbars have nine positions, 0 to 8: 0.5 gives 4.45 and reads "4".
    if (s >= ep::DrawbarFirst && s <= ep::DrawbarLast)
        format (out, "%d", truncToInt (8.9f * v));
    else
        percent (out, v);
}

void KalixElement::writeSamplePageText (int s, char* out, float v) const
{
    switch (s)
    {
        case ep::SampleBank: itemName (content, out, fmt::sampleItem, truncToInt (128.9f * v), -1); return;
        // As with the drawbar sets, the bank comes from the current selection and only the item
        // from v, here with the sample's own selection field.
        case ep::SampleWave: itemName (content, out, fmt::sampleItem, (sampleSelection >> 8) & 0xFF, truncToInt (128.9f * v)); return;
        case ep::ForceMono:
        case ep::WaveToFormant: onOff (out, v, true); return;
        // Rounded whole steps from -12 to +12, with 0.5 as "+0".
        case ep::Formant: format (out, "Frmnt %+d", truncToInt (24.0f * v + 0.5f) - 12); return;
        case ep::SampleVelocity: format (out, "%+.1f", (double) (24.0f * v - 12.0f)); return;
        case ep::SampleRandom: format (out, "+/- %.1f", (double) (12.0f * v)); return;
        case ep::LegatoMaxUp:
        // 1 to 36 in whole steps: the full value gives 35.1, cut to 35, plus 1. The number is cast
        // to double because the format is %.0f.
        case ep::LegatoMaxDown: format (out, "%.0f", (double) (1 + truncToInt (35.1f * v))); return;
        case ep::SampleVelocityOffset: format (out, "%+.0f", (double) (256.0f * v - 128.0f)); return;
        // Not symmetric: the range goes from -100 to +300, with zero at 0.25 and +100 % in the
        // middle.
        case ep::SampleVelocityScale: format (out, "%+.0f %%", (double) (400.0f * v - 100.0f)); return;
        case ep::SampleVelocityRandom: format (out, "+/- %.0f", (double) (64.0f * v)); return;
        case ep::StereoWidth: format (out, "%+.0f %%", (double) (100.0f * v)); return;
        default: percent (out, v); return;
    }
}

void KalixElement::writeWavetablePageText (int s, char* out, float v) const
{
    switch (s)
    {
        case ep::PageFirst: put (out, " "); return; // no value of its own
        case ep::WavetableBank: itemName (content, out, fmt::wavetableItem, truncToInt (128.9f * v), -1); return;
        // The bank again comes from bits 8 to 15 of waveSelection, and v selects the table within
        // it.
        case ep::WavetableWave: itemName (content, out, fmt::wavetableItem, (waveSelection >> 8) & 0xFF, truncToInt (128.9f * v)); return;
        case ep::WavetableSync: onOff (out, v, true); return;
        case ep::WaveSemitones: semitoneText (out, v); return;
        case ep::WaveCents: centText (out, v); return;
        case ep::Osc3Wave:
            // The factor allows numbers up to 7, but there are seven names, 0 to 6, so values from
            // about 0.89 up give an empty text.
            pick (out, truncToInt (7.9f * v), { "Saw", "Square", "Tri", "Saw+Tri", "Noise", "Tab x Nse", "Tab x Tri" });
            return;
        case ep::OscillatorCount:
        {
            // The six choices are not evenly spaced, so the number goes through a table: 0.5 gives
            // 2.95, cut to 2, and reads "3".
            static const int counts[6] = { 1, 2, 3, 5, 7, 9 };
            const int i = truncToInt (5.9f * v);
            // The index is limited here because this is a plain array access; pick makes that test
            // itself, but this line does not use it. A value outside 0..1 shows the first or last
            // count.
            format (out, "%d", counts[i < 0 ? 0 : (i > 5 ? 5 : i)]);
            return;
        }
        // Seven names and a factor of 6.9, so the whole range is in use and 1 selects the last
        // entry.
        case ep::Voicing: pick (out, truncToInt (6.9f * v), { "+0", "+12", "-12", "+0/+12", "+0/-12", "+7", "-5" }); return;
        default: percent (out, v); return;
    }
}

void KalixElement::writeFmPageText (int s, char* out, float v) const
{
    switch (s)
    {
        case ep::FmCoarse1:
        case ep::FmCoarse2: format (out, "%.1f", (double) kalix::halfStepValue (v)); return;
        case ep::FmFine1:
        // A squared curve from 0 to 0.5 with fine steps at the low end: 0.5 reads "0.1250". Hence
        // the four decimals.
        case ep::FmFine2: format (out, "%.4f", (double) (0.5f * v * v)); return;
        case ep::FmLowScale1:
        case ep::FmHighScale1:
        case ep::FmLowScale2:
        case ep::FmHighScale2: format (out, "%.0f %%", (double) (200.0f * v - 100.0f)); return;
        case ep::FmBreakpoint1:
        case ep::FmBreakpoint2: noteName (out, truncToInt (127.9f * v)); return;
        case ep::FmEnvRate: kalix::envelopeTimeText (out, v); return;
        case ep::FmEnvLevel:
            // The two halves mirror each other around 100 %. 0.25 reads "To 50 %", the middle
            // reads "To 100 %", 0.75 reads "From 50 %" and 1 reads "From 0 %".
            if (v <= 0.5f)
                format (out, "To %.0f %%", (double) (200.0f * v));
            else
                format (out, "From %.0f %%", (double) (200.0f - 200.0f * v));
            return;
        case ep::FmCarrier:
            // The lowest twentieth of the range reads as off. Above it the fourth power spreads
            // the low frequencies over most of the range: 0.5 is about 3.1 Hz and 1 is 50 Hz.
            if (v <= 0.05f)
                put (out, "OFF");
            else
                format (out, "%.2f Hz", (double) (50.0f * v * v * v * v));
            return;
        default: percent (out, v); return;
    }
}

void KalixElement::writeAnalogPageText (int s, char* out, float v) const
{
    switch (s)
    {
        case ep::AnalogFilter: put (out, v > 0.5f ? "Analog" : "Digital"); return;
        case ep::Osc1Phase: put (out, v > 0.5f ? "Inverted" : "Normal"); return;
        case ep::Osc1Wave:
        case ep::Osc2Wave:
            // The order of the names matches the osc1Wave numbers that writeWaveText uses to label
            // the wave parameter, so both must change together. Number 7, from about 0.89 up, has
            // no name and reads empty.
            pick (out, truncToInt (7.9f * v), { "Saw Sync", "Sqr Sync", "Sqr PWM", "Saw Pitch", "Sqr Pitch", "Saw Unison", "Wavetable" });
            return;
        case ep::WaveSemitones:
        case ep::Osc2Semitones: semitoneText (out, v); return;
        case ep::WaveCents:
        case ep::Osc2Cents: centText (out, v); return;
        case ep::MinPulseWidth: format (out, "%.1f %%", (double) (10.0f * v)); return;
        // The same parameter as on the wavetable page, but with three waves here: 0.2 gives 1.58
        // and reads "Square", and numbers 3 to 7 read empty.
        case ep::Osc3Wave: pick (out, truncToInt (7.9f * v), { "Saw", "Square", "Tri" }); return;
        // The tables come from bank 0, whatever waveSelection holds, so v alone decides the name.
        case ep::AnalogWavetable: itemName (content, out, fmt::wavetableItem, 0, truncToInt (128.9f * v)); return;
        case ep::Osc3Mute: onOff (out, v, true); return;
        default: percent (out, v); return;
    }
}

//==============================================================================
void KalixElement::writeModulationSlotText (int s, char* out, float v) const
{
    // The slot is needed because the stored modifier and destination decide how the parameter and
    // the depth are shown. v holds only the value of the field being written.
    const ModulationSlot& slot = modulationSlots[(s - ep::ModSlotFirst) / ep::ModSlotFields];
    switch ((s - ep::ModSlotFirst) % ep::ModSlotFields)
    {
        case ep::ModSlotSource:
        {
            // Numbers 0 to 28 are the named sources and 29 to 44 are rows 1 to 16; higher ones
            // read empty. 0.5 gives 35.95, cut to 35, and reads "Row 7".
            const int n = truncToInt (71.9f * v);
            if (n >= 0 && n <= 28)
                put (out, sourceNames[n]);
            else if (n <= 44)
                format (out, "Row %d", n - 28);
            else
                out[0] = 0;
            return;
        }
        case ep::ModSlotModifier:
        {
            // Uses the same scale as the source. Numbers below mm::firstShaping name a source and
            // the later ones, up to mm::last, name a shaping function, so the modifier field can
            // hold either kind.
            const int n = truncToInt (71.9f * v);
            if (n >= 0 && n < mm::firstShaping)
                put (out, sourceNames[n]);
            else if (n <= mm::last)
                put (out, modifierNames[n - mm::add]);
            else
                out[0] = 0;
            return;
        }
        // The modifier comes from the slot, not from v, so the same value reads as cycles, hertz,
        // a time or a percentage depending on it.
        case ep::ModSlotParameter: writeModifierParameterText (slot.modifier, out, v); return;
        case ep::ModSlotDestination:
        {
            // Destinations 2 and 9 depend on the type and are handled before the list. Number 9
            // has an empty name except on the wavetable and analog types, which is why its place
            // in the list is empty too.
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
            // A signed squared curve from -1 to +1 with fine steps near zero: v = 0.75 gives 0.25
            // × 4 × 0.25 = 0.25.
            const float d = std::fabs (v - 0.5f) * 4.0f * (v - 0.5f);
            // Destination 1 is "Pitch" in the list above. Its depth is shown on a scale of ±12 and
            // the others as a percentage, so a curve value of 0.25 reads "+3.00" or "+25.0 %".
            if (slot.destination == 1)
                format (out, "%+.2f", (double) (12.0f * d));
            else
                format (out, "%+.1f %%", (double) (100.0f * d));
            return;
        }
    }
}

//==============================================================================
void KalixElement::writeSetupText (int s, char* out, float v) const
{
    switch (s)
    {
        // Reversed against the other switches, so onOff does not fit: a low value, not muted,
        // reads "On".
        case ep::Mute: put (out, v <= 0.5f ? "On" : "Off"); return;
        case ep::ElementType:
            // Numbers up to 15 are possible but seven have names; the others read as a single
            // space. 0.2 gives 3.18, cut to 3, and reads "Wavetable".
            pick (out, truncToInt (15.9f * v), { "Effect", "Drawbar", "Sample", "Wavetable", "FM", "Analog", "Model" }, " ");
            return;
        case ep::ReceiveKnobMix: onOff (out, v, true); return;
        case ep::EcoMode:
            // v selects the word and ecoVariant decides on the brackets: variant 0 puts ECO in
            // brackets and variant 1 puts XXL in brackets. Any other variant shows neither that
            // way.
            if (v <= 0.5f)
                put (out, ecoVariant == 0 ? "(ECO)" : "ECO");
            else
                put (out, ecoVariant == 1 ? "(XXL)" : "XXL");
            return;
        case ep::Knob1Mode:
        case ep::Knob2Mode: pick (out, truncToInt (3.9f * v), { "Positive", "Negative", "Bipolar", "Switch" }); return;
        case ep::Knob1Destination1:
        case ep::Knob1Destination2:
        case ep::Knob2Destination1:
        case ep::Knob2Destination2:
        {
            // The destination the same value selects.
            const int t = truncToInt (235.9f * v);
            // getParameterName can return without writing, for example for a parameter past
            // NamedLast, so the text is cleared first and such a destination reads empty.
            out[0] = 0;
            // The number is kept within 0 to 235, because a value outside 0..1 would otherwise
            // name a parameter outside the destinations. 0.5 gives 117.95 and names the parameter
            // 117 after KnobDestinationFirst.
            getParameterName (ep::KnobDestinationFirst + (t < 0 ? 0 : (t > 235 ? 235 : t)), out);
            return;
        }
        case ep::Knob1Depth1:
        case ep::Knob1Depth2:
        case ep::Knob2Depth1:
        case ep::Knob2Depth2: format (out, "%+.1f", (double) (200.0f * v - 100.0f)); return;
        default: percent (out, v); return;
    }
}

// Key and velocity ranges, conditions, voice allocation, note delay and start point.
void KalixElement::writeVoiceText (int s, char* out, float v) const
{
    const bool m14 = model == 14;

    switch (s)
    {
        case ep::KeyRangeLow:
        case ep::KeyRangeHigh: noteName (out, truncToInt (127.9f * v)); return;
        case ep::KeyRangeFade:
        // The squared curve gives fine steps for narrow fades: 0.5 gives 31.975 and reads "31",
        // while 1 reads "127".
        case ep::VelocityFade: format (out, "%d", truncToInt (127.9f * v * v)); return;
        case ep::VelocityLow:
        case ep::VelocityHigh: format (out, "%d", truncToInt (127.9f * v)); return;
        case ep::TriggerCondition:
            // Ten names for sixteen possible numbers; 10 to 15 read as a space.
            pick (out, truncToInt (15.9f * v),
                  { "None", "Mod Wheel Up", "Mod Wheel Down", "Sustain Up", "Sustain Down", "Odd Patch Note", "Even Patch Note",
                    "Odd Elem Note", "Even Elem Note", "No Arp" },
                  " ");
            return;
        case ep::MuteCondition:
        {
            // Numbers from 5 up are mute groups counted from 1, so the top number 15 is group 11.
            // Number 4 has no effect name of its own and reads "None" like number 0.
            const int n = truncToInt (15.9f * v);
            if (n >= 5)
                format (out, "Mute Group %d", n - 4);
            else
                pick (out, n, { "None", "Mute Same Note", "Mute Other Elems", "Mute Whole Patch", "None" });
            return;
        }
        case ep::MonoMode:
            pick (out, truncToInt (4.9f * v), { "Off (Poly)", "Lowest Note", "Highest Note", "First Note", "Last Note" });
            return;
        // 1 to 48 voices; the 1 is added after the cut, so zero voices cannot be shown for a value
        // in range.
        case ep::MaxVoices: format (out, "%d", 1 + truncToInt (47.9f * v)); return;
        case ep::EnvelopeMode: analogOrNote (out, v, m14); return;
        case ep::UnisonVoices:
        {
            // Zero is off, and the next step is already two voices: 1 reads "2 voices" and 7 reads
            // "8 voices".
            const int n = truncToInt (7.9f * v);
            if (n == 0)
                put (out, "OFF");
            else
                format (out, "%d voices", n + 1);
            return;
        }
        // The cube leaves most of the range to small detunings: 0.5 reads "12.5 c" and 1 reads
        // "100.0 c".
        case ep::UnisonDetune: format (out, "%.1f c", (double) (100.0f * v * v * v)); return;
        case ep::NoteDelay: pick (out, truncToInt (7.9f * v), { "Off", "Time", "Tempo", "Note Off" }, " "); return;
        case ep::DelayTime:
            // Number 2 of the stored NoteDelay is "Tempo", which makes this value a note division
            // instead of a time. The division list is read from the other end than for the LFO
            // rate, hence 1 - v.
            if (truncToInt (7.9f * params[ep::NoteDelay]) == 2)
                kalix::syncDivisionText (out, 1.0f - v);
            else
                kalix::envelopeTimeText (out, v);
            return;
        case ep::StartPoint:
            // On the analog type this parameter is the oscillator phase, as its name in
            // analogNames says, so it is shown in degrees.
            if (type == analogType)
                format (out, "%.0f deg", (double) (360.0f * v));
            else
                percent (out, v);
            return;
        default: percent (out, v); return;
    }
}

// Pitch, glide, bends and legato.
void KalixElement::writePitchText (int s, char* out, float v) const
{
    const bool m14 = model == 14;

    switch (s)
    {
        case ep::Octave: format (out, "%+d", truncToInt (8.0f * v + 0.5f) - 4); return;
        case ep::Semitones: format (out, "%+d", truncToInt (24.0f * v + 0.5f) - 12); return;
        case ep::Cents:
        {
            const float d = signedSquare (v);
            // 0.00025 × 200 is 0.05, the point where one decimal starts to show a value other than
            // zero. Below it the format would print "+0.0" or "-0.0", so a zero without a sign is
            // written instead.
            if (std::fabs (d) < 0.00025f)
                put (out, " 0.0");
            else
                format (out, "%+.1f", (double) (200.0f * d));
            return;
        }
        // Zero lies at 0.25 and the middle reads "+100.00"; the range goes from -100 to +300.
        case ep::PitchKeytrack: format (out, "%+.2f", (double) (400.0f * v - 100.0f)); return;
        // The fourth power gives very small amounts over most of the range: 0.5 reads "0.750
        // cents" and 1 reads "12.000 cents".
        case ep::RandomPitch: format (out, "%.3f cents", (double) (12.0f * v * v * v * v)); return;
        case ep::ReceivePitchBend: put (out, v > 0.5f ? "Receive" : "Ignore"); return;
        case ep::Glide:
            // Model 14 has two states here where the others have three, so the same value can read
            // differently: 0.5 is "Off" there and "Legato" elsewhere.
            if (m14)
                put (out, v > 0.5f ? "On" : "Off");
            else
                pick (out, truncToInt (2.9f * v), { "Off", "Legato", "On" });
            return;
        case ep::GlideType: analogOrNote (out, v, m14); return;
        // Model 14 covers only the lower half of the time scale, so its full value shows the time
        // that others show at 0.5.
        case ep::GlideTime: kalix::envelopeTimeText (out, m14 ? 0.5f * v : v); return;
        case ep::VelocityToGlideTime:
            // Model 14 uses this as a velocity limit from 0 to 127, plus a 129th step, 128, that
            // reads "Always" and is reached from about 0.993.
            if (! m14)
                bipolarPercent (out, v);
            else if (truncToInt (128.9f * v) == 128)
                put (out, "Always");
            else
                format (out, "%d", truncToInt (128.9f * v));
            return;
        case ep::AttackBend:
            // Model 14 uses this as a time, linear up to 200 ms. For the others it is a bend with
            // a squared curve up to ±36: 0.75 gives 0.0625 × 144 and reads "+9.00".
            if (m14)
                format (out, "%.0f ms", (double) (200.0f * v));
            else
                format (out, "%+.2f", (double) (144.0f * signedSquare (v)));
            return;
        case ep::ReleaseBend:
            if (m14)
                kalix::envelopeTimeText (out, 0.5f * v);
            else
                format (out, "%+.2f", (double) (144.0f * signedSquare (v)));
            return;
        case ep::LegatoRetrigger:
            // Model 14 has its own two texts. The other models go on into the next case on
            // purpose, since both retrigger parameters share the same list.
            if (m14)
            {
                put (out, v > 0.5f ? "Old & New Voice" : "New Voice Only");
                return;
            }
            [[fallthrough]];
        case ep::MonoReleaseRetrigger:
            pick (out, truncToInt (4.9f * v), { "Start New Voice", "All Modulation", "Filt+Amp Env", "Filt Env", "New Pitch Only" });
            return;
        default: percent (out, v); return;
    }
}

// The third LFO, the modulation envelope, wave, filter, amplifier, output and controllers.
void KalixElement::writeToneText (int s, char* out, float v) const
{
    const bool m14 = model == 14;

    switch (s)
    {
        case ep::ReceiveAftertouch:
        case ep::ReceiveModWheel: onOff (out, v, true); return;
        case ep::Lfo3Wave:
            // Ten names for sixteen possible numbers; the rest read as a space.
            pick (out, truncToInt (15.9f * v),
                  { "OFF", "Constant", "Sine", "Triangle", "Sawtooth", "Square", "S+H Random", "S+H Alternate", "Random Drift",
                    "Slow Drift" },
                  " ");
            return;
        case ep::Lfo3Sync: pick (out, truncToInt (4.9f * v), { "Off", "First Note", "Each Note", "Tempo + Note", "Tempo + Beat" }); return;
        case ep::Lfo3Rate:
            // The stored sync mode decides what the rate means. Numbers 3 and 4, the two tempo
            // modes, give a note division; the others give a free rate.
            if (truncToInt (4.9f * params[ep::Lfo3Sync]) > 2)
                kalix::syncDivisionText (out, v);
            else
                kalix::lfoRateText (out, v);
            return;
        case ep::Lfo3Phase:
            // The phase uses the first nine tenths of the range, so 400 × 0.9 reaches the full 360
            // degrees. Values above that select a random phase.
            if (v > 0.9f)
                put (out, "Random");
            else
                format (out, "%.0f deg", (double) (400.0f * v));
            return;
        case ep::ModEnvTime1:
        case ep::ModEnvTime2:
        case ep::ModEnvTime3:
        case ep::ModEnvRelease:
        case ep::FilterAttack:
        case ep::FilterDecay:
        case ep::FilterRelease:
        case ep::AmpAttack:
        case ep::AmpDecay:
        case ep::AmpRelease: kalix::envelopeTimeText (out, v); return;
        case ep::Wave: writeWaveText (out, v); return;
        case ep::FilterMode:
        {
            // The nine named modes are 0 to 8. Higher numbers have no name and show the number in
            // brackets.
            const int n = truncToInt (15.9f * v);
            if (n >= 9)
                format (out, "(%d)", n);
            else
                pick (out, n, { "Off", "Low 24", "Low 12", "Band 18", "Band 12", "High 12", "Peak EQ", "Presence", "Damper" });
            return;
        }
        case ep::CutoffKeytrack: format (out, "%+.0f %%", (double) (400.0f * params[ep::CutoffKeytrack] - 100.0f)); return;
        // A squared curve up to one second: 0.5 reads "250 ms".
        case ep::VoiceMuteFadeout: format (out, "%.0f ms", (double) (1000.0f * v * v)); return;
        case ep::ReceiveVelocity: put (out, v > 0.5f ? "On" : "Amp Env Only"); return;
        case ep::OutputLevel: kalix::volumeText (out, v); return;
        case ep::OutputPan: kalix::panText (out, v); return;
        case ep::Priority: pick (out, truncToInt (2.9f * v), { "Low", "Normal", "High" }); return;
        case ep::KnobSource1:
        case ep::KnobSource2:
        {
            // Numbers 1 to 6 are the knobs. Both ends of the range, 0 and 7, read as no source.
            const int n = truncToInt (7.9f * v);
            if (n == 0 || n == 7)
                put (out, "None");
            else
                format (out, "Knob %d", n);
            return;
        }
        case ep::UndampedAbove: noteName (out, pn[ep::UndampedAbove]); return;
        // Model 14 covers only the first three tenths of the time scale.
        case ep::BendTime: kalix::envelopeTimeText (out, m14 ? 0.3f * v : v); return;
        case ep::GlitchMode:
            if (m14)
                put (out, v > 0.5f ? "Leg" : "No Leg");
            else
                put (out, v > 0.5f ? "Spike" : "Glitch");
            return;
        default: percent (out, v); return;
    }
}

// The common parameters shown as a bipolar percentage (model 14: as 0-127).
void KalixElement::writeBipolarText (char* out, float v) const
{
    if (model == 14)
        format (out, "%d", truncToInt (127.9f * v));
    else
        bipolarPercent (out, v);
}

// What the wave parameter moves depends on the element's type (and the analog page's first wave).
void KalixElement::writeWaveText (char* out, float v) const
{
    switch (type)
    {
        case sampleType:
            // The wave parameter moves the formant, in both directions from the middle, when
            // waveToFormant is set; otherwise it moves the sample's start, from zero up.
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
            // The label follows the stored first oscillator wave, numbered as in
            // writeAnalogPageText: both sync waves, the pulse width wave, both pitch waves, the
            // unison and the wavetable.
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
            // A wave number without a label shows a dash and no percentage.
            if (label != nullptr)
                format (out, "%s: %.0f %%", label, (double) (100.0f * v));
            else
                put (out, "-");
            return;
        }
        default: put (out, "-"); return;
    }
}

// Texts of the voice clip and the two equaliser bands. Both bands use the same scales, so a change
// to one case covers the two of them.
void KalixElement::writeVoiceClipText (int s, char* out, float v) const
{
    switch (s)
    {
        case ep::VoiceClipOn:
        case ep::VoiceEq1On:
        case ep::VoiceEq2On: onOff (out, v, false); return;
        case ep::VoiceClipMode:
            pick (out, truncToInt (3.9f * v), { "Post Filter", "Pre Filter", "Post Filter (OS)", "Pre Filter (OS)" });
            return;
        case ep::VoiceEq1Frequency:
        // A squared curve from 20 Hz to 16 kHz, which gives the low frequencies more of the range:
        // 0.5 reads "4015 Hz".
        case ep::VoiceEq2Frequency: format (out, "%.0f Hz", (double) (20.0f + 15980.0f * v * v)); return;
        case ep::VoiceEq1Gain:
        // Linear from -48 to +48 dB, with 0 dB in the middle; the master gain below has half that
        // range.
        case ep::VoiceEq2Gain: format (out, "%.1f dB", (double) (96.0f * v - 48.0f)); return;
        case ep::VoiceEq1Q:
        // Linear from 0.2 to 10, so the lowest value is not zero.
        case ep::VoiceEq2Q: format (out, "%.1f", (double) (9.8f * v + 0.2f)); return;
        case ep::VoiceEq1MasterGain:
        case ep::VoiceEq2MasterGain: format (out, "%.1f dB", (double) (48.0f * v - 24.0f)); return;
        // The clip's drive, symmetry and knee have no case above and read as a percentage.
        default: percent (out, v); return;
    }
}
