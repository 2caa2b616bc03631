// Global parameter texts, the controller map, element searches and selectors of the engine.

#include "effects/KFX.h"
#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "engine/Kalix.h"
#include "helpers/KalixHelpers.h"
#include "content/KalixContent.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using kalix::truncToInt;

namespace g = EngineGlobal;

namespace
{
void percent (char* out, float v) { kalix::percentText (out, v); }

// Copies the name at position i, or the fallback text when i lies outside the list. Callers lean
// on this: a scale may reach further than the list of names, or go below zero. The copy is not
// bounded, so out must hold the longest name and its terminator.
void pick (char* out, int i, std::initializer_list<const char*> names, const char* otherwise = "")
{
    const char* text = otherwise;
    if (i >= 0 && i < (int) names.size())
        text = names.begin()[i];
    std::strcpy (out, text);
}

// The place in this list fixes the knob number: entry k is knob k + 1, and its name is
// knobNames[k].
const auto& knobGlobalList = EngineGlobal::knobs;

// Element-selector table: rows 0-7, selectors 1-15, six element indices (-2: none).
struct SelectorRow
{
    // First index is selector - 1. The order within a row is kept, and places that are not used
    // hold -2.
    int targets[15][6];
};
// Fills a whole selector with -2, so a selector without a meaning in that row resolves to no
// element.
#define N6                     \
    {                          \
        -2, -2, -2, -2, -2, -2 \
    }
// Rows 0 to 3 share one scheme: selector 1 takes all three elements, 2 to 4 one each, 5 to 7 the
// pairs. Rows 1 and 2 add a fourth element, 53 or 52, through selectors 8 to 15. Row 6 lists the
// same three elements in different orders under selectors 4 to 6, and row 7 names elements twice,
// so code reading the result must cope with order and repeats.
const SelectorRow selectorTable[8] = {
    { { { 0, 10, 20, -2, -2, -2 },
        { 0, -2, -2, -2, -2, -2 },
        { 10, -2, -2, -2, -2, -2 },
        { 20, -2, -2, -2, -2, -2 },
        { 0, 10, -2, -2, -2, -2 },
        { 0, 20, -2, -2, -2, -2 },
        { 10, 20, -2, -2, -2, -2 },
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6 } },
    { { { 3, 13, 23, -2, -2, -2 },
        { 3, -2, -2, -2, -2, -2 },
        { 13, -2, -2, -2, -2, -2 },
        { 23, -2, -2, -2, -2, -2 },
        { 3, 13, -2, -2, -2, -2 },
        { 3, 23, -2, -2, -2, -2 },
        { 13, 23, -2, -2, -2, -2 },
        { 53, -2, -2, -2, -2, -2 },
        { 3, 13, 23, 53, -2, -2 },
        { 3, 53, -2, -2, -2, -2 },
        { 13, 53, -2, -2, -2, -2 },
        { 23, 53, -2, -2, -2, -2 },
        { 3, 13, 53, -2, -2, -2 },
        { 3, 23, 53, -2, -2, -2 },
        { 13, 23, 53, -2, -2, -2 } } },
    { { { 2, 12, 22, -2, -2, -2 },
        { 2, -2, -2, -2, -2, -2 },
        { 12, -2, -2, -2, -2, -2 },
        { 22, -2, -2, -2, -2, -2 },
        { 2, 12, -2, -2, -2, -2 },
        { 2, 22, -2, -2, -2, -2 },
        { 12, 22, -2, -2, -2, -2 },
        { 52, -2, -2, -2, -2, -2 },
        { 2, 12, 22, 52, -2, -2 },
        { 2, 52, -2, -2, -2, -2 },
        { 12, 52, -2, -2, -2, -2 },
        { 22, 52, -2, -2, -2, -2 },
        { 2, 12, 52, -2, -2, -2 },
        { 2, 22, 52, -2, -2, -2 },
        { 12, 22, 52, -2, -2, -2 } } },
    { { { 4, 14, 58, -2, -2, -2 },
        { 4, -2, -2, -2, -2, -2 },
        { 14, -2, -2, -2, -2, -2 },
        { 58, -2, -2, -2, -2, -2 },
        { 4, 14, -2, -2, -2, -2 },
        { 4, 58, -2, -2, -2, -2 },
        { 14, 58, -2, -2, -2, -2 },
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6 } },
    { { { 5, 15, 25, -2, -2, -2 }, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6 } },
    { { { -1, -2, -2, -2, -2, -2 }, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6, N6 } },
    { { { 0, 10, -2, -2, -2, -2 },
        { 0, 20, -2, -2, -2, -2 },
        { 10, 20, -2, -2, -2, -2 },
        { 0, 10, 20, -2, -2, -2 },
        { 20, 0, 10, -2, -2, -2 },
        { 10, 0, 20, -2, -2, -2 },
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6 } },
    { { { 0, 10, 20, 0, 10, 20 },
        { 0, 0, -2, -2, -2, -2 },
        { 10, 10, -2, -2, -2, -2 },
        { 20, 20, -2, -2, -2, -2 },
        { 0, 10, 0, 10, -2, -2 },
        { 0, 20, 0, 20, -2, -2 },
        { 10, 20, 10, 20, -2, -2 },
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6,
        N6 } },
};
#undef N6
} // namespace

//==============================================================================
void Kalix::getParameterText (int part, int index, char* out, float value)
{
    // Emptied first, so the early returns below leave a valid empty string for a part or index out
    // of range.
    out[0] = 0;
    if (part >= 1)
    {
        if (part > numElements)
            return;
        // Parts count from 1 and elements from 0. The value goes on unchanged, -1 included; only
        // globals have it resolved here.
        elements[part - 1]->getParameterText (index, out, value, false);
        return;
    }
    if (part < 0 || index < 0 || index >= numGlobals)
        return;
    // A value of exactly -1 asks for the text of the stored global; other values are shown as if
    // they were set.
    writeGlobalText (index, out, value == -1.0f ? globals[index] : value);
}

// For one of the six knob globals, shows the text of the first element parameter that follows this
// knob, so the reader sees the value in that parameter's own terms. Everything else goes to
// getParameterText.
void Kalix::getKnobParameterText (int part, int index, char* out, float value)
{
    // Zero means "not a knob". From 1 on it is compared with the elements' knob sources, so a
    // source of 0 can never match below.
    int knob = 0;
    if (part == 0)
        for (int k = 0; k < 6; ++k)
            if (knobGlobalList[k] == index)
                knob = k + 1;
    if (knob == 0)
    {
        getParameterText (part, index, out, value);
        return;
    }

    // Resolved once here, because the element is then handed a real value and must not take -1 as
    // a request for its own setting. The index is known to be a knob global at this point.
    const float v = value == -1.0f ? globals[index] : value;
    // Writes the text and returns true when element i follows the knob; false lets the search go
    // on.
    auto visit = [&] (int i)
    {
        KalixElement& el = *elements[i];
        // Muted elements are passed over, except 39 to 44 in the multi-part layout, which count
        // even when muted.
        const bool eligible = ! el.muted || (multiPartLayout && i >= 39 && i <= 44);
        if (! eligible)
            return false;
        // The first source is tested before the second, so an element with both sources on the
        // same knob shows its Knob1 text.
        if (el.knobSource1 == knob)
        {
            getParameterText (i + 1, ElementParameter::Knob1, out, v);
            return true;
        }
        if (el.knobSource2 == knob)
        {
            getParameterText (i + 1, ElementParameter::Knob2, out, v);
            return true;
        }
        return false;
    };

    if (! multiPartLayout)
    {
        // Both bounds are needed: elementsInUse limits the search to the filled elements,
        // numElements keeps the index inside the array.
        for (int i = 0; i < elementsInUse && i < numElements; ++i)
            if (visit (i))
                return;
    }
    else
    {
        // Both ends are included. The order of the ranges is the priority when several elements
        // follow the knob. Elements in the gaps, such as 6 to 9 or 25 to 38, are not asked.
        const int ranges[5][2] = { { 0, 5 }, { 10, 15 }, { 20, 24 }, { 39, 44 }, { layoutModel7 ? 52 : 50, 63 } };
        for (const auto& r : ranges)
            for (int i = r[0]; i <= r[1]; ++i)
                if (visit (i))
                    return;
    }
    // No element follows the knob, so its plain position is shown.
    percent (out, v);
}

// The returned pointer leads into knobNames, which setNameField and loadPatch overwrite in place,
// so copy the text if it has to outlast a patch change. A global that is not a knob gives "error".
const char* Kalix::getKnobName (int global) const noexcept
{
    for (int k = 0; k < 6; ++k)
        if (knobGlobalList[k] == global)
            return knobNames[k];
    return "error";
}

// Expects v already resolved: -1 has no special meaning here or in the group writers.
void Kalix::writeGlobalText (int index, char* out, float v)
{
    // Each group writes the texts of the globals it owns and answers true; no global belongs to
    // two. Stored-only globals, the knobs' plain texts, routing depths, the model and the spare
    // arpeggiator settings read as a percentage.
    using Group = bool (Kalix::*) (int, char*, float);
    static constexpr Group groups[] = { &Kalix::writeVoicingText, &Kalix::writePitchText, &Kalix::writeMixText, &Kalix::writeModulationText,
                                        &Kalix::writeArpeggiatorText };
    // The first group that answers true ends the search. A new global needs a case in just one
    // group; without one it reads as a percentage.
    for (const Group group : groups)
        if ((this->*group) (index, out, v))
            return;
    percent (out, v);
}

bool Kalix::writeVoicingText (int index, char* out, float v)
{
    switch (index)
    {
        case g::NotesOff: std::strcpy (out, v > 0.5f ? "MUTE" : "-"); return true;
        case g::StoredSizeChoice: pick (out, truncToInt (2.9f * v), { "ECO", "Default", "XXL" }); return true;
        case g::StoredSwitch1:
        case g::StoredSwitch2: std::strcpy (out, v > 0.5f ? "ON" : "OFF"); return true;
        case g::StoredNote: kalix::noteNumberToText (out, truncToInt (128.9f * v), false); return true;
        case g::StoredCount:
        {
            // Gives 0 to 64, with 0 shown as a dash.
            const int n = truncToInt (64.9f * v);
            if (n == 0)
                std::strcpy (out, "-");
            else
                platform::formatText (out, 16, "%d", n);
            return true;
        }
        case g::VoiceStartMode: pick (out, truncToInt (3.9f * v), { "Off", "Default", "Legato", "On" }); return true;
        case g::KeyCurveFirst:
        case g::KeyCurveFirst + 1: kalix::noteNumberToText (out, truncToInt (127.9f * v), false); return true;
        // The third value of both curves is squared before scaling, which gives finer steps at the
        // low end: 0.5 shows 31, where the linear values beside it show 63.
        case g::KeyCurveFirst + 2:
        case g::VelocityCurveFirst + 2: platform::formatText (out, 16, "%d", truncToInt (127.9f * v * v)); return true;
        case g::VelocityCurveFirst:
        case g::VelocityCurveFirst + 1: platform::formatText (out, 16, "%d", truncToInt (127.9f * v)); return true;
        case g::MonoModeSwitch: std::strcpy (out, truncToInt (1.9f * v) != 0 ? "Mono" : "Poly"); return true;
        case g::VoiceLimit:
            // The range depends on the current polyMode: 1 to 48 voices in mode 1, otherwise 1 to
            // 96. The same 0.5 therefore reads 24 or 48. The leading 1 keeps the limit from
            // showing zero.
            platform::formatText (out, 16, "%d", polyMode == 1 ? 1 + truncToInt (47.9f * v) : 1 + truncToInt (95.9f * v));
            return true;
        case g::SustainDrop:
            // OFF is tested on the 128-step scale, not on v itself, so a tiny value such as 0.005
            // also reads OFF.
            if (truncToInt (127.9f * v) == 0)
                std::strcpy (out, "OFF");
            else
                percent (out, v);
            return true;
        // Runs from -1.50 to +2.50 and reads +0.00 at v = 0.375, not at the middle.
        case g::VelocityMapShift: platform::formatText (out, 16, "%+.2f", (double) (4.0f * v - 1.5f)); return true;
        case g::SampleRangeModel: std::strcpy (out, v > 0.5f ? "Model 2" : "Model 1"); return true;
        case g::SampleRangeHold: pick (out, truncToInt (2.9f * v), { "Off", "Sustain", "Always" }); return true;
        // XXL starts at about 0.69. loadPatch turns stored values above 0.99 into 0.5, which reads
        // MID here.
        case g::SampleRangeSize: pick (out, truncToInt (2.9f * v), { "ECO", "MID", "XXL" }); return true;
        default: return false;
    }
}

bool Kalix::writePitchText (int index, char* out, float v)
{
    // Fetches a tuning name from the content, or leaves the text empty when there is no content.
    // The bank cases below pass -1 in place of an item. The call is given 64 as its limit, so out
    // needs that much room.
    auto tuningName = [this, out] (int bank, int item)
    {
        out[0] = 0;
        if (content != nullptr)
            content->getItemName (4, bank, item, out, 64);
    };

    switch (index)
    {
        // Adding 0.5 before truncating rounds to the nearest of 73 steps, -36 to +36. The middle,
        // 0.5, gives 36 - 36 and reads +0.
        case g::Transpose: platform::formatText (out, 16, "%+d", truncToInt (72.0f * v + 0.5f) - 36); return true;
        case g::MasterTune: platform::formatText (out, 16, "%+.1f", (double) (200.0f * v - 100.0f)); return true;
        case g::BendRangeUp:
        case g::BendRangeDown:
        {
            // Codes 0 to 12 are shown as numbers; the top three, 13 to 15, stand for special
            // ranges and have their own texts, so 1.0 reads 24 and not 15.
            const int r = truncToInt (15.9f * v);
            if (r == 0)
                std::strcpy (out, "0");
            else if (r == 13)
                std::strcpy (out, "12 Q");
            else if (r == 14)
                std::strcpy (out, "Harm");
            else if (r == 15)
                std::strcpy (out, "24");
            else
                platform::formatText (out, 16, "%d", r);
            return true;
        }
        case g::TuningABank: tuningName (truncToInt (128.9f * v), -1); return true;
        // The bank comes from the stored global, not from v, so the same item value can read
        // differently once the bank global changes.
        case g::TuningAItem: tuningName (truncToInt (128.9f * globals[g::TuningABank]), truncToInt (128.9f * v)); return true;
        case g::TuningBBank: tuningName (truncToInt (128.9f * v), -1); return true;
        case g::TuningBItem: tuningName (truncToInt (128.9f * globals[g::TuningBBank]), truncToInt (128.9f * v)); return true;
        case g::TuningAShift:
        // Rounds to notes 48 to 72; 0.5 gives note 60.
        case g::TuningBShift: kalix::noteNumberToText (out, truncToInt (24.0f * v + 48.5f), false); return true;
        case g::TuningBDepth:
            // A signed square: fine steps around the centre, and the sign kept by the one factor
            // without fabs. v = 0.75 gives 0.25 * 0.25 * 1600 = +100.0 %, and the ends reach -400
            // and +400.
            platform::formatText (out, 32, "%+.1f %%", (double) ((v - 0.5f) * std::fabs (v - 0.5f) * 1600.0f));
            return true;
        default: return false;
    }
}

bool Kalix::writeMixText (int index, char* out, float v)
{
    switch (index)
    {
        case g::MasterLevel:
        case g::FxFeed:
        case g::SendLevel1:
        // The four send levels lie next to each other; fillControllerMap counts on the same order.
        case g::SendLevel1 + 1:
        case g::SendLevel1 + 2:
        case g::SendLevel1 + 3:
        case g::Volume: kalix::levelText (out, v); return true;
        case g::EffectReturnBus:
        {
            // Gives 0 to 32, where 0 means that no bus is chosen.
            const int n = truncToInt (32.9f * v);
            if (n == 0)
                std::strcpy (out, "OFF");
            else
                platform::formatText (out, 16, "%d", n);
            return true;
        }
        case g::InsertsFirst: std::strcpy (out, v > 0.5f ? "Inserts First" : "Inserts Last"); return true;
        default: return false;
    }
}

bool Kalix::writeModulationText (int index, char* out, float v)
{
    switch (index)
    {
        case g::LfoSync:
        {
            // The number 0 to 7 is read as three bits, one for each character. v = 0.7 gives 5,
            // bits 1 and 4, and reads "1 - 3".
            const int f = truncToInt (7.9f * v);
            platform::formatText (out, 16, "%c %c %c", (f & 1) ? '1' : '-', (f & 2) ? '2' : '-', (f & 4) ? '3' : '-');
            return true;
        }
        case g::Lfo1Shape:
        case g::Lfo2Shape:
        {
            // Subtracting 1 moves code 0 to -1, outside the list, so pick answers OFF. Codes 1 to
            // 9 name the nine shapes, and codes 10 to 15 also read OFF.
            const int s = truncToInt (15.9f * v) - 1;
            pick (out, s,
                  { "Constant", "Sine", "Triangle", "Sawtooth", "Square", "S+H Random", "S+H Alternate", "Random Drift", "Slow Drift" },
                  "OFF");
            return true;
        }
        case g::Lfo1Mode:
        case g::Lfo2Mode:
            pick (out, truncToInt (4.9f * v), { "Off", "First Note", "Each Note", "Tempo + Note", "Tempo + Beat" });
            return true;
        case g::Lfo1Rate:
        case g::Lfo2Rate:
        {
            // 0 for the first LFO and 1 for the second; also the index into lfoMode.
            const int i = index == g::Lfo2Rate;
            // The second LFO shows no rate while its shape code is 0 or 1, the OFF and Constant
            // entries above. The first LFO has no such test.
            if (i == 1 && truncToInt (15.9f * globals[g::Lfo2Shape]) < 2)
                std::strcpy (out, "-");
            else if (lfoMode[i] > 2)
                kalix::syncDivisionText (out, v);
            else
                kalix::lfoRateText (out, v);
            return true;
        }
        case g::Lfo1Phase:
        case g::Lfo2Phase:
            // The top tenth of the range means a random phase. Below it the scale of 400 brings a
            // full turn, 360 degrees, exactly at 0.9; v = 0.25 reads 100 deg.
            if (v > 0.9f)
                std::strcpy (out, "Random");
            else
                platform::formatText (out, 32, "%.0f deg", (double) (400.0f * v));
            return true;
        default: return false;
    }
}

// Works in two stages: the switch handles the single settings, and what it does not know is tested
// against the block of step values.
bool Kalix::writeArpeggiatorText (int index, char* out, float v)
{
    switch (index)
    {
        case g::ArpeggiatorOn:
        case g::ArpeggiatorHold: std::strcpy (out, v > 0.5f ? "ON" : "OFF"); return true;
        case g::ArpeggiatorMode:
            // The scale has 16 codes for ten names; codes 10 to 15 give a single blank.
            pick (out, truncToInt (15.9f * v),
                  { "Up", "Down", "Up & Down", "As Played", "Random", "Step Seq", "Rand Seq", "Ctrl Seq", "Elem Seq", "Phrase" }, " ");
            return true;
        case g::ArpeggiatorOctaves: platform::formatText (out, 16, "%d", 1 + truncToInt (3.9f * v)); return true;
        case g::ArpeggiatorPatternLength:
        {
            const int n = truncToInt (16.9f * v);
            if (n == 0)
                std::strcpy (out, "Default");
            else
                platform::formatText (out, 16, "%d", n);
            return true;
        }
        // Eight codes for three names: from code 3 on, v of about 0.38 and up, the text is empty.
        case g::ArpeggiatorTriggerMode: pick (out, truncToInt (7.9f * v), { "First Note", "Each Note", "Beat Sync" }); return true;
        case g::ArpeggiatorRate: kalix::syncDivisionText (out, v); return true;
        // Swing runs from 50 % at zero, an even split, to 83.33 % at 1.0.
        case g::ArpeggiatorSwing: platform::formatText (out, 32, "%.2f %%", (double) (33.3333f * v + 50.0f)); return true;
        case g::PhraseBank:
        case g::PhraseSelect: std::strcpy (out, " "); return true;
        case g::ArpeggiatorTranspose: platform::formatText (out, 16, "%+d", truncToInt (48.0f * v + 0.5f) - 24); return true;
        case g::ArpeggiatorSplitNote:
        case g::ArpeggiatorSpareNote: kalix::noteNumberToText (out, truncToInt (128.9f * v), false); return true;
        case g::ArpeggiatorScaleRoot:
        {
            // Off, or the pitch class of the root.
            const int a = truncToInt (12.9f * v);
            if (a <= 0)
                std::strcpy (out, "OFF");
            else
                kalix::noteNumberToText (out, a - 1, true);
            return true;
        }
        // Leaves the switch without answering, because the index may still be a step value.
        default: break;
    }
    if (index < g::ArpeggiatorStepFirst || index > g::ArpeggiatorStepLast)
        return false;
    // Steps are stored one after another with the same number of fields each, so the remainder
    // tells the field whatever the step.
    switch ((index - g::ArpeggiatorStepFirst) % g::ArpeggiatorStepFields)
    {
        case ArpeggiatorStepField::Note:
            // What a step's note means depends on the stored arpeggiator mode. In the elemSeq mode
            // 0.5 reads as 8, out of 0 to 16; in the others it is a transposition from -24 to +24
            // and reads +0.
            if (truncToInt (15.9f * globals[g::ArpeggiatorMode]) == Arpeggiator::elemSeq)
                platform::formatText (out, 16, "%d", truncToInt (16.0f * v + 0.5f));
            else
                platform::formatText (out, 16, "%+d", truncToInt (48.0f * v + 0.5f) - 24);
            return true;
        case ArpeggiatorStepField::Velocity: platform::formatText (out, 32, "%.0f %%", (double) (200.0f * v)); return true;
        case ArpeggiatorStepField::Gate: percent (out, v); return true;
        // Every remaining step field is shown as a signed amount from -100 to +100, with 0.5 as
        // zero.
        default: platform::formatText (out, 32, "%+.0f", (double) (200.0f * v - 100.0f)); return true;
    }
}

//==============================================================================
void Kalix::resetControllerMap (int forModel) noexcept { fillControllerMap (controllerMap, forModel); }

// Fills the given map, not the engine's own, so a map can be built for a model other than the
// current one. An entry holds the part in the high byte and the parameter index in the low byte;
// -1 means that the controller has no target.
void Kalix::fillControllerMap (int16_t (&map)[128], int forModel) noexcept
{
    // Clearing first keeps assignments of an earlier model from staying behind.
    for (auto& entry : map)
        entry = -1;
    // The index has to stay below 256, or it would run into the part number. Part 1 with index 21
    // is stored as 277.
    auto set = [&map] (int cc, int part, int index) { map[cc] = (int16_t) (part << 8 | index); };

    set (5, 0, g::Controller5Value);
    set (7, 0, g::Volume);
    set (9, 0, g::NotesOff);
    set (16, 0, g::Knob1);
    set (17, 0, g::Knob2);
    set (18, 0, g::Knob3);
    set (19, 0, g::Knob4);
    set (69, 0, g::ArpeggiatorOn);
    set (80, 0, g::Knob5);
    set (81, 0, g::Knob6);
    for (int i = 0; i < 4; ++i)
        set (91 + i, 0, g::SendLevel1 + i);

    // Comes after the common entries on purpose: a model may replace them, and the last assignment
    // to a controller wins.
    switch (forModel)
    {
        case 1:
        {
            const int indices[11] = { 21, 98, 33, 102, 29, 30, 31, 106, 104, 35, 139 };
            // Controllers 20 to 30, in the order of the list, drive part 1.
            for (int i = 0; i < 11; ++i)
                set (20 + i, 1, indices[i]);
            break;
        }
        case 2: set (70, 0, g::VelocityMapShift); break;
        case 3:
            for (int i = 0; i < 4; ++i) // the nine drawbars of part 1
            {
                set (12 + i, 1, ElementParameter::DrawbarFirst + i);
                // Controllers 16 to 19 take over from the first four knobs set above, so in this
                // model those knobs have no controller. Together with 12 to 15 and 20 they cover
                // the nine drawbars.
                set (16 + i, 1, ElementParameter::DrawbarFirst + 4 + i);
            }
            set (20, 1, ElementParameter::DrawbarLast);
            set (31, 2, 25);
            set (66, 1, ElementParameter::Percussion);
            set (70, 1, ElementParameter::PercussionLevel);
            set (71, 1, ElementParameter::PercussionDecay);
            set (72, 1, ElementParameter::PercussionHarmonic);
            break;
        case 4:
            set (77, 1, ElementParameter::modSlotField (0, ElementParameter::ModSlotDepth));
            set (78, 1, ElementParameter::modSlotField (0, ElementParameter::ModSlotParameter));
            break;
        default: break;
    }
}

//==============================================================================
bool Kalix::elementMatches (int e, int type, int effectIndex, bool includeMuted, bool checkEffect) const
{
    const KalixElement* el = elements[e].get();
    if (el == nullptr || el->type != type || (el->muted && ! includeMuted))
        return false;
    // An effect element without an effect object never matches here, whatever its index says.
    if (checkEffect && type == KalixElement::effectType)
        return el->effect != nullptr && el->effectIndex == effectIndex;
    return true;
}

// Returns a part number, counted from 1, or -1 when nothing matches. "First" means first in the
// order of nextInWalk, which also ends the walk by giving numElements or more.
int Kalix::findFirstElement (int type, int effectIndex, bool includeMuted) const
{
    for (int e = 0; e < numElements; e = nextInWalk (e))
        if (elementMatches (e, type, effectIndex, includeMuted, true))
            return e + 1;
    return -1;
}

// The walk only goes forward, so it runs to the end and keeps the latest match.
int Kalix::findLastElement (int type, int effectIndex, bool includeMuted) const
{
    int found = -1;
    for (int e = 0; e < numElements; e = nextInWalk (e))
        if (elementMatches (e, type, effectIndex, includeMuted, true))
            found = e + 1;
    return found;
}

// Counts matches back from the end of the walk: n = 0 is the last one, n = 1 the one before it.
// Returns a part number from 1, or -1 if there are not that many.
int Kalix::findElementFromEnd (int type, int n, bool includeMuted) const
{
    // Large enough as long as the walk visits no element twice.
    int matches[numElements];
    int count = 0;
    for (int e = 0; e < numElements; e = nextInWalk (e))
        if (elementMatches (e, type, 0, includeMuted, false))
            matches[count++] = e;
    if (n < 0 || n >= count)
        return -1;
    // With three matches and n = 1 this takes matches[1], the middle one.
    return matches[count - 1 - n] + 1;
}

// Turns a selector into a list of element indices counted from 0, unlike the searches above, which
// answer with part numbers from 1. Only the table lookup uses the row.
void Kalix::resolveElementSelector (int selector, int row, int targets[24]) const
{
    // All 24 places start as "none", so each early return leaves a valid list.
    for (int i = 0; i < 24; ++i)
        targets[i] = -2;
    if (selector <= 0)
        return;
    if (selector >= 1000)
    {
        // From 1000 on the selector names one element directly: 1007 gives index 7.
        targets[0] = selector - 1000;
        return;
    }
    // 500 collects every unmuted element in use that is not an effect, 501 only the unmuted sample
    // elements.
    if (selector == 500 || selector == 501)
    {
        int count = 0;
        // The test on count stops the list at the 24 places of targets.
        for (int e = 0; e < elementsInUse && e < numElements && count < 24; ++e)
        {
            const KalixElement& el = *elements[e];
            if (el.muted)
                continue;
            if (selector == 500 ? el.type != KalixElement::effectType : el.type == KalixElement::sampleType)
                targets[count++] = e;
        }
        return;
    }
    // Selectors 16 to 499 and 502 to 999 have no meaning and leave the list empty.
    if (row < 0 || row > 7 || selector > 15)
        return;
    // Only the first six places can be filled from the table. Selector 5 in row 3 gives 4 and 14,
    // then -2.
    for (int i = 0; i < 6; ++i)
        targets[i] = selectorTable[row].targets[selector - 1][i];
}
