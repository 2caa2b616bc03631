// Ours against what users pick instead, in one process, fed the same MIDI or noise, repetitions
// interleaved (ours, peer, ours, peer, ...). Prints ns of the thread's CPU time per unit of each
// side with min and median and the ratios ours / peer. Peers are Debian packages, used when present
// and skipped (saying so) when not: fluidsynth with fluid-soundfont-gm, lsp-plugins-vst,
// dragonfly-reverb-vst, tap-plugins (tools/install-deps.sh --peers installs them).
//
//   orrinvale_peer_bench [repetitions] [CASE...]    every case (or the ones named), interleaved
//   orrinvale_peer_bench --list                     the case names
//   orrinvale_peer_bench --blocks [repetitions]     the instrument's cost per frame by block size,
//                                                   also as the built VST3 and VST2 in JUCE's host
//   orrinvale_peer_bench --parameters PLUGIN        a peer's parameter names and texts
//   orrinvale_peer_bench --single CASE ours|peer [repetitions]
//       one side only, for instruction counts:
//       valgrind --tool=callgrind --toggle-collect='*peerBenchMeasured*' orrinvale_peer_bench --single ...
//       then divide the collected instructions by the units the run prints.

#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_ParametricEQ.h"
#include "effects/FX_SpringReverb.h"
#include "engine/Kalix.h"
#include "shell/HomeSetting.h"
#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"
#include "tools/bench/DemoHome.h"
#include "tools/bench/EffectBenchSettings.h"
#include "tools/bench/LadspaPlugin.h"
#include "tools/bench/VoiceBenchScene.h"
#include "tools/host/PluginHost.h"
#include "platform/NumberText.h"

#if ORRINVALE_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int instrumentBlock = 512;
constexpr int instrumentNotes = 40;
// Frames the notes sound before timing, the same at every block size: the sides of a block-size
// comparison then time the same stretch of the notes (attacks and smoothing over).
constexpr int warmUpFrames = 20 * instrumentBlock;
const char* const soundFontPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const char* const lspEqPath = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
const char* const plateReverbPath = "/usr/lib/lxvst/DragonflyPlateReverb-vst.so";
const char* const tubeWarmthPath = "/usr/lib/ladspa/tap_tubewarmth.so";

// One side of a case: prepared once, then each call renders a fixed amount of work and returns
// how many units (frames or voice-samples) it rendered.
using Side = std::function<double()>;

struct Case
{
    std::string name, unit;
    std::function<Side()> makeOurs, makePeer;
    std::string skipReason; // non-empty: the peer is absent
    // Sample channels one of our units renders where one of the peer's renders one: fluidsynth
    // plays a stereo sample as two mono voices, our stereo voice reads and filters both channels.
    int ourChannels = 1;
};

// The measured work, out of line so that callgrind can collect it alone.
__attribute__ ((noinline)) double peerBenchMeasured (const Side& side) { return side(); }

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()), buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}

// The same white noise for every effect, ours and peer (fixed seed).
std::vector<float> noise (int frames)
{
    std::vector<float> n ((size_t) frames * 2);
    juce::Random random (21);
    for (auto& x : n)
        x = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
    return n;
}

// Blocks of about 50 ms of audio per repetition, whatever the block size.
int blocksPerRepetition (int block) { return std::max (1, 2400 / block); }

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The thread's own CPU time: on a shared machine the wall clock also counts the time other
// processes held the core, which swamps the differences measured here.
double threadNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
}

double nanosecondsPerUnit (const Side& side)
{
    const double start = threadNanoseconds();
    const double units = peerBenchMeasured (side);
    return (threadNanoseconds() - start) / units;
}

//==============================================================================
// Our effects, and a JUCE-hosted peer plug-in, on the same noise.
Side ourEffect (std::function<std::unique_ptr<KFX>()> make, int block)
{
    std::shared_ptr<KFX> fx (make().release());
    auto source = std::make_shared<std::vector<float>> (noise (block));
    auto buffer = std::make_shared<std::vector<float>> (*source);
    return [fx, source, buffer, block]
    {
        const int blocks = blocksPerRepetition (block);
        for (int b = 0; b < blocks; ++b)
        {
            std::memcpy (buffer->data(), source->data(), source->size() * sizeof (float));
            char silent = 0;
            fx->process (buffer->data(), block, 0.0, &silent);
        }
        return (double) blocks * block;
    };
}

std::shared_ptr<juce::AudioPluginInstance> loadPeer (const char* path, int block,
                                                     const std::function<void (juce::AudioProcessor&)>& configure)
{
    static orrinvale::host::PluginLoader loader;
    juce::String error;
    std::shared_ptr<juce::AudioPluginInstance> p (loader.load (juce::File (path), rate, block, error).release());
    if (p == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path, error.toRawUTF8());
        return nullptr;
    }
    configure (*p);
    p->prepareToPlay (rate, block);
    pump (100);
    return p;
}

Side peerEffect (const char* path, int block, std::function<void (juce::AudioProcessor&)> configure)
{
    auto p = loadPeer (path, block, configure);
    if (p == nullptr)
        return {};
    auto source = std::make_shared<std::vector<float>> (noise (block));
    const int channels = std::max (2, std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()));
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, block);
    auto midi = std::make_shared<juce::MidiBuffer>();
    return [p, source, buffer, midi, block]
    {
        const int blocks = blocksPerRepetition (block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer->clear();
            for (int i = 0; i < block; ++i)
            {
                buffer->setSample (0, i, (*source)[(size_t) 2 * i]);
                buffer->setSample (1, i, (*source)[(size_t) 2 * i + 1]);
            }
            p->processBlock (*buffer, *midi);
        }
        return (double) blocks * block;
    };
}

// Sets plug-in parameters by name to one of the texts they show, and says what it set.
void setByText (juce::AudioProcessor& p, std::initializer_list<std::pair<const char*, const char*>> values)
{
    std::string shown;
    for (const auto& [name, text] : values)
    {
        juce::String error;
        if (! orrinvale::host::setParameter (p, name, text, error))
            std::fprintf (stderr, "warning: %s: %s\n", p.getName().toRawUTF8(), error.toRawUTF8());
        else if (auto* parameter = orrinvale::host::findParameter (p, name))
            shown += std::string (" ") + name + "=" + parameter->getCurrentValueAsText().toStdString();
    }
    std::printf ("  peer settings:%s\n", shown.c_str());
}

// Four bands, as ours: a low shelf, two bells, a high shelf, all away from flat.
void configureLspEq (juce::AudioProcessor& p)
{
    // Frequencies and gains as normalised values (the plug-in names only its choices in texts).
    setByText (p, { { "ft_0", "Lo-shel" },
                    { "f_0", "0.30" },
                    { "g_0", "0.65" },
                    { "ft_1", "Bell" },
                    { "f_1", "0.60" },
                    { "g_1", "0.60" },
                    { "ft_2", "Bell" },
                    { "f_2", "0.66" },
                    { "g_2", "0.40" },
                    { "ft_3", "Hi-shel" },
                    { "f_3", "0.82" },
                    { "g_3", "0.42" } });
}

// A mono LADSPA plug-in, one instance per channel so that it does stereo work as ours does, on
// the same noise (de-interleaved).
Side ladspaPeer (const char* path, const char* label, int block, std::initializer_list<std::pair<const char*, float>> controls)
{
    std::shared_ptr<ladspa::Plugin> channels[2];
    std::string shown;
    for (auto& c : channels)
    {
        std::string error;
        c = ladspa::Plugin::load (path, label, (unsigned long) rate, error);
        if (c == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", path, error.c_str());
            return {};
        }
        for (const auto& [name, value] : controls)
            if (! c->setControl (name, value))
                std::fprintf (stderr, "warning: %s has no control %s\n", label, name);
    }
    for (const auto& [name, value] : controls)
        shown += std::string (" ") + name + "=" + platform::formatString ("%f", (double) value);
    std::printf ("  peer settings (%s, one instance per channel):%s\n", channels[0]->getDescriptor().name, shown.c_str());

    const auto n = noise (block);
    auto source = std::make_shared<std::vector<float>> ((size_t) 2 * block);
    for (int i = 0; i < block; ++i)
    {
        (*source)[(size_t) i] = n[(size_t) 2 * i];
        (*source)[(size_t) (block + i)] = n[(size_t) 2 * i + 1];
    }
    auto in = std::make_shared<std::vector<float>> (source->size());
    auto out = std::make_shared<std::vector<float>> (source->size());
    for (int ch = 0; ch < 2; ++ch)
        channels[ch]->connect (in->data() + ch * block, out->data() + ch * block);
    return [l = channels[0], r = channels[1], source, in, out, block]
    {
        const int blocks = blocksPerRepetition (block);
        for (int b = 0; b < blocks; ++b)
        {
            std::memcpy (in->data(), source->data(), source->size() * sizeof (float));
            l->run (block);
            r->run (block);
        }
        return (double) blocks * block;
    };
}

// Mid drive, the blend towards the tube curve with some of the tape curve left: both curves and
// the plug-in's filtering do work.
Side tubeWarmth (int block)
{
    return ladspaPeer (tubeWarmthPath, "tap_tubewarmth", block, { { "Drive", 5.0f }, { "Tape--Tube Blend", 5.0f } });
}

//==============================================================================
#if ORRINVALE_HAVE_FLUIDSYNTH
struct FluidSynth
{
    // interpolation: fluidsynth's default is its 4-point one; FLUID_INTERP_LINEAR reads as our
    // voices do, for a like-for-like row.
    explicit FluidSynth (bool effects, int blockSize = instrumentBlock, int interpolation = FLUID_INTERP_DEFAULT) : block (blockSize)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.polyphony", 256);
        fluid_settings_setint (settings, "synth.reverb.active", effects ? 1 : 0);
        fluid_settings_setint (settings, "synth.chorus.active", effects ? 1 : 0);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth (settings);
        if (fluid_synth_sfload (synth, soundFontPath, 1) == FLUID_FAILED)
            std::fprintf (stderr, "fluidsynth cannot load %s\n", soundFontPath);
        fluid_synth_set_interp_method (synth, -1, interpolation);
        fluid_synth_program_change (synth, 0, 52); // "Choir Aahs": a sustained, looped sound
        for (int key = 36; key < 36 + instrumentNotes; ++key)
            fluid_synth_noteon (synth, 0, key, 100);
        render (warmUpFrames / block);
    }
    ~FluidSynth()
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }
    void render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            fluid_synth_write_float (synth, block, left, 0, 1, right, 0, 1);
    }

    int block;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    float left[instrumentBlock], right[instrumentBlock];
};

// perVoice: units are voice-samples (reverb and chorus off), else frames (both on).
Side fluidSide (bool perVoice, int interpolation = FLUID_INTERP_DEFAULT)
{
    auto f = std::make_shared<FluidSynth> (! perVoice, instrumentBlock, interpolation);
    std::printf ("  fluidsynth: %d voices sounding\n", fluid_synth_get_active_voice_count (f->synth));
    return [f, perVoice]
    {
        const int blocks = blocksPerRepetition (instrumentBlock);
        const double voices = perVoice ? fluid_synth_get_active_voice_count (f->synth) : 1.0;
        f->render (blocks);
        return (double) blocks * instrumentBlock * voices;
    };
}

// Frames at a given block size, reverb and chorus as `effects`.
Side fluidFrames (bool effects, int block)
{
    auto f = std::make_shared<FluidSynth> (effects, block);
    return [f, block]
    {
        const int blocks = blocksPerRepetition (block);
        f->render (blocks);
        return (double) blocks * block;
    };
}
#endif

//==============================================================================
// The chord every instrument side plays, then the warm-up that lets its voices settle.
void playChord (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
{
    for (int key = 36; key < 36 + instrumentNotes; ++key)
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < warmUpFrames / block; ++i)
        p.processBlock (buffer, midi);
}

//==============================================================================
// Our voices alone (the voice benchmark's scene) and the whole instrument.
Side ourVoices (bool stereoDelta)
{
    auto scene = std::make_shared<VoiceBenchScene> (stereoDelta);
    return [scene]
    {
        const int blocks = blocksPerRepetition (VoiceBenchScene::blockSize);
        for (int b = 0; b < blocks; ++b)
            scene->renderBlock();
        return (double) blocks * VoiceBenchScene::blockSize * VoiceBenchScene::numVoices;
    };
}

// chain: the five insert effects on, else all off. perVoice: units are voice-samples (the
// frames times the voices sounding), as fluidsynth's in the voice cases.
Side ourInstrument (bool chain = true, int block = instrumentBlock, bool perVoice = false)
{
    DemoHome::get();
    std::shared_ptr<OrrinvaleProcessor> p (createSynthWrapper());
    auto& params = p->getParameters();
    namespace P = OrrinvaleParameter;
    params[P::tape]->setValue (0.0f);       // "8 Voice Choir"
    params[P::samplePoly]->setValue (1.0f); // 40 voices
    for (int sw : { P::flavor, P::compressor, P::eq, P::delay, P::springReverb })
        params[sw]->setValue (chain ? 1.0f : 0.0f);
    p->prepareToPlay (rate, block);
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, block);
    auto midi = std::make_shared<juce::MidiBuffer>();
    for (int i = 0; i < 40 && p->getEngine().isPatchLoadGuardActive(); ++i)
    {
        pump (50);
        p->processBlock (*buffer, *midi);
    }
    playChord (*p, *buffer, *midi, block);
    if (block == instrumentBlock)
        std::printf ("  ours: %d voices sounding\n", p->getEngine().getActiveVoiceCount());
    return [p, buffer, midi, block, perVoice]
    {
        const int blocks = blocksPerRepetition (block);
        for (int b = 0; b < blocks; ++b)
            p->processBlock (*buffer, *midi);
        return (double) blocks * block * (perVoice ? p->getEngine().getActiveVoiceCount() : 1);
    };
}

#if defined(ORRINVALE_VST3_SO) && defined(ORRINVALE_VST2)
// The built plug-in (ORRINVALE_VST3_SO's bundle or ORRINVALE_VST2) in JUCE's host, as
// ourInstrument plays it: what the format adds per block (a VST3 host goes through every declared
// parameter at each). The plug-in reads its content through the home setting in the user's
// settings: a private HOME names the demo content.
std::shared_ptr<juce::AudioPluginInstance> loadOurPlugin (const juce::File& file, bool chain, int block)
{
    static const bool homeSet =
        pointUserHomeAt (DemoHome::get().root.getChildFile ("PluginUser"), DemoHome::get().root.getChildFile ("Home"));
    if (! homeSet)
        return {};
    auto p = loadPeer (file.getFullPathName().toRawUTF8(), block,
                       [chain] (juce::AudioProcessor& plugin)
                       {
                           const auto set = [&plugin] (const char* name, float value)
                           {
                               if (auto* parameter = orrinvale::host::findParameter (plugin, name))
                                   parameter->setValueNotifyingHost (value);
                           };
                           set ("Tape", 0.0f);        // "8 Voice Choir"
                           set ("Sample Poly", 1.0f); // 40 voices
                           for (auto* name : { "Flavor", "Compressor", "EQ", "Delay", "Spring Reverb" })
                               set (name, chain ? 1.0f : 0.0f);
                       });
    if (p == nullptr)
        return {};
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, block);
    auto midi = std::make_shared<juce::MidiBuffer>();
    // The patch loads on the plug-in's message thread: silent blocks while it does.
    for (int i = 0; i < 20; ++i)
    {
        pump (50);
        p->processBlock (*buffer, *midi);
    }
    // Notes played while the patch still loads stay silent (a slow run, under callgrind): again.
    for (int attempt = 0;; ++attempt)
    {
        playChord (*p, *buffer, *midi, block);
        if (peakOf (*buffer) > 1.0e-3f)
            break;
        if (attempt == 10)
        {
            std::fprintf (stderr, "%s stays silent\n", file.getFileName().toRawUTF8());
            return {};
        }
        pump (500);
    }
    if (block == instrumentBlock)
        std::printf ("  %s: %d parameters\n", file.getFileName().toRawUTF8(), p->getParameters().size());
    return p;
}

Side ourPlugin (const juce::File& file, bool chain, int block)
{
    auto p = loadOurPlugin (file, chain, block);
    if (p == nullptr)
        return {};
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, block);
    auto midi = std::make_shared<juce::MidiBuffer>();
    return [p, buffer, midi, block]
    {
        const int blocks = blocksPerRepetition (block);
        for (int b = 0; b < blocks; ++b)
        {
            midi->clear(); // a host hands each block its own MIDI
            p->processBlock (*buffer, *midi);
        }
        return (double) blocks * block;
    };
}

// A 512-frame block of `events` note events (ons and offs in turn, keys and times rising through
// the block) through the built plug-in in JUCE's host: what the format's wrapper and the
// instrument cost per event, as a host that floods a block with MIDI sees it.
Side ourPluginMidi (const juce::File& file, int events)
{
    auto p = loadOurPlugin (file, false, instrumentBlock);
    if (p == nullptr)
        return {};
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, instrumentBlock);
    auto flood = std::make_shared<juce::MidiBuffer>();
    for (int i = 0; i < events; ++i)
    {
        const int key = 36 + (i / 2) % 48, frame = (int) ((long long) i * instrumentBlock / events);
        flood->addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, key, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, key), frame);
    }
    auto midi = std::make_shared<juce::MidiBuffer>();
    return [p, buffer, flood, midi, events]
    {
        *midi = *flood; // the host's buffer comes back holding what the plug-in left in it
        p->processBlock (*buffer, *midi);
        return (double) events;
    };
}
#endif

//==============================================================================
// The cost per frame by host block size, ours (chain off and on) and fluidsynth's, every size
// of every side interleaved in each repetition; the medians side by side, and each size's cost
// over the same side's at 512. Each timed repetition follows an untimed one of the same side: a
// repetition is only 2,400 frames, and without it a side's time also includes winning back the
// machine state the sides before it displaced. That charge fell hardest on the first chain-on
// side, at 32 frames, right after the chain-off sides: in four runs with identical chain-on rows,
// the first one's ratio was 0.02-0.03 above the median of the others; with the untimed
// repetition they measured alike.
constexpr int blockSizes[] = { 32, 64, 128, 512 };

void runBlockSizes (int repetitions)
{
    struct Row
    {
        std::string name;
        std::vector<Side> sides; // one per block size
        std::vector<std::vector<double>> times;
    };
    std::vector<Row> rows;
    for (bool chain : { false, true })
    {
        Row r { chain ? "ours, chain on" : "ours, chain off", {}, {} };
        for (int b : blockSizes)
            r.sides.push_back (ourInstrument (chain, b));
        rows.push_back (std::move (r));
    }
#if defined(ORRINVALE_VST3_SO) && defined(ORRINVALE_VST2)
    const auto vst3Bundle = juce::File (ORRINVALE_VST3_SO).getParentDirectory().getParentDirectory().getParentDirectory();
    for (const auto& [name, file] : { std::pair<std::string, juce::File> { "ours as VST3 in JUCE's host", vst3Bundle },
                                      { "ours as VST2 in JUCE's host", juce::File (ORRINVALE_VST2) } })
    {
        Row r { name + ", chain off", {}, {} };
        for (int b : blockSizes)
            r.sides.push_back (ourPlugin (file, false, b));
        if (std::all_of (r.sides.begin(), r.sides.end(), [] (const Side& side) { return (bool) side; }))
            rows.push_back (std::move (r));
        else
            std::printf ("  %s skipped: it did not load\n", name.c_str());
    }
#else
    std::printf ("  the plug-ins skipped: built without them\n");
#endif
#if ORRINVALE_HAVE_FLUIDSYNTH
    if (juce::File (soundFontPath).existsAsFile())
        for (bool effects : { false, true })
        {
            Row r { effects ? "fluidsynth, reverb and chorus" : "fluidsynth, dry", {}, {} };
            for (int b : blockSizes)
                r.sides.push_back (fluidFrames (effects, b));
            rows.push_back (std::move (r));
        }
    else
        std::printf ("  fluidsynth skipped: no %s (fluid-soundfont-gm)\n", soundFontPath);
#else
    std::printf ("  fluidsynth skipped: built without it (libfluidsynth-dev)\n");
#endif
    for (auto& r : rows)
    {
        r.times.resize (r.sides.size());
        for (auto& side : r.sides)
            side(); // warm caches and allocations before timing
    }
    for (int i = 0; i < repetitions; ++i)
        for (auto& r : rows)
            for (size_t k = 0; k < r.sides.size(); ++k)
            {
                r.sides[k]();
                r.times[k].push_back (nanosecondsPerUnit (r.sides[k]));
            }

    // The minimum beside the median: on a shared machine other work only ever adds time, so the
    // minima's ratios move far less between runs.
    std::printf ("block-sizes (ns/frame of %d interleaved repetitions, each after an untimed one; median and minimum; 40 notes)\n",
                 repetitions);
    std::printf ("  %-40s", "");
    for (int b : blockSizes)
        std::printf ("%14d", b);
    std::printf ("\n");
    const auto minimum = [] (const std::vector<double>& t) { return *std::min_element (t.begin(), t.end()); };
    for (const auto& r : rows)
        for (bool useMin : { false, true })
        {
            const auto statistic = [&] (const std::vector<double>& t) { return useMin ? minimum (t) : median (t); };
            std::printf ("  %-36s%s", r.name.c_str(), useMin ? " min" : " med");
            const double at512 = statistic (r.times.back());
            for (const auto& t : r.times)
                platform::printText (stdout, "%8.1f %4.2fx", statistic (t), statistic (t) / at512);
            std::printf ("\n");
        }
}

//==============================================================================
std::vector<Case> cases()
{
    std::vector<Case> all;
    const bool haveFiles[4] = { juce::File (soundFontPath).existsAsFile(), juce::File (lspEqPath).existsAsFile(),
                                juce::File (plateReverbPath).existsAsFile(), juce::File (tubeWarmthPath).existsAsFile() };
#if ORRINVALE_HAVE_FLUIDSYNTH
    const std::string fluidMissing = haveFiles[0] ? "" : std::string ("no ") + soundFontPath + " (fluid-soundfont-gm)";
    const auto fluidVoices = [] { return fluidSide (true); };
    const auto fluidWhole = [] { return fluidSide (false); };
    const auto fluidVoicesLinear = [] { return fluidSide (true, FLUID_INTERP_LINEAR); };
#else
    const std::string fluidMissing = "built without fluidsynth (libfluidsynth-dev)";
    const std::function<Side()> fluidVoices = [] { return Side(); }, fluidWhole = fluidVoices, fluidVoicesLinear = fluidVoices;
#endif
    all.push_back ({ "voices-16bit", "ns/voice-sample", [] { return ourVoices (false); }, fluidVoices, fluidMissing });
    all.push_back ({ "voices-delta", "ns/voice-sample", [] { return ourVoices (true); }, fluidVoices, fluidMissing, 2 });
    // The whole instrument, chain off, 40 notes of its mono choir, against fluidsynth dry: each
    // side's cost per voice it sounds, housekeeping and mixing included on both.
    all.push_back (
        { "voices-40", "ns/voice-sample", [] { return ourInstrument (false, instrumentBlock, true); }, fluidVoices, fluidMissing });
    // The same with fluidsynth reading linearly between samples, as our voices do (its default
    // interpolation uses four points).
    all.push_back ({ "voices-40-linear", "ns/voice-sample", [] { return ourInstrument (false, instrumentBlock, true); }, fluidVoicesLinear,
                     fluidMissing });
    all.push_back ({ "instrument-40", "ns/frame", [] { return ourInstrument(); }, fluidWhole, fluidMissing });
    // The smallest and largest block sizes of --blocks alone, chain off and on (fluidsynth dry and
    // with its effects), for instruction counts of the per-block cost.
    for (int block : { 32, 512 })
        for (bool chain : { false, true })
        {
#if ORRINVALE_HAVE_FLUIDSYNTH
            const std::function<Side()> fluid = [chain, block] { return fluidFrames (chain, block); };
#else
            const std::function<Side()> fluid = fluidVoices;
#endif
            all.push_back ({ std::string ("instrument-") + (chain ? "on-" : "off-") + std::to_string (block), "ns/frame",
                             [chain, block] { return ourInstrument (chain, block); }, fluid, fluidMissing });
        }

#if defined(ORRINVALE_VST3_SO) && defined(ORRINVALE_VST2)
    // The built VST3 in JUCE's host against the built VST2, chain off, at the smallest and largest
    // block sizes of --blocks: what the VST3 costs a host per block (for instruction counts, divide
    // `--single plugin-vst3-32 ours` and `... peer` by their units, and the same at 512). Counted
    // so, a frame at 32 cost 1.098 times one at 512 through the VST3 with its 80 parameters, 1.268
    // with JUCE's 2080 MIDI-controller parameters beside them, and 1.074 through the VST2
    // (docs/PERFORMANCE.md).
    for (int block : { 32, 512 })
    {
        const auto vst3Bundle = juce::File (ORRINVALE_VST3_SO).getParentDirectory().getParentDirectory().getParentDirectory();
        all.push_back ({ "plugin-vst3-" + std::to_string (block), "ns/frame",
                         [vst3Bundle, block] { return ourPlugin (vst3Bundle, false, block); },
                         [block] { return ourPlugin (juce::File (ORRINVALE_VST2), false, block); }, "" });
    }

    // The VST3 against the VST2, blocks of 100 to 100,000 MIDI events: the cost per event stays
    // flat when each format takes a block's events in time linear in their number.
    for (int events : { 100, 1000, 10000, 100000 })
    {
        const auto vst3Bundle = juce::File (ORRINVALE_VST3_SO).getParentDirectory().getParentDirectory().getParentDirectory();
        all.push_back ({ "midi-" + std::to_string (events), "ns/event", [vst3Bundle, events] { return ourPluginMidi (vst3Bundle, events); },
                         [events] { return ourPluginMidi (juce::File (ORRINVALE_VST2), events); }, "" });
    }
#endif

    const std::string lspMissing = haveFiles[1] ? "" : std::string ("no ") + lspEqPath + " (lsp-plugins-vst)";
    const std::string plateMissing = haveFiles[2] ? "" : std::string ("no ") + plateReverbPath + " (dragonfly-reverb-vst)";
    const std::string tapMissing = haveFiles[3] ? "" : std::string ("no ") + tubeWarmthPath + " (tap-plugins)";
    for (int block : { 64, 512 })
    {
        const auto b = std::to_string (block);
        all.push_back ({ "parametric-eq-" + b, "ns/frame",
                         [block] { return ourEffect ([] { return benchsettings::parametricEQ ((float) rate); }, block); },
                         [block] { return peerEffect (lspEqPath, block, configureLspEq); }, lspMissing });
        all.push_back ({ "spring-reverb-" + b, "ns/frame",
                         [block] { return ourEffect ([] { return benchsettings::springReverb ((float) rate); }, block); },
                         [block] { return peerEffect (plateReverbPath, block, [] (juce::AudioProcessor&) {}); }, plateMissing });
        all.push_back ({ "distortion-" + b, "ns/frame",
                         [block] { return ourEffect ([] { return benchsettings::distortion ((float) rate); }, block); },
                         [block] { return tubeWarmth (block); }, tapMissing });
        all.push_back ({ "tube-drive-" + b, "ns/frame",
                         [block] { return ourEffect ([] { return benchsettings::tubeDrive ((float) rate); }, block); },
                         [block] { return tubeWarmth (block); }, tapMissing });
    }
    return all;
}

void runInterleaved (const Case& c, int repetitions)
{
    std::printf ("%s (%s)\n", c.name.c_str(), c.unit.c_str());
    if (! c.skipReason.empty())
    {
        std::printf ("  skipped: %s\n", c.skipReason.c_str());
        return;
    }
    const Side ours = c.makeOurs(), peer = c.makePeer();
    if (! ours || ! peer)
    {
        std::printf ("  skipped: the peer did not load\n");
        return;
    }
    ours();
    peer(); // warm caches and allocations before timing
    std::vector<double> o, p, r;
    for (int i = 0; i < repetitions; ++i)
    {
        o.push_back (nanosecondsPerUnit (ours));
        p.push_back (nanosecondsPerUnit (peer));
        r.push_back (o.back() / p.back());
    }
    const double oMin = *std::min_element (o.begin(), o.end()), pMin = *std::min_element (p.begin(), p.end());
    platform::printText (stdout, "  ours  min %8.2f  median %8.2f\n", oMin, median (o));
    platform::printText (stdout, "  peer  min %8.2f  median %8.2f\n", pMin, median (p));
    platform::printText (stdout, "  ours/peer  min %.2fx  median %.2fx  (of %d interleaved pairs)\n", oMin / pMin, median (r), repetitions);
    if (c.ourChannels != 1)
        platform::printText (stdout, "  per channel-sample (ours %d channels a voice, the peer's voices 1): median %.2fx\n", c.ourChannels,
                             median (r) / c.ourChannels);
}

int runSingle (const Case& c, bool ourSide, int repetitions)
{
    if (! ourSide && ! c.skipReason.empty())
    {
        std::printf ("%s: skipped: %s\n", c.name.c_str(), c.skipReason.c_str());
        return 0;
    }
    const Side side = ourSide ? c.makeOurs() : c.makePeer();
    if (! side)
        return 1;
    double units = 0.0;
    for (int i = 0; i < repetitions; ++i)
        units += peerBenchMeasured (side);
    platform::printText (stdout, "%s %s: %.0f units (%s)\n", c.name.c_str(), ourSide ? "ours" : "peer", units, c.unit.c_str());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto all = cases();
    if (argc > 1 && std::strcmp (argv[1], "--list") == 0)
    {
        for (const auto& c : all)
            std::printf ("%s\n", c.name.c_str());
        return 0;
    }
    // Ratios to the peers shift with the processor (branch and cache costs differ): say which.
    const auto printMachine = []
    { std::printf ("machine: %s, %d cores\n", juce::SystemStats::getCpuModel().toRawUTF8(), juce::SystemStats::getNumCpus()); };
    if (argc > 1 && std::strcmp (argv[1], "--blocks") == 0)
    {
        printMachine();
        runBlockSizes (argc > 2 ? std::max (1, std::atoi (argv[2])) : 15);
        return 0;
    }
    if (argc > 2 && std::strcmp (argv[1], "--parameters") == 0)
    {
        auto p = loadPeer (argv[2], 512, [] (juce::AudioProcessor&) {});
        if (p == nullptr)
            return 1;
        for (auto* parameter : p->getParameters())
            std::printf ("%d %s = %s\n", parameter->getParameterIndex(), parameter->getName (64).toRawUTF8(),
                         parameter->getCurrentValueAsText().toRawUTF8());
        return 0;
    }
    if (argc > 3 && std::strcmp (argv[1], "--single") == 0)
    {
        const int repetitions = argc > 4 ? std::max (1, std::atoi (argv[4])) : 10;
        for (const auto& c : all)
            if (c.name == argv[2])
                return runSingle (c, std::strcmp (argv[3], "peer") != 0, repetitions);
        std::fprintf (stderr, "no case %s (see --list)\n", argv[2]);
        return 2;
    }
    printMachine();
    const int repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 15;
    for (const auto& c : all)
        if (argc <= 2 || std::find (argv + 2, argv + argc, c.name) != argv + argc)
            runInterleaved (c, repetitions);
    return 0;
}
