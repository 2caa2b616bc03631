#include "shell/KalixOrrinvale.h"

#include "helpers/KalixHelpers.h"
#include "engine/Kalix.h"
#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "effects/FX_DelayMKII.h"
#include "effects/FX_Timbre.h"
#include "effects/EffectFactory.h"
#include "effects/KFX.h"
#include "engine/KalixElement.h"
#include "content/ContentBankFormat.h"
#include "effects/EffectCatalogue.h"
#include "platform/NumberText.h"

#include <cstdio>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace P = OrrinvaleParameter;

namespace
{
using Info = KalixOrrinvale::ParameterInfo;

// An edit-map entry of the patch, and an effect position on an effect element's page.
constexpr int editEntry (int entry) { return Kalix::firstEditParameter + entry; }
constexpr int effectPosition (int position) { return ElementParameter::EffectPageParameterFirst + position; }

// The engine's texts of the instrument's edit-map entries: a percentage of the entry's value,
// or the sample element's text for the entry's target (its envelope times, its vibrato LFO's
// free-running rate). Level is shown as a percentage.
constexpr auto percent = &kalix::percentText;
constexpr auto envelopeTime = &kalix::envelopeTimeText;
constexpr auto lfoRate = &kalix::lfoRateText;

const Info parameterTable[KalixOrrinvale::numParameters] = {
    { "Tape", P::tapeRoute, -1, 0.0f, 6 },
    { "Clean", P::tapeRoute, -1, 0.0f, 2 },
    { "Key On", P::keyOnPart, ElementParameter::Mute, 1.0f, 2 },
    { "Key On Vol", P::editMapRoute, editEntry (1), 0.5f, 0, percent },
    { "Key Off", P::keyOffPart, ElementParameter::Mute, 1.0f, 2 },
    { "Key Off Vol", P::editMapRoute, editEntry (2), 0.5f, 0, percent },
    { "Formant", P::editMapRoute, editEntry (3), 0.5f, 25 },
    { "Age", P::editMapRoute, editEntry (4), 0.0f, 0, percent },
    { "Sample Start", P::editMapRoute, editEntry (5), 0.0f, 0, percent },
    { "Cutoff", P::editMapRoute, editEntry (6), 1.0f, 0, percent },
    { "Attack", P::editMapRoute, editEntry (7), 0.0f, 0, envelopeTime },
    { "Release", P::editMapRoute, editEntry (8), 0.1f, 0, envelopeTime },
    { "Vel->Amp", P::editMapRoute, editEntry (9), 0.0f, 0, percent },
    { "MW Vibrato", P::editMapRoute, editEntry (10), 0.5f, 0, percent },
    { "AT Vibrato", P::editMapRoute, editEntry (11), 0.0f, 0, percent },
    { "Vibrato Speed", P::editMapRoute, editEntry (12), 0.5f, 0, lfoRate },
    { "Flavor", P::flavorPart, ElementParameter::Mute, 0.0f, 2 },
    { "Flavor Timbre", P::flavorPart, effectPosition (2), 0.0f, 32 },
    { "Flavor Timbre Depth", P::flavorPart, effectPosition (3), 1.0f, 0 },
    { "Flavor Vinyl Dist", P::flavorPart, effectPosition (4), 0.0f, 0 },
    { "Flavor Vinyl Noise", P::flavorPart, effectPosition (5), 0.0f, 0 },
    { "Flavor Flutter", P::flavorPart, effectPosition (6), 0.0f, 0 },
    { "Compressor", P::compressorPart, ElementParameter::Mute, 0.0f, 2 },
    { "Comp Threshold", P::compressorPart, effectPosition (2), 1.0f, 0 },
    { "Comp Ratio", P::compressorPart, effectPosition (3), 0.5f, 0 },
    { "Comp Attack", P::compressorPart, effectPosition (4), 0.2f, 0 },
    { "Comp Makeup", P::compressorPart, effectPosition (0), 0.5f, 0 },
    { "EQ", P::eqPart, ElementParameter::Mute, 0.0f, 2 },
    { "EQ Low", P::eqPart, effectPosition (8), 0.5f, 0 },
    { "EQ Low Mid", P::eqPart, effectPosition (2), 0.5f, 0 },
    { "EQ High Mid", P::eqPart, effectPosition (5), 0.5f, 0 },
    { "EQ High", P::eqPart, effectPosition (9), 0.5f, 0 },
    { "Delay", P::delayPart, ElementParameter::Mute, 0.0f, 2 },
    { "Del Time", P::delayPart, effectPosition (2), 0.5f, 20 },
    { "Del L/R Ratio", P::delayPart, effectPosition (3), 0.5f, 0 },
    { "Del Feedback", P::delayPart, effectPosition (5), 0.5f, 0 },
    { "Del Reso LP Freq", P::delayPart, effectPosition (6), 0.9f, 0 },
    { "Del Reso Bell Freq", P::delayPart, effectPosition (7), 0.5f, 0 },
    { "Del Reso Bell Gain", P::delayPart, effectPosition (8), 0.5f, 0 },
    { "Del Mix", P::delayPart, effectPosition (0), 0.1f, 0 },
    { "Spring Reverb", P::springReverbPart, ElementParameter::Mute, 0.0f, 2 },
    { "Reverb Pre-Delay", P::springReverbPart, effectPosition (0), 0.3f, 0 },
    { "Reverb Time", P::springReverbPart, effectPosition (1), 0.6f, 0 },
    { "Reverb Low Cut", P::springReverbPart, effectPosition (2), 0.25f, 0 },
    { "Reverb Diffusion", P::springReverbPart, effectPosition (3), 0.0f, 0 },
    { "Reverb Width", P::springReverbPart, effectPosition (4), 0.0f, 0 },
    { "Reverb Mix", P::springReverbPart, effectPosition (5), 0.3f, 0 },
    { "Sample Poly", P::globalRoute, EngineGlobal::VoiceLimit, 0.5f, 35 },
    { "Level", P::globalRoute, EngineGlobal::MasterLevel, 0.6f, 0, percent },
};

const char* const tapeNames[6] = { "8 Voice Choir", "Boys Choir", "Flute", "Violins 1", "Violins 2", "Violin" };

const char* const groupNames[7] = { "Model", "Flavor", "Compressor", "EQ", "Delay", "Spring Reverb", "Global" };

bool isIndex (int index) noexcept { return index >= 0 && index < KalixOrrinvale::numParameters; }

// Values from hosts and state chunks are clamped before anything is derived from them; the
// table entries are computed from clamped values only.
using kalix::clampUnit;

int entry (float v, int count) noexcept { return juce::jlimit (0, count - 1, (int) (clampUnit (v) * ((float) count - 0.1f))); }

// A part's switch: the part sounds while the mute it drives, 1 - v, is not above 0.5.
bool isPartSwitch (const Info& info) noexcept { return P::isPartRoute (info.group) && info.engineIndex == ElementParameter::Mute; }

// The instrument's engine model (the patches leave it to the host); its effects are built for it.
constexpr int instrumentModel = 101;

// The effect each effect part plays: the first of its kind in the tape patch (the EQ: the last).
struct PartEffect
{
    int route;
    unsigned effect;
};
constexpr PartEffect partEffects[] = { { P::flavorPart, EffectIndex::Timbre },
                                       { P::compressorPart, EffectIndex::Compressor },
                                       { P::eqPart, EffectIndex::ParametricEQ },
                                       { P::delayPart, EffectIndex::DeZorez },
                                       { P::springReverbPart, EffectIndex::SpringReverb } };

constexpr unsigned effectOf (int route) noexcept
{
    for (const auto& p : partEffects)
        if (p.route == route)
            return p.effect;
    return EffectIndex::Noop;
}

// One idle effect of each kind the parts play, for the texts of their positions: built once for
// the process and never processed or set, so any thread may ask it at any time (the positions the
// instrument shows write their texts from the value alone). The engine's effects are no help
// there: a load on another thread may replace and free them.
class PartEffectTexts
{
public:
    static const PartEffectTexts& get()
    {
        static const PartEffectTexts texts;
        return texts;
    }

    void write (int route, int position, float v, char* out) const
    {
        out[0] = 0;
        for (size_t i = 0; i < std::size (partEffects); ++i)
            if (partEffects[i].route == route && effects[i] != nullptr)
                effects[i]->getParameterText (position, out, v);
    }

private:
    PartEffectTexts()
    {
        for (size_t i = 0; i < std::size (partEffects); ++i)
            effects[i].reset (createEffect (partEffects[i].effect, nullptr, instrumentModel));
    }

    std::unique_ptr<KFX> effects[std::size (partEffects)];
};
} // namespace

const KalixOrrinvale::ParameterInfo& KalixOrrinvale::getInfo (int index) noexcept
{
    return parameterTable[juce::jlimit (0, numParameters - 1, index)];
}

KalixOrrinvale::KalixOrrinvale (const juce::PluginDescription& d, ContentPathRegistry& registry, MemoryUsageMonitor* monitor,
                                ConstructorTaskList::Ptr tasks)
    : KalixDSP ("Orrinvale", d, registry, monitor, tasks, numParameters, 33, {})
{
    // Built here, so that no text a host asks for later builds them.
    PartEffectTexts::get();

    std::memset (stateName, 0, sizeof (stateName));
    std::memcpy (stateName, "Orrinvale", 9);
    stateVersion = 4;

    {
        // Nothing renders yet; the defaults reach the engine (and choose the first tape) now.
        const ScopedEngineControl control (*this);
        engine->setFallbackModel (instrumentModel);
        for (int i = 0; i < numParameters; ++i)
            setParameterValue (i, parameterTable[i].defaultValue);
        applyPendingChanges (false);
        engine->setVoicePolicy (0, 20);
    }

    guardNotesOnPatchLoad = true;
    engine->setContentFlag (true);
    memoryBudget = 12582912;
    backgroundStreaming = true;

    // Program 0 loads once the whole processor exists (the base's construction task).
    if (memoryBudget != 0)
        memoryTracker.request ((uint64_t) memoryBudget);
}

KalixOrrinvale::~KalixOrrinvale()
{
    // The deferred reload runs on the service timer: stop it before the members it uses go.
    stopEngineThreads();
}

//==============================================================================
int KalixOrrinvale::getStep (int index, float v) noexcept
{
    if (! isIndex (index))
        return -1;
    const auto& info = parameterTable[index];
    const float x = std::isfinite (v) ? clampUnit (v) : 0.0f;
    if (isPartSwitch (info))
        return x >= 0.5f ? 1 : 0;
    if (index == P::clean)
        return x > 0.5f ? 1 : 0;
    // Lists: trunc ((steps - 0.1) x), as the tape choice, the effects and the voice limit read it.
    return info.steps > 0 ? entry (x, info.steps) : -1;
}

float KalixOrrinvale::getStepValue (int index, int step) noexcept
{
    const int steps = getInfo (index).steps;
    // In double, as a VST3 host snaps: the float it sends back is this one to the bit.
    return steps > 1 ? (float) ((double) juce::jlimit (0, steps - 1, step) / (double) (steps - 1)) : 0.0f;
}

float KalixOrrinvale::getQuantisedDefault (int index) noexcept
{
    const float v = getInfo (index).defaultValue;
    const int step = getStep (index, v);
    return step >= 0 ? getStepValue (index, step) : v;
}

float KalixOrrinvale::polyVoiceLimit (float v) noexcept
{
    static_assert (polyVoiceGrid == 34.9f, "the voice steps are the list steps of 35 entries");
    return (float) getStep (P::samplePoly, v) / polyVoiceGrid * polyStep + polyOffset;
}

int KalixOrrinvale::getParameterStepForValue (int index, float v) { return std::isfinite (v) ? getStep (index, v) : -1; }

void KalixOrrinvale::setParameterValue (int index, float v)
{
    // Hosts may send anything: a non-finite value is dropped, a finite one is clamped.
    if (! isIndex (index) || ! std::isfinite (v))
        return;
    v = clampUnit (v);

    // A stepped value is kept at its step's point, whatever point inside the step was sent.
    if (const int step = getStep (index, v); step >= 0)
        v = getStepValue (index, step);

    // Stored for the host at once; the engine's owner routes it. Storing is lock-free on every
    // thread, so the audio thread may call this too; only a tape choice below takes the engine.
    values.set (index, v);
    // While no blocks run, the service timer routes it.
    requestService();

    // A tape chosen off the audio thread loads here and now, as a restore does: a host may render
    // far faster than real time straight afterwards without saying so, and the timer that
    // finishes a deferred load would come too late for its first notes. Inside a restore, the
    // constructor or any other holder of the engine, the holder applies the change itself.
    if ((index == P::tape || index == P::clean) && ! isAudioThread() && ! handOver.isControlledByThisThread())
        loadChosenTapeNow();
}

void KalixOrrinvale::loadChosenTapeNow()
{
    const ScopedEngineControl control (*this);
    applyPendingChanges (false);
    if (runDueLoad (true) || engine->isPatchLoadGuardActive())
        completePatchLoad();
}

float KalixOrrinvale::getParameterValue (int index) { return values.get (index); }

void KalixOrrinvale::applyPendingChanges (bool restoring)
{
    if (patchCount == 0)
    {
        values.takeMarked ([] (int, float) {});
        return;
    }
    // A load re-applies every value: the take ends there.
    values.takeMarked ([this, restoring] (int i, float v) { return route (i, v, restoring); });
}

bool KalixOrrinvale::route (int index, float v, bool restoring)
{
    const auto& info = parameterTable[index];
    const int g = info.group, n = info.engineIndex;
    if (g == P::globalRoute)
    {
        engine->setParameter (0, n, index == P::samplePoly ? polyVoiceLimit (v) : v);
    }
    else if (g == P::editMapRoute)
    {
        engine->setEditParameter (n, v);
    }
    else if (P::isPartRoute (g))
    {
        const int e = partElement[P::partSlot (g)];
        if (e >= 0)
            engine->setParameter (e, n, n != ElementParameter::Mute ? v : 1.0f - v);
    }
    else if (g == P::tapeRoute)
    {
        if (index == P::tape)
        {
            const int t = std::min (5, (int) std::trunc (5.9f * v));
            if (t != tape)
            {
                tape = t;
                return reloadTapePatch (false);
            }
        }
        else
        {
            const int c = v > 0.5f ? 1 : 0;
            if (c != clean || restoring)
            {
                clean = c;
                // A restore loads at once, but on the real-time audio thread (a host restoring
                // between its blocks), which loads nothing: the keys played meanwhile wait.
                return reloadTapePatch (restoring && (isOffline() || ! isAudioThread()));
            }
        }
    }
    return false;
}

int KalixOrrinvale::getParameterGroup (int index)
{
    if (! isIndex (index))
        return -1;
    if (index <= P::vibratoSpeed)
        return P::modelGroup;
    if (index <= P::flavorFlutter)
        return P::flavorGroup;
    if (index <= P::compMakeup)
        return P::compressorGroup;
    if (index <= P::eqHigh)
        return P::eqGroup;
    if (index <= P::delMix)
        return P::delayGroup;
    if (index <= P::reverbMix)
        return P::springReverbGroup;
    return P::globalGroup;
}

juce::String KalixOrrinvale::getGroupName (int group)
{
    return (group >= 0 && group < P::numHostGroups) ? juce::String (groupNames[group]) : juce::String();
}

bool KalixOrrinvale::reloadTapePatch (bool immediate)
{
    if (tape < 0 || tape > 5 || clean < 0 || clean > 1)
        return false;
    // Built in place: this runs on the audio thread when the host changes the tape there.
    platform::formatText (pendingPatchName, sizeof (pendingPatchName), "TP0%dCL0%d", (int) tape, (int) clean);
    engine->clearVoices();
    if (! immediate)
    {
        reloadCountdown.store (2);
        return false;
    }
    loadTapePatch();
    return true;
}

bool KalixOrrinvale::runDueLoad (bool offline)
{
    for (int countdown = reloadCountdown.load();;)
    {
        if (countdown <= 0)
            return false;
        // In real time a load waits for the tick that counts it down to the end.
        if (! offline && countdown > 1)
        {
            if (reloadCountdown.compare_exchange_weak (countdown, countdown - 1))
                return false;
            continue;
        }

        // The engine first: a block meanwhile still finds the load waiting and holds its keys,
        // which would otherwise play the old tape and be released by the load.
        const ScopedEngineControl control (*this);
        if (! reloadCountdown.compare_exchange_strong (countdown, 0))
            continue;
        loadTapePatch();
        // Its content and the end of its guard too, before any block: the keys held meanwhile
        // sound from the next block on.
        completePatchLoad();
        return true;
    }
}

void KalixOrrinvale::loadTapePatch()
{
    jassert (handOver.isControlledByThisThread());
    // The latest tape chosen loads now: a load that waited for it has nothing left to do.
    reloadCountdown.store (0);
    if (loadPatchByName (juce::String (pendingPatchName)))
    {
        constexpr int fx = KalixElement::effectType, sample = KalixElement::sampleType;
        partElement[P::partSlot (P::springReverbPart)] = engine->findFirstElement (fx, effectOf (P::springReverbPart), true);
        partElement[P::partSlot (P::delayPart)] = engine->findFirstElement (fx, effectOf (P::delayPart), true);
        partElement[P::partSlot (P::eqPart)] = engine->findLastElement (fx, effectOf (P::eqPart), true);
        partElement[P::partSlot (P::flavorPart)] = engine->findFirstElement (fx, effectOf (P::flavorPart), true);
        partElement[P::partSlot (P::compressorPart)] = engine->findFirstElement (fx, effectOf (P::compressorPart), true);
        partElement[P::partSlot (P::keyOnPart)] = engine->findElementFromEnd (sample, 1, false);
        partElement[P::partSlot (P::keyOffPart)] = engine->findElementFromEnd (sample, 0, false);
    }

    for (int i = P::firstReapplied; i < numParameters; ++i)
        route (i, values.get (i), false);
    for (int part = 1; part <= 10; ++part)
        engine->setParameter (part, ElementParameter::VoiceMuteFadeout, 0.07f);
    engine->setVoicePolicy (0, 20);
}

//==============================================================================
const juce::String KalixOrrinvale::getParameterName (int index)
{
    return isIndex (index) ? juce::String (parameterTable[index].name) : juce::String();
}

int KalixOrrinvale::getParameterNumSteps (int index)
{
    if (! isIndex (index))
        return juce::AudioProcessor::getDefaultNumParameterSteps();
    const int steps = parameterTable[index].steps;
    return steps > 0 ? steps : juce::AudioProcessor::getDefaultNumParameterSteps();
}

float KalixOrrinvale::getParameterDefaultValue (int index)
{
    // What a fresh instance holds, so that hosts show the value that plays.
    return isIndex (index) ? getQuantisedDefault (index) : 0.0f;
}

const juce::String KalixOrrinvale::getParameterText (int index) { return getParameterText (index, values.get (index)); }

juce::String KalixOrrinvale::getParameterText (int index, float v)
{
    char text[maxTextBytes];
    writeParameterText (index, v, text);
    return juce::String::fromUTF8 (text);
}

void KalixOrrinvale::writeParameterText (int index, float v, char (&text)[maxTextBytes])
{
    text[0] = 0;
    if (! isIndex (index))
        return;
    const float x = std::isfinite (v) ? clampUnit (v) : 0.0f;
    const int step = getStep (index, x);
    const auto copy = [&text] (const char* s) { platform::formatText (text, sizeof (text), "%s", s); };
    switch (index)
    {
        case P::tape: return copy (tapeNames[step]);
        case P::formant:
            if (step == 12)
                return copy ("Frmt +/-0");
            platform::formatText (text, sizeof (text), "Frmt %+d", step - 12);
            return;
        case P::flavorTimbre: return copy (KFX_Timbre::modelName (step));
        case P::delTime: return copy (FX_DelayMKII::divisionName (step));
        case P::samplePoly: platform::formatText (text, sizeof (text), "%d", 6 + step); return;
        default: break;
    }
    if (step >= 0)
        return copy (step == 1 ? "On" : "Off"); // "Clean" and the parts' switches

    const auto& info = parameterTable[index];
    if (info.valueText != nullptr)
        info.valueText (text, x);
    else if (P::isPartRoute (info.group))
        PartEffectTexts::get().write (info.group, info.engineIndex - ElementParameter::EffectPageParameterFirst, x, text);
    text[maxTextBytes - 1] = 0;
}

//==============================================================================
namespace
{
// A value text read as an amount: a number, then a unit ("160 ms", "+3.0 dB", "50 %", "20"), or a
// ratio ("100:80", "4.0 : 1"). Times compare in seconds, frequencies in hertz and ratios as their
// quotient, so that "1000 ms" and "1.00 s" are the same amount; any other unit compares only with
// itself.
struct ValueReading
{
    enum Family
    {
        bare,
        time,
        frequency,
        ratio,
        other
    };

    double number = 0.0;        // as written: "-0.0" keeps its sign
    double per = 1.0, of = 1.0; // amount = number × per / of
    Family family = bare;
    char unit[8] {}; // as written after the number, in lower case; empty for a bare number

    double amount() const noexcept { return number * per / of; }
    double unitSize() const noexcept { return per / of; }

    bool isInUnitOf (const ValueReading& r) const noexcept
    {
        return family == r.family && per == r.per && of == r.of && std::strcmp (unit, r.unit) == 0;
    }

    bool comparesWith (const ValueReading& r) const noexcept
    {
        return family == r.family && (family != other || std::strcmp (unit, r.unit) == 0);
    }

    // The order of a parameter's texts as its value rises: by amount; for the same amount, "-0.0"
    // before "+0.0" and the smaller unit first ("1000 ms" before "1.00 s").
    bool precedes (const ValueReading& r) const noexcept
    {
        const double a = amount(), b = r.amount();
        if (a != b)
            return a < b;
        if (std::signbit (number) != std::signbit (r.number))
            return std::signbit (number);
        return unitSize() < r.unitSize();
    }

    bool isSameAs (const ValueReading& r) const noexcept { return ! precedes (r) && ! r.precedes (*this); }

    // The same number read in r's unit.
    ValueReading inUnitOf (const ValueReading& r) const noexcept
    {
        auto x = r;
        x.number = number;
        return x;
    }
};

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
char lowerCase (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

// A text without the spaces around it, as [begin, end).
struct Trimmed
{
    explicit Trimmed (const char* text) noexcept : begin (text), end (text + std::strlen (text))
    {
        while (begin < end && isSpace (*begin))
            ++begin;
        while (end > begin && isSpace (end[-1]))
            --end;
    }

    bool equalsIgnoringCase (const Trimmed& t) const noexcept
    {
        if (end - begin != t.end - t.begin)
            return false;
        for (auto *a = begin, *b = t.begin; a < end; ++a, ++b)
            if (lowerCase (*a) != lowerCase (*b))
                return false;
        return true;
    }

    const char* begin;
    const char* end;
};

// A number as typed: an optional sign, then digits with an optional fraction ("12", "-0.5", ".5",
// "3."), with '.' as the point in every locale; advances past it. Without withSign, no sign.
bool readDecimal (const char*& p, const char* end, double& value, bool withSign) noexcept
{
    if (! withSign && p < end && (*p == '+' || *p == '-'))
        return false;
    const char* after = platform::readNumber (p, end, value, platform::NumberSyntax::decimal);
    if (after == nullptr || ! std::isfinite (value))
        return false;
    p = after;
    return true;
}

// Longer texts name no value: the longest a parameter shows is far shorter.
constexpr std::ptrdiff_t maxReadableLength = 64;

bool readValueText (const char* text, ValueReading& r) noexcept
{
    const Trimmed t (text);
    const char *p = t.begin, *end = t.end;
    if (end - p > maxReadableLength)
        return false;

    if (! readDecimal (p, end, r.number, true))
        return false;

    while (p < end && isSpace (*p))
        ++p;
    if (p < end && *p == ':')
    {
        ++p;
        while (p < end && isSpace (*p))
            ++p;
        r.family = ValueReading::ratio;
        return readDecimal (p, end, r.of, false) && r.of > 0.0 && p == end;
    }

    const auto length = end - p;
    if (length >= (std::ptrdiff_t) sizeof (r.unit))
        return false;
    // The whole field, the text's characters and zeros after them.
    for (std::ptrdiff_t i = 0; i < (std::ptrdiff_t) sizeof (r.unit); ++i)
        r.unit[i] = i < length ? lowerCase (p[i]) : '\0';

    const auto is = [&r] (const char* u) { return std::strcmp (r.unit, u) == 0; };
    if (length == 0)
        r.family = ValueReading::bare;
    else if (is ("s") || is ("ms"))
        r.family = ValueReading::time, r.of = is ("ms") ? 1000.0 : 1.0;
    else if (is ("hz") || is ("khz"))
        r.family = ValueReading::frequency, r.per = is ("khz") ? 1000.0 : 1.0;
    else
        r.family = ValueReading::other;
    return true;
}

// The number a text ends with ("Frmt -3", "Frmt +/-0", "23"); false when it ends otherwise.
bool readTrailingNumber (const char* text, double& value) noexcept
{
    const Trimmed t (text);
    auto* p = t.end;
    while (p > t.begin && (isDigit (p[-1]) || p[-1] == '.'))
        --p;
    if (p > t.begin && (p[-1] == '-' || p[-1] == '+'))
        --p;
    ValueReading r;
    if (p == t.end || ! readValueText (p, r) || r.family != ValueReading::bare)
        return false;
    value = r.number;
    return true;
}

std::uint32_t bitsOf (float f) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &f, sizeof (b));
    return b;
}

float floatOf (std::uint32_t b) noexcept
{
    float f;
    std::memcpy (&f, &b, sizeof (f));
    return f;
}

// The inverse of a continuous parameter's texts, which rise with its value in the order of
// ValueReading::precedes: bisection over the values 0..1 (over their bit patterns, which the
// positive floats share the order of), asking only for texts.
class TextInverse
{
public:
    explicit TextInverse (int i) noexcept : index (i) {}

    bool read (float v, ValueReading& r) const
    {
        char text[KalixOrrinvale::maxTextBytes];
        KalixOrrinvale::writeParameterText (index, v, text);
        return readValueText (text, r);
    }

    // The value whose text reads as `target`, or the value of the text nearest to it (an end for
    // an amount past it); -1 when the parameter's texts are not of target's kind.
    float valueFor (const ValueReading& target) const
    {
        ValueReading low, high;
        if (! read (0.0f, low) || ! read (1.0f, high) || ! low.comparesWith (target) || ! high.comparesWith (target))
            return -1.0f;
        if (target.amount() < low.amount())
            return 0.0f;
        if (target.amount() > high.amount())
            return 1.0f;

        float start = firstValueFrom (target, false);
        if (start < 0.0f)
            return 1.0f;
        ValueReading chosen;
        if (! read (start, chosen))
            return -1.0f;
        if (! chosen.isSameAs (target) && start > 0.0f)
        {
            // Between two texts: the nearer of them.
            ValueReading before;
            if (read (floatOf (bitsOf (start) - 1), before)
                && std::abs (target.amount() - before.amount()) < std::abs (chosen.amount() - target.amount()))
            {
                chosen = before;
                start = firstValueFrom (chosen, false);
            }
        }

        // Every value from start up to the next text shows the chosen text: an end of the range
        // where the text reaches one, else the middle, where a host's rounding cannot move it off.
        if (start <= 0.0f)
            return 0.0f;
        const float next = firstValueFrom (chosen, true);
        if (next < 0.0f)
            return 1.0f;
        const auto middle = (float) (((double) start + (double) next) / 2.0);
        ValueReading shown;
        return read (middle, shown) && shown.isSameAs (chosen) ? middle : start;
    }

    // A number without a unit: read in the unit the parameter shows it in, the low end's unit
    // first ("2" for a time is 2 ms, "1500" is 1.50 s); failing that, in the low end's unit.
    float valueForBareNumber (const ValueReading& typed) const
    {
        ValueReading low, high;
        if (! read (0.0f, low) || ! read (1.0f, high))
            return -1.0f;
        float fallback = -1.0f;
        for (const auto* unit : { &low, &high })
        {
            const auto candidate = typed.inUnitOf (*unit);
            if (candidate.amount() < low.amount() || candidate.amount() > high.amount())
                continue;
            const float v = valueFor (candidate);
            ValueReading shown;
            if (v >= 0.0f && read (v, shown) && shown.isInUnitOf (candidate))
                return v;
            if (fallback < 0.0f)
                fallback = v;
        }
        return fallback >= 0.0f ? fallback : valueFor (typed.inUnitOf (low));
    }

private:
    // The first value whose text reads at or past `target` (strictly past with `after`); -1 when
    // none does.
    float firstValueFrom (const ValueReading& target, bool after) const
    {
        const std::uint32_t none = bitsOf (1.0f) + 1;
        std::uint32_t lo = 0, hi = none;
        while (lo < hi)
        {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            ValueReading r;
            const bool reached = ! read (floatOf (mid), r) || (after ? target.precedes (r) : ! r.precedes (target));
            if (reached)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo == none ? -1.0f : floatOf (lo);
    }

    int index;
};
} // namespace

float KalixOrrinvale::getValueForText (int index, const juce::String& text)
{
    const float current = getParameterValue (index);
    if (! isIndex (index))
        return current;
    const char* typed = text.toRawUTF8();
    const int steps = parameterTable[index].steps;

    if (steps > 0)
    {
        // A step by its name; for a list of numbers ("Sample Poly", "Formant"), the nearest number.
        char name[maxTextBytes];
        ValueReading number;
        const bool isNumber = readValueText (typed, number) && number.family == ValueReading::bare;
        bool numbered = isNumber;
        int nearest = -1;
        double previous = 0.0, distance = 0.0;
        for (int step = 0; step < steps; ++step)
        {
            writeParameterText (index, getStepValue (index, step), name);
            if (Trimmed (typed).equalsIgnoringCase (Trimmed (name)))
                return getStepValue (index, step);
            double n = 0.0;
            numbered = numbered && readTrailingNumber (name, n) && (step == 0 || n > previous);
            previous = n;
            if (numbered && (nearest < 0 || std::abs (n - number.number) < distance))
                nearest = step, distance = std::abs (n - number.number);
        }
        return numbered && nearest >= 0 ? getStepValue (index, nearest) : current;
    }

    ValueReading reading;
    if (! readValueText (typed, reading))
        return current;
    const TextInverse inverse (index);
    const float v = reading.family == ValueReading::bare ? inverse.valueForBareNumber (reading) : inverse.valueFor (reading);
    return v >= 0.0f ? v : current;
}

//==============================================================================
void KalixOrrinvale::writeStatePayload (juce::MemoryBlock& out)
{
    out.reset();
    out.append (stateName, sizeof (stateName));
    uint8_t word[4];
    ContentBankFormat::writeI32 (word, stateVersion);
    out.append (word, 4);
    ContentBankFormat::writeI32 (word, parameterCount);
    out.append (word, 4);
    for (int i = 0; i < parameterCount; ++i)
    {
        ContentBankFormat::writeF32 (word, getParameterValue (i));
        out.append (word, 4);
    }
}

bool KalixOrrinvale::readStatePayload (const void* data, int size)
{
    // The restore owns the engine throughout: its values and the patch it loads reach the
    // engine together, between two blocks.
    const ScopedEngineControl control (*this);
    const auto* bytes = static_cast<const uint8_t*> (data);
    bool usable = false;

    if (bytes != nullptr && size > payloadHeaderBytes)
    {
        const int32_t version = ContentBankFormat::readI32 (bytes + 64);
        const int32_t count = ContentBankFormat::readI32 (bytes + 68);
        // The values are only applied when all of them are there and all are numbers: a short
        // or damaged payload leaves the current state as it is.
        usable = (version == stateVersion || version == 3) && count == numParameters && size >= payloadBytes;
        float incoming[numParameters] {};
        for (int i = 0; usable && i < numParameters; ++i)
        {
            incoming[i] = ContentBankFormat::readF32 (bytes + payloadHeaderBytes + 4 * i);
            usable = std::isfinite (incoming[i]);
        }

        if (usable)
        {
            if (version == 3)
            {
                const float x = clampUnit (incoming[P::samplePoly]);
                const int d = std::max (6, (int) std::trunc (x * 39.9f + 1.0f));
                incoming[P::samplePoly] = (float) (d - 6) / 34.0f;
            }
            float before[numParameters];
            for (int i = 0; i < numParameters; ++i)
                before[i] = getParameterValue (i);
            for (int i = 0; i < numParameters; ++i)
                setParameterValue (i, incoming[i]);
            // Those that changed are told as stored (on their grids), not as asked for.
            const bool byProgramChange = isChangingProgram();
            for (int i = 0; i < numParameters; ++i)
                if (! (getParameterValue (i) == before[i]))
                    restoredValueChanged (i, byProgramChange);
        }
    }

    applyPendingChanges (true);
    // Off the audio thread the new patch is ready to play when the restore returns: a host may
    // open a session and render it at once, faster than real time.
    if (! isAudioThread())
        if (runDueLoad (true) || engine->isPatchLoadGuardActive())
            completePatchLoad();
    return usable;
}
