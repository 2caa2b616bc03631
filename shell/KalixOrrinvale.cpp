#include "shell/KalixOrrinvale.h"

#include "helpers/KalixHelpers.h"
#include "engine/Kalix.h"
#include "engine/ElementParameters.h"
#include "effects/FX_DelayMKII.h"
#include "effects/FX_Timbre.h"
#include "engine/KalixElement.h"
#include "content/ContentBankFormat.h"
#include "effects/EffectCatalogue.h"

#include <cstdio>

#include <cmath>
#include <cstring>

namespace P = OrrinvaleParameter;

namespace
{
using Info = KalixOrrinvale::ParameterInfo;

const Info parameterTable[KalixOrrinvale::numParameters] = {
    { "Tape", -1, -1, 0.0f, 6 },
    { "Clean", -1, -1, 0.0f, 2 },
    { "Key On", -3, 0, 1.0f, 2 },
    { "Key On Vol", -2, 257, 0.5f, 0 },
    { "Key Off", -4, 0, 1.0f, 2 },
    { "Key Off Vol", -2, 258, 0.5f, 0 },
    { "Formant", -2, 259, 0.5f, 25 },
    { "Age", -2, 260, 0.0f, 0 },
    { "Sample Start", -2, 261, 0.0f, 0 },
    { "Cutoff", -2, 262, 1.0f, 0 },
    { "Attack", -2, 263, 0.0f, 0 },
    { "Release", -2, 264, 0.1f, 0 },
    { "Vel->Amp", -2, 265, 0.0f, 0 },
    { "MW Vibrato", -2, 266, 0.5f, 0 },
    { "AT Vibrato", -2, 267, 0.0f, 0 },
    { "Vibrato Speed", -2, 268, 0.5f, 0 },
    { "Flavor", -8, 0, 0.0f, 2 },
    { "Flavor Timbre", -8, 27, 0.0f, 32 },
    { "Flavor Timbre Depth", -8, 28, 1.0f, 0 },
    { "Flavor Vinyl Dist", -8, 29, 0.0f, 0 },
    { "Flavor Vinyl Noise", -8, 30, 0.0f, 0 },
    { "Flavor Flutter", -8, 31, 0.0f, 0 },
    { "Compressor", -9, 0, 0.0f, 2 },
    { "Comp Threshold", -9, 27, 1.0f, 0 },
    { "Comp Ratio", -9, 28, 0.5f, 0 },
    { "Comp Attack", -9, 29, 0.2f, 0 },
    { "Comp Makeup", -9, 25, 0.5f, 0 },
    { "EQ", -7, 0, 0.0f, 2 },
    { "EQ Low", -7, 33, 0.5f, 0 },
    { "EQ Low Mid", -7, 27, 0.5f, 0 },
    { "EQ High Mid", -7, 30, 0.5f, 0 },
    { "EQ High", -7, 34, 0.5f, 0 },
    { "Delay", -6, 0, 0.0f, 2 },
    { "Del Time", -6, 27, 0.5f, 20 },
    { "Del L/R Ratio", -6, 28, 0.5f, 0 },
    { "Del Feedback", -6, 30, 0.5f, 0 },
    { "Del Reso LP Freq", -6, 31, 0.9f, 0 },
    { "Del Reso Bell Freq", -6, 32, 0.5f, 0 },
    { "Del Reso Bell Gain", -6, 33, 0.5f, 0 },
    { "Del Mix", -6, 25, 0.1f, 0 },
    { "Spring Reverb", -5, 0, 0.0f, 2 },
    { "Reverb Pre-Delay", -5, 25, 0.3f, 0 },
    { "Reverb Time", -5, 26, 0.6f, 0 },
    { "Reverb Low Cut", -5, 27, 0.25f, 0 },
    { "Reverb Diffusion", -5, 28, 0.0f, 0 },
    { "Reverb Width", -5, 29, 0.0f, 0 },
    { "Reverb Mix", -5, 30, 0.3f, 0 },
    { "Sample Poly", 0, 58, 0.5f, 35 },
    { "Level", 0, 59, 0.6f, 0 },
};

const char* const tapeNames[6] = { "8 Voice Choir", "Boys Choir", "Flute", "Violins 1", "Violins 2", "Violin" };

const char* const groupNames[7] = { "Model", "Flavor", "Compressor", "EQ", "Delay", "Spring Reverb", "Global" };

bool isIndex (int index) noexcept { return index >= 0 && index < KalixOrrinvale::numParameters; }

// Values from hosts and state chunks are clamped before anything is derived from them; the
// table entries are computed from clamped values only.
using kalix::clampUnit;

int entry (float v, int count) noexcept { return juce::jlimit (0, count - 1, (int) (clampUnit (v) * ((float) count - 0.1f))); }

juce::String onOff (float v) { return v > 0.5f ? "On" : "Off"; }
} // namespace

const KalixOrrinvale::ParameterInfo& KalixOrrinvale::getInfo (int index) noexcept
{
    return parameterTable[juce::jlimit (0, numParameters - 1, index)];
}

KalixOrrinvale::KalixOrrinvale (const juce::PluginDescription& d, ContentPathRegistry& registry, MemoryUsageMonitor* monitor,
                                ConstructorTaskList::Ptr tasks)
    : KalixDSP ("Orrinvale", d, registry, monitor, tasks, numParameters, 33, {})
{
    std::memset (stateName, 0, sizeof (stateName));
    std::memcpy (stateName, "Orrinvale", 9);
    stateVersion = 4;

    {
        // Nothing renders yet; the defaults reach the engine (and choose the first tape) now.
        const ScopedEngineControl control (*this);
        engine->setFallbackModel (101);
        for (int i = 0; i < numParameters; ++i)
            setParameterValue (i, parameterTable[i].defaultValue);
        applyPendingChanges (false);
        engine->setVoicePolicy (0, 20);
    }

    guardNotesOnPatchLoad = true;
    engine->setContentFlag (true);
    memoryBudget = 12582912;
    backgroundStreaming = true;

    setCurrentProgram (0);
    if (memoryBudget != 0)
        memoryTracker.request ((uint64_t) memoryBudget);
}

KalixOrrinvale::~KalixOrrinvale()
{
    // The deferred reload runs on the engine timer: stop it before the members it uses go.
    stopEngineThreads();
}

//==============================================================================
float KalixOrrinvale::getQuantisedDefault (int index) noexcept
{
    const float v = getInfo (index).defaultValue;
    if (index != P::samplePoly)
        return v;
    const float a = polyStep * 96.0f - 0.1f;
    return std::trunc (a * v) / a;
}

void KalixOrrinvale::setParameterValue (int index, float v)
{
    // Hosts may send anything: a non-finite value is dropped, a finite one is clamped.
    if (! isIndex (index) || ! std::isfinite (v))
        return;
    v = clampUnit (v);

    if (index == P::samplePoly)
    {
        const float a = polyStep * 96.0f - 0.1f;
        v = std::trunc (a * v) / a;
    }

    // Stored for the host at once; the engine's owner routes it (lock-free on every thread, so
    // the audio thread may call this too).
    values.set (index, v);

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
        engine->setParameter (0, n, index == P::samplePoly ? v * polyStep + polyOffset : v);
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
                return reloadTapePatch (restoring);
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
    std::snprintf (pendingPatchName, sizeof (pendingPatchName), "TP0%dCL0%d", (int) tape, (int) clean);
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
    int countdown = reloadCountdown.load();
    if (offline)
    {
        // Offline nothing waits for ticks: a pending load happens before the next block.
        if (countdown <= 0 || ! reloadCountdown.compare_exchange_strong (countdown, 0))
            return false;
    }
    else
    {
        do
        {
            if (countdown <= 0)
                return false;
        } while (! reloadCountdown.compare_exchange_weak (countdown, countdown - 1));
        if (countdown != 1)
            return false;
    }

    const ScopedEngineControl control (*this);
    loadTapePatch();
    return true;
}

void KalixOrrinvale::loadTapePatch()
{
    jassert (handOver.isControlledByThisThread());
    if (loadPatchByName (juce::String (pendingPatchName)))
    {
        constexpr int fx = KalixElement::effectType, sample = KalixElement::sampleType;
        partElement[P::partSlot (P::springReverbPart)] = engine->findFirstElement (fx, EffectIndex::SpringReverb, true);
        partElement[P::partSlot (P::delayPart)] = engine->findFirstElement (fx, EffectIndex::DeZorez, true);
        partElement[P::partSlot (P::eqPart)] = engine->findLastElement (fx, EffectIndex::ParametricEQ, true);
        partElement[P::partSlot (P::flavorPart)] = engine->findFirstElement (fx, EffectIndex::Timbre, true);
        partElement[P::partSlot (P::compressorPart)] = engine->findFirstElement (fx, EffectIndex::Compressor, true);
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

const juce::String KalixOrrinvale::getParameterText (int index)
{
    if (patchCount == 0 || ! isIndex (index))
        return {};
    const float v = values.get (index);
    switch (index)
    {
        case P::tape:
        case P::clean:
        case P::formant:
        case P::flavorTimbre:
        case P::delTime:
        case P::samplePoly: return getParameterText (index, v);
        default: break;
    }

    const auto& info = parameterTable[index];
    const int g = info.group, n = info.engineIndex;
    if (n == 0)
        return onOff (v);
    if (g == P::globalRoute)
        return juce::String::formatted ("%.0f %%", 100.0 * v);

    const auto lock = lockAgainstControlWork();
    if (! lock.owns_lock())
        return {};

    char text[256] {};
    if (P::isPartRoute (g))
    {
        const int e = partElement[P::partSlot (g)];
        if (e < 0)
            return {};
        engine->getParameterText (e, n, text, v);
    }
    else if (g == P::editMapRoute)
    {
        engine->getEditParameterText (n, text, v);
    }
    else
    {
        return {};
    }
    text[sizeof (text) - 1] = 0;
    return juce::String::fromUTF8 (text);
}

juce::String KalixOrrinvale::getParameterText (int index, float v)
{
    if (! std::isfinite (v))
        v = 0.0f;
    switch (index)
    {
        case P::tape: return tapeNames[entry (v, 6)];
        case P::clean: return onOff (v);
        case P::formant:
        {
            const int step = entry (v, 25) - 12;
            return step == 0 ? juce::String ("Frmt +/-0") : juce::String::formatted ("Frmt %+d", step);
        }
        case P::flavorTimbre: return KFX_Timbre::modelName (entry (v, KFX_Timbre::numModels));
        case P::delTime: return FX_DelayMKII::divisionName (entry (v, FX_DelayMKII::numDivisions));
        case P::samplePoly: return juce::String (6 + (int) std::trunc (34.9f * clampUnit (v)));
        default: break;
    }
    if (! isIndex (index))
        return {};
    if (parameterTable[index].engineIndex == 0)
        return onOff (v);
    return getParameterText (index);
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

void KalixOrrinvale::setNotifyingHost (int index, float value)
{
    // The host is told the value as stored (on its grid), not the one that was asked for, now:
    // nothing is left for the message thread to repeat after the restore.
    setParameterValue (index, value);
    if (auto* p = getParameters()[index])
        p->sendValueChangedMessageToListeners (getParameterValue (index));
}

void KalixOrrinvale::readStatePayload (const void* data, int size)
{
    // The restore owns the engine throughout: its values and the patch it loads reach the
    // engine together, between two blocks.
    const ScopedEngineControl control (*this);
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (bytes != nullptr && size > payloadHeaderBytes)
    {
        const int32_t version = ContentBankFormat::readI32 (bytes + 64);
        const int32_t count = ContentBankFormat::readI32 (bytes + 68);
        // The values are only applied when all of them are there and all are numbers: a short
        // or damaged payload leaves the current state as it is.
        bool usable = (version == stateVersion || version == 3) && count == numParameters && size >= payloadBytes;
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
            for (int i = 0; i < numParameters; ++i)
                setNotifyingHost (i, incoming[i]);
        }
    }

    // The grids of "Formant" and "Del Time"; the host hears of a value that moves.
    for (const auto& [index, steps] : { std::pair<int, int> { P::formant, 25 }, { P::delTime, 20 } })
    {
        const int m = steps - 1;
        const float stored = values.get (index);
        const int q = std::min (m, (int) std::trunc (((float) m + 0.9f) * stored));
        const float onGrid = (float) q / (float) m;
        if (onGrid != stored)
            setNotifyingHost (index, onGrid);
        else
            setParameterValue (index, onGrid);
    }

    applyPendingChanges (true);
    // Off the audio thread the new patch is ready to play when the restore returns: a host may
    // open a session and render it at once, faster than real time.
    if (! isAudioThread())
        if (runDueLoad (true) || engine->isPatchLoadGuardActive())
            completePatchLoad();
}
