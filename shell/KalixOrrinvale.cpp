#include "shell/KalixOrrinvale.h"

#include "engine/Kalix.h"
#include "effects/FX_DelayMKII.h"
#include "effects/FX_Timbre.h"
#include "engine/KalixElement.h"
#include "content/ContentBankFormat.h"

#include <cmath>
#include <cstring>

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

bool isIndex (int index) noexcept
{
    return index >= 0 && index < KalixOrrinvale::numParameters;
}

// Values from hosts and state chunks are clamped before anything is derived from them; the
// table entries are computed from clamped values only.
float clampUnit (float v) noexcept
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int entry (float v, int count) noexcept
{
    return juce::jlimit (0, count - 1, (int) (clampUnit (v) * ((float) count - 0.1f)));
}

juce::String onOff (float v)
{
    return v > 0.5f ? "On" : "Off";
}
} // namespace

const KalixOrrinvale::ParameterInfo& KalixOrrinvale::getInfo (int index) noexcept
{
    return parameterTable[juce::jlimit (0, numParameters - 1, index)];
}

KalixOrrinvale::KalixOrrinvale (const juce::PluginDescription& d, ContentPathRegistry& registry,
                                MemoryUsageMonitor* monitor, ConstructorTaskList::Ptr tasks)
    : KalixDSP ("Orrinvale", d, registry, monitor, tasks, numParameters, 33, {})
{
    std::memset (stateName, 0, sizeof (stateName));
    std::memcpy (stateName, "Orrinvale", 9);
    stateVersion = 4;

    engine->fallbackModel = 101;
    for (int i = 0; i < numParameters; ++i)
    {
        values[i] = parameterTable[i].defaultValue;
        setParameterValue (i, parameterTable[i].defaultValue);
    }
    engine->polyMode = 0;
    engine->stealHeadroom = 20;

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
void KalixOrrinvale::setParameterValue (int index, float v)
{
    std::unique_lock<std::recursive_mutex> edit (editLock, std::defer_lock);
    if (! engine->onAudioThread())
        edit.lock();

    // Hosts may send anything: a non-finite value is dropped, a finite one is clamped.
    if (! isIndex (index) || ! std::isfinite (v))
        return;
    v = clampUnit (v);

    if (index == 47)
    {
        const float a = polyStep * 96.0f - 0.1f;
        v = std::trunc (a * v) / a;
    }
    values[index] = v;

    if (patchCount == 0)
        return;

    const auto& info = parameterTable[index];
    const int g = info.group, n = info.engineIndex;
    if (g == 0)
    {
        engine->setParameter (0, n, index == 47 ? v * polyStep + polyOffset : v);
    }
    else if (g == -2)
    {
        engine->setEditParameter (n, v);
    }
    else if (g <= -3 && g >= -9)
    {
        const int e = partElement[-3 - g];
        if (e >= 0)
            engine->setParameter (e, n, n != 0 ? v : 1.0f - v);
    }
    else if (g == -1)
    {
        if (index == 0)
        {
            const int t = std::min (5, (int) std::trunc (5.9f * v));
            if (t != tape)
            {
                tape = t;
                reloadTapePatch (false);
            }
        }
        else
        {
            const int c = v > 0.5f ? 1 : 0;
            if (c != clean || restoring)
            {
                clean = c;
                reloadTapePatch (restoring);
            }
        }
    }
}

float KalixOrrinvale::getParameterValue (int index)
{
    return isIndex (index) ? values[index] : 0.0f;
}

int KalixOrrinvale::getParameterGroup (int index)
{
    if (index < 0 || index > 48)
        return -1;
    if (index <= 15) return 0;
    if (index <= 21) return 1;
    if (index <= 26) return 2;
    if (index <= 31) return 3;
    if (index <= 39) return 4;
    if (index <= 46) return 5;
    return 6;
}

juce::String KalixOrrinvale::getGroupName (int group)
{
    return (group >= 0 && group < 7) ? juce::String (groupNames[group]) : juce::String();
}

void KalixOrrinvale::reloadTapePatch (bool immediate)
{
    if (tape < 0 || tape > 5 || clean < 0 || clean > 1)
        return;
    pendingPatchName = "TP0" + juce::String (tape) + "CL0" + juce::String (clean);
    engine->clearVoices();
    if (immediate)
        loadTapePatch();
    else
        reloadCountdown = 2;
}

void KalixOrrinvale::loadTapePatch()
{
    if (loadPatchByName (pendingPatchName))
    {
        constexpr int fx = KalixElement::effectType, sample = KalixElement::sampleType;
        partElement[-3 - -5] = engine->findFirstElement (fx, 18, true);
        partElement[-3 - -6] = engine->findFirstElement (fx, 17, true);
        partElement[-3 - -7] = engine->findLastElement (fx, 81, true);
        partElement[-3 - -8] = engine->findFirstElement (fx, 106, true);
        partElement[-3 - -9] = engine->findFirstElement (fx, 91, true);
        partElement[-3 - -3] = engine->findElementFromEnd (sample, 1, false);
        partElement[-3 - -4] = engine->findElementFromEnd (sample, 0, false);
    }

    for (int i = 2; i < numParameters; ++i)
        setParameterValue (i, values[i]);
    for (int part = 1; part <= 10; ++part)
        engine->setParameter (part, 124, 0.07f);
    engine->polyMode = 0;
    engine->stealHeadroom = 20;
}

void KalixOrrinvale::timerTick()
{
    if (reloadCountdown > 0)
        if (--reloadCountdown == 0)
            loadTapePatch();
    KalixDSP::timerTick();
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
    return isIndex (index) ? parameterTable[index].defaultValue : 0.0f;
}

const juce::String KalixOrrinvale::getParameterText (int index)
{
    if (patchCount == 0 || ! isIndex (index))
        return {};
    const float v = values[index];
    switch (index)
    {
        case 0: case 1: case 6: case 17: case 33: case 47:
            return getParameterText (index, v);
        default: break;
    }

    const auto& info = parameterTable[index];
    const int g = info.group, n = info.engineIndex;
    if (n == 0)
        return onOff (v);
    if (g == 0)
        return juce::String::formatted ("%.0f %%", 100.0 * v);

    char text[256] {};
    if (g <= -3 && g >= -9)
    {
        const int e = partElement[-3 - g];
        if (e < 0)
            return {};
        engine->getParameterText (e, n, text, v);
    }
    else if (g == -2)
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
        case 0: return tapeNames[entry (v, 6)];
        case 1: return onOff (v);
        case 6:
        {
            const int step = entry (v, 25) - 12;
            return step == 0 ? juce::String ("Frmt +/-0") : juce::String::formatted ("Frmt %+d", step);
        }
        case 17: return KFX_Timbre::modelName (entry (v, KFX_Timbre::numModels));
        case 33: return FX_DelayMKII::divisionName (entry (v, FX_DelayMKII::numDivisions));
        case 47: return juce::String (6 + (int) std::trunc (34.9f * clampUnit (v)));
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
    if (auto* p = getParameters()[index])
        p->setValueNotifyingHost (value);
    else
        setParameterValue (index, value);
}

void KalixOrrinvale::readStatePayload (const void* data, int size)
{
    const std::lock_guard<std::recursive_mutex> edit (editLock);
    const juce::ScopedValueSetter<bool> restoringNow (restoring, true);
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
                const float x = clampUnit (incoming[47]);
                const int d = std::max (6, (int) std::trunc (x * 39.9f + 1.0f));
                incoming[47] = (float) (d - 6) / 34.0f;
            }
            for (int i = 0; i < numParameters; ++i)
                setNotifyingHost (i, incoming[i]);
        }
    }

    for (const auto& [index, steps] : { std::pair<int, int> { 6, 25 }, { 33, 20 } })
    {
        const int m = steps - 1;
        const int q = std::min (m, (int) std::trunc (((float) m + 0.9f) * values[index]));
        setParameterValue (index, (float) q / (float) m);
    }
}
