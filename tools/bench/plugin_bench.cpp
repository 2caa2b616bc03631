// The whole instrument as a host drives it, on the synthesised demo content:
//  - real-time factor at 48 kHz / 512 with "Sample Poly" at its maximum (40 voices), that many
//    notes sounding on one tape and the whole post chain switched on;
//  - wall time from createPluginFilter to the first audible block, with the message loop
//    running between blocks as in a host;
//  - the audio thread's cost of a quiet 64-sample block alone, of one in which the host changes
//    "Tape" (a constant-time hand-over: the patch loads later on the message thread), and of
//    one in which the host changes all 49 parameters;
//  - wall time from createEditor to the first painted frame of the editor window, with the
//    installed skin at both scales (the skin the user's own home setting finds, or the folder in
//    ORRINVALE_SKIN_FOLDER);
//  - the GUI thread's time to open and close the editor with 0, 2,000 and 20,000 user presets;
//  - the message thread's processor time while a host automates every parameter at audio rate,
//    with the editor closed and open;
//  - wall time and the heap's peak while a host thread chooses "Tape" 500 times, before the
//    first prepare, after one block and while playing, at 48 and 192 kHz.
#include "editor/EditorWindow.h"
#include "engine/Kalix.h"
#include "shell/ContentFolders.h"
#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"
#include "tools/bench/DemoHome.h"
#include "tools/bench/UserPresets.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

DemoHome& demoHome() { return DemoHome::get(); }

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()), buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}

void realTimeFactor (benchmark::State& state)
{
    demoHome();
    std::unique_ptr<OrrinvaleProcessor> p (createSynthWrapper());
    auto& params = p->getParameters();
    namespace P = OrrinvaleParameter;
    params[P::tape]->setValue (0.0f);       // "8 Voice Choir": the fullest samples
    params[P::samplePoly]->setValue (1.0f); // 40 voices
    for (int sw : { P::flavor, P::compressor, P::eq, P::delay, P::springReverb })
        params[sw]->setValue (1.0f);
    p->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Let the patch load and settle, then hold 40 notes.
    for (int i = 0; i < 40 && p->getEngine().isPatchLoadGuardActive(); ++i)
    {
        pump (50);
        p->processBlock (buffer, midi);
    }
    for (int key = 36; key < 76; ++key)
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    p->processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < 20; ++i)
        p->processBlock (buffer, midi);
    if (peakOf (buffer) < 1.0e-3f)
        state.SkipWithError ("the instrument is silent");
    state.counters["voices"] = p->getEngine().getActiveVoiceCount();

    for (auto _ : state)
    {
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Seconds of audio rendered per second of processing.
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (realTimeFactor)->Unit (benchmark::kMicrosecond)->MinTime (3.0);

// Arg 0: a plain block; 1: the host changes "Tape" before it; 2: the host changes all 49
// parameters before it. Changes are made on the rendering thread, as a host does inside its
// process call.
void blockWithHostChanges (benchmark::State& state)
{
    demoHome();
    std::unique_ptr<OrrinvaleProcessor> p (createSynthWrapper());
    constexpr int smallBlock = 64;
    p->prepareToPlay (rate, smallBlock);
    juce::AudioBuffer<float> buffer (2, smallBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40 && (p->getReloadCountdown() != 0 || p->getEngine().isPatchLoadGuardActive()); ++i)
    {
        pump (50);
        p->processBlock (buffer, midi);
    }
    // No notes: a tape change drops every voice, so only a quiet block compares fairly; the
    // difference to the plain block is the cost of the change on the audio thread.
    auto& params = p->getParameters();
    const int mode = (int) state.range (0);
    int n = 0;
    for (auto _ : state)
    {
        ++n;
        if (mode == 1)
        {
            params[OrrinvaleParameter::tape]->setValue ((n & 1) != 0 ? 0.5f : 0.0f);
        }
        else if (mode == 2)
        {
            for (int i = 0; i < OrrinvaleParameter::count; ++i)
                params[i]->setValue ((n & 1) != 0 ? 0.3f : 0.7f);
        }
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetLabel (mode == 0 ? "plain block" : (mode == 1 ? "Tape change" : "49 parameter changes"));
}
BENCHMARK (blockWithHostChanges)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

void firstAudibleBlock (benchmark::State& state)
{
    demoHome();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
        p->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        bool audible = false;
        for (int block = 0; block < 2000 && ! audible; ++block)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            p->processBlock (buffer, midi);
            audible = peakOf (buffer) > 1.0e-3f;
            if (! audible)
                pump (2); // the host's message thread runs between blocks
        }
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (! audible)
            state.SkipWithError ("no audible block within 2000 blocks");
        state.SetIterationTime (seconds);
        p.reset();
    }
}
BENCHMARK (firstAudibleBlock)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
// The user's own preset folder made anew with N empty presets.
juce::File makeUserPresets (benchmark::State& state, int presets)
{
    const auto folder = userPresetFolder();
    if (! ::makeUserPresets (folder, presets))
        state.SkipWithError ("cannot make the user's preset folder");
    return folder;
}

// Wall time of an instance's construction (createPluginFilter, as a host calls it) with N presets
// in the user's own folder (arg 0): empty names nothing. Arg 1 = 0: the folder was just changed,
// so each instance walks and names it; 1: unchanged since the first instance, which the others
// share. The presets are empty files: a list names them, nothing reads them.
void constructionWithUserPresets (benchmark::State& state)
{
    demoHome();
    const auto presets = (int) state.range (0);
    const bool unchanged = state.range (1) != 0;
    const auto folder = makeUserPresets (state, presets);

    const auto touch = [&] (juce::Time when)
    {
        if (folder.isDirectory())
            folder.setLastModificationTime (when);
    };
    if (unchanged)
    {
        touch (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        std::unique_ptr<juce::AudioProcessor> (createPluginFilter()).reset(); // the first instance walks
        pump (1);
    }
    int programs = 0;
    for (auto _ : state)
    {
        if (! unchanged)
            touch (juce::Time::getCurrentTime());
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        programs = p->getNumPrograms();
        p.reset();
        pump (1);
    }
    state.counters["programs"] = programs;
    folder.deleteRecursively();
}
BENCHMARK (constructionWithUserPresets)
    ->ArgsProduct ({ { 0, 1000, 5000, 20000 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (10);

// Found before the benchmarks switch to their private home.
juce::File& installedSkin()
{
    static juce::File folder;
    return folder;
}

// Arg 0: the skin as installed ("GUI-Popout.json" wins, drawn at 1.0); 1: the same skin without
// it ("TUI.json", drawn at 0.57). The first frame is painted into an image, as a host's first
// repaint of the window would be.
void editorFirstFrame (benchmark::State& state)
{
    const bool touch = state.range (0) == 1;
    const juce::String page = touch ? "TUI.json" : "GUI-Popout.json";
    state.SetLabel (page.toStdString());
    if (! installedSkin().getChildFile (page).existsAsFile())
    {
        state.SkipWithError (("no installed skin with " + page).toRawUTF8());
        return;
    }

    auto& home = demoHome();
    const auto skin = home.root.getChildFile ("Home/Plugin Skins/Zelphonic - TLX - Orrinvale");
    skin.deleteRecursively();
    if (! installedSkin().copyDirectoryTo (skin))
    {
        state.SkipWithError ("the skin could not be copied");
        return;
    }
    if (touch)
        skin.getChildFile ("GUI-Popout.json").deleteFile();

    std::unique_ptr<OrrinvaleProcessor> p (createSynthWrapper());
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        if (editor == nullptr)
        {
            state.SkipWithError ("the processor gave no editor");
            break;
        }
        auto frame = editor->createComponentSnapshot (editor->getLocalBounds());
        benchmark::DoNotOptimize (frame);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        state.counters["width"] = editor->getWidth();
        state.counters["height"] = editor->getHeight();
        // As a host's wrapper closes it.
        p->editorBeingDeleted (editor.get());
        editor.reset();
        pump (20);
    }
    p.reset();
    skin.deleteRecursively();
}
BENCHMARK (editorFirstFrame)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// One opening and closing of the editor, its thread's processor time in seconds (negative: no
// editor). Out of line, for instruction counts of the openings after the first:
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*openAndCloseEditor*'
//     --toggle-collect='*firstOpeningOfEditor*' orrinvale_plugin_bench --benchmark_filter=editorOpenWithUserPresets/20000/
// counts the ten timed openings alone (the first toggles collection back off while it runs).
[[gnu::noinline]] double openAndCloseEditor (OrrinvaleProcessor& p)
{
    const double start = threadCpuSeconds();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    if (editor == nullptr)
        return -1.0;
    p.editorBeingDeleted (editor.get());
    editor.reset();
    return threadCpuSeconds() - start;
}

[[gnu::noinline]] double firstOpeningOfEditor (OrrinvaleProcessor& p) { return openAndCloseEditor (p); }

// The GUI thread's processor time to open and close the editor (createEditorIfNeeded, then as a
// host's wrapper deletes it), with N presets in the user's own folder (arg 0), the installed skin
// ("GUI-Popout.json"), nothing painted. The instance is made before timing; the first opening,
// which builds the preset menu of the instance's list, is the counter "first_open_ms"; the time
// is of the openings after it, as a musician opens and closes the editor again.
void editorOpenWithUserPresets (benchmark::State& state)
{
    const auto presets = (int) state.range (0);
    auto& home = demoHome();
    const auto skin = home.root.getChildFile ("Home/Plugin Skins/Zelphonic - TLX - Orrinvale");
    skin.deleteRecursively();
    if (! installedSkin().getChildFile ("GUI-Popout.json").existsAsFile() || ! installedSkin().copyDirectoryTo (skin))
    {
        state.SkipWithError ("no installed skin");
        return;
    }
    const auto folder = makeUserPresets (state, presets);
    if (folder.isDirectory())
        folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));

    std::unique_ptr<OrrinvaleProcessor> p (createSynthWrapper());
    const double first = firstOpeningOfEditor (*p);
    if (first < 0.0)
    {
        state.SkipWithError ("the processor gave no editor");
        return;
    }
    pump (20);
    for (auto _ : state)
    {
        state.SetIterationTime (openAndCloseEditor (*p));
        pump (20);
    }
    state.counters["first_open_ms"] = first * 1000.0;
    state.counters["programs"] = p->getNumPrograms();
    p.reset();
    pump (20);
    skin.deleteRecursively();
    folder.deleteRecursively();
}
BENCHMARK (editorOpenWithUserPresets)->Arg (0)->Arg (2000)->Arg (20000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

// Arg 0: editor closed; 1: editor open; 2: editor open, no automation. A host thread plays
// 512-sample blocks in real time and before each changes every parameter once per sample (as a
// host automating at audio rate hands a plug-in that has no sample-accurate automation), but
// "Tape" and "Clean", whose every change loads a patch whether an editor is open or not. The time
// reported is the message thread's own processor time per 500 ms of that (its timers, and with
// the editor the delivery of the changes to the editor's elements; the window is not on screen,
// so nothing is painted).
void hostAutomationMessageThreadCost (benchmark::State& state)
{
    const bool withEditor = state.range (0) >= 1, automating = state.range (0) != 2;
    state.SetLabel (withEditor ? (automating ? "editor open" : "editor open, no automation") : "editor closed");
    auto& home = demoHome();
    const auto skin = home.root.getChildFile ("Home/Plugin Skins/Zelphonic - TLX - Orrinvale");
    if (withEditor)
    {
        skin.deleteRecursively();
        if (! installedSkin().getChildFile ("GUI-Popout.json").existsAsFile() || ! installedSkin().copyDirectoryTo (skin))
        {
            state.SkipWithError ("no installed skin");
            return;
        }
    }

    std::unique_ptr<OrrinvaleProcessor> p (createSynthWrapper());
    p->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40 && (p->getReloadCountdown() != 0 || p->getEngine().isPatchLoadGuardActive()); ++i)
    {
        pump (50);
        p->processBlock (buffer, midi);
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor ? p->createEditorIfNeeded() : nullptr);
    if (withEditor && editor == nullptr)
    {
        state.SkipWithError ("the processor gave no editor");
        return;
    }

    constexpr int windowMs = 500;
    auto& params = p->getParameters();
    long long changes = 0;
    for (auto _ : state)
    {
        std::atomic<bool> running { true };
        std::thread host (
            [&]
            {
                const auto blockTime = std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate));
                auto next = std::chrono::steady_clock::now();
                for (int b = 0; running; ++b)
                {
                    for (int s = 0; automating && s < blockSize; ++s)
                        for (int i = OrrinvaleParameter::tape + 2; i < OrrinvaleParameter::count; ++i)
                        {
                            const float v = (float) ((b * blockSize + s + i) % 1000) / 1000.0f;
                            params[i]->setValue (v);
                            params[i]->sendValueChangedMessageToListeners (v);
                            ++changes;
                        }
                    p->processBlock (buffer, midi);
                    next += blockTime;
                    std::this_thread::sleep_until (next);
                }
            });
        const double before = threadCpuSeconds();
        pump (windowMs);
        state.SetIterationTime (threadCpuSeconds() - before);
        running = false;
        host.join();
    }
    state.counters["host_changes_per_500ms"] = benchmark::Counter ((double) changes, benchmark::Counter::kAvgIterations);

    if (editor != nullptr)
        p->editorBeingDeleted (editor.get());
    editor.reset();
    p->releaseResources();
    pump (20);
    p.reset();
    skin.deleteRecursively();
}
BENCHMARK (hostAutomationMessageThreadCost)->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (6);
// Bytes the heap holds, mapped blocks included.
double heapBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

// First arg, when the host sets the values: 0 before the first prepare (a session or a preset
// browser before the host activates the instrument); 1 prepared and one block played, the host's
// audio thread then idle; 2 while the audio thread plays a block every 5 ms. Second arg: the
// sample rate. A host thread sets "Tape" 500 times back to back, each a patch load at once on that
// thread, while this thread runs the instrument's message thread. Reported: the wall time of the
// 500 and the heap's peak above where it started.
void tapeChoicesBeforeAndAfterPrepare (benchmark::State& state)
{
    const int when = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    state.SetLabel (std::string (when == 0 ? "never resumed" : (when == 1 ? "after one block" : "while playing")) + ", "
                    + std::to_string ((int) sampleRate / 1000) + " kHz");
    demoHome();
    constexpr int choices = 500;
    double peakMegabytes = 0.0;
    for (auto _ : state)
    {
        std::unique_ptr<OrrinvaleProcessor> p (createSynthWrapper());
        auto& tape = *p->getParameters()[OrrinvaleParameter::tape];
        std::atomic<bool> done { false }, played { false };
        // The host's audio thread plays a block, then idles or goes on playing until the end (a
        // thread's id may be taken again by the next thread once it has ended).
        std::thread audio;
        if (when > 0)
        {
            p->prepareToPlay (sampleRate, blockSize);
            audio = std::thread (
                [&]
                {
                    juce::AudioBuffer<float> buffer (2, blockSize);
                    juce::MidiBuffer midi;
                    p->processBlock (buffer, midi);
                    played = true;
                    for (int b = 0; ! done; ++b)
                    {
                        std::this_thread::sleep_for (std::chrono::milliseconds (5));
                        if (when == 2)
                        {
                            midi.clear();
                            if (b % 20 == 0)
                                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, (juce::uint8) 100), 0);
                            p->processBlock (buffer, midi);
                        }
                    }
                });
            while (! played)
                pump (5);
            pump (100);
        }
        const double start = heapBytes();
        double peak = start;
        const auto began = std::chrono::steady_clock::now();
        std::thread host (
            [&]
            {
                for (int i = 0; i < choices; ++i)
                {
                    tape.setValue ((i & 1) != 0 ? 0.5f : 0.0f);
                    peak = std::max (peak, heapBytes());
                }
                done = true;
            });
        while (! done)
            pump (5);
        host.join();
        if (audio.joinable())
            audio.join();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count());
        peakMegabytes = std::max (peakMegabytes, (peak - start) / (1024.0 * 1024.0));
        p->releaseResources();
        p.reset();
        pump (20);
    }
    state.counters["heap_peak_MB"] = peakMegabytes;
}
BENCHMARK (tapeChoicesBeforeAndAfterPrepare)
    ->ArgsProduct ({ { 0, 1, 2 }, { 48000, 192000 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    setSynthWrapperEditorFactory (&createSynthWrapperEditor);
    if (const auto* folder = std::getenv ("ORRINVALE_SKIN_FOLDER"))
        installedSkin() = juce::File (juce::String (folder));
    else
        installedSkin() = ContentPathRegistry().getSkinFolder (makeOrrinvaleDescription());
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
