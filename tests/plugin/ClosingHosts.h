#pragma once

// Hosts that close an instance from inside a notification of that instance, and the case they
// run: tests/plugin/test_plugin_threads_stress.cpp (both formats, without editors, on the
// plug-in's own thread or a host thread serving another instance's editor idle) and
// tests/plugin/window_test_closed_inside_notifications_stress.cpp (VST3 with the editors open,
// on the host's GUI thread). Include RawHostWindow.h after this.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace closinghosts
{
// A VST3 host's component handler: counts what the instrument tells it, on whatever thread, and
// hands each notification to `heard` where the host has set it (an edit of the program parameter,
// once the host has named it, as "performEdit of the program").
class CountingHandler final : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual (iid, Steinberg::Vst::IComponentHandler_iid) || iidEqual (iid, Steinberg::FUnknown_iid))
            *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
        else if (iidEqual (iid, Steinberg::Vst::IComponentHandler2_iid))
            *obj = static_cast<Steinberg::Vst::IComponentHandler2*> (this);
        else
            *obj = nullptr;
        return *obj != nullptr ? Steinberg::kResultOk : Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return notified ("beginEdit"); }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue) override
    {
        ++edits;
        return notified (id == program ? "performEdit of the program" : "performEdit");
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return notified ("endEdit"); }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return notified ("restartComponent"); }

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool) override { return notified ("setDirty"); }
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kNotImplemented; }

    std::atomic<int> edits { 0 }, notifications { 0 };
    std::function<void (const char*)> heard;                      // set before the handler is handed over
    Steinberg::Vst::ParamID program = Steinberg::Vst::kNoParamId; // likewise

private:
    Steinberg::tresult notified (const char* notification)
    {
        ++notifications;
        if (heard)
            heard (notification);
        return Steinberg::kResultOk;
    }
};

// A host that closes an instance from inside a notification of that instance, the first time it
// hears the one it waits for, on whatever thread it comes: suspended, closed and released as a
// host drops a plug-in. Another instance stays open throughout, as in a session with other
// tracks (the plug-in's own message thread and JUCE outlive the close), or none does (the close
// ends both from inside one of that thread's own deliveries). `provoke` is the host's
// one call after which the instance tells what the case closes at; the host makes no other call
// into the instance after it (the close may come at any moment from then on) but those it answers
// a notification with, from inside it.
class ClosingHost
{
public:
    virtual ~ClosingHost() = default;
    virtual std::string error() const = 0;
    virtual void closeAt (const char* notification) = 0;
    void provokeOnce()
    {
        provoke();
        provoked.store (true);
    }
    // The close returned to the host, inside the notification.
    bool closed() const { return hasClosed.load(); }
    // A host thread serves editors (a VST2 host calls the other instance's editor idle in a loop, a
    // VST3 host runs the loop of editors it opened): the plug-in's messages, the closing
    // instance's notifications among them, are delivered on that thread.
    virtual void serveFromAHostThread() = 0;
    virtual void stopServing() = 0;
    // A new instance of the plug-in is still told of a change after the close.
    virtual bool aNewInstanceIsTold() = 0;

protected:
    virtual void provoke() = 0;

    // Called with every notification the closing instance makes; closes it at the first one
    // awaited, once the host's own call has returned (a host orders its calls and its close).
    void heard (const char* notification, const std::function<void()>& close)
    {
        if (awaited == nullptr || std::strcmp (notification, awaited) != 0 || closing.exchange (true))
            return;
        waitUntilProvoked();
        close();
        hasClosed.store (true);
    }

    void waitUntilProvoked() const
    {
        testsupport::waitUntil ([this] { return provoked.load(); });
    }

    const char* awaited = nullptr;

private:
    std::atomic<bool> closing { false }, hasClosed { false }, provoked { false };
};

// A VST2 host closing its instance inside a notification of it; with another instance open
// beside it, or alone.
class ClosingVst2Host final : public ClosingHost
{
public:
    ClosingVst2Host (const char* path, bool alone, rawhost::Unloading unloading = rawhost::Unloading::asTheSanitizerNeeds)
        : library (path, unloading), entry (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain")),
          other (entry != nullptr && ! alone ? rawhost::openVst2Instance (entry) : nullptr)
    {
        if (entry != nullptr && (alone || other != nullptr))
            host.emplace (entry);
        created = std::chrono::steady_clock::now();
    }

    ~ClosingVst2Host() override
    {
        stopServing();
        host.reset();
        if (other != nullptr)
            rawhost::closeVst2Instance (other);
    }

    std::string error() const override { return host && host->effect != nullptr ? "" : "no instance: " + library.getError(); }

    void closeAt (const char* notification) override
    {
        awaited = notification;
        auto* const h = &*host;
        h->answers.answerWith ([this, h] (const char* heardNow) { heard (heardNow, [h] { h->close(); }); });
    }

    // A program change: the instrument tells its values (audioMasterAutomate) and its name
    // (audioMasterUpdateDisplay); the fixture reports it with its latency flag too, which JUCE
    // tells after the display update (audioMasterIOChanged).
    void provoke() override
    {
        hostcalls::paceProgramChange (created);
        host->dispatch ("effSetProgram", rawhost::opSetProgram, 0, 1);
    }

    void serveFromAHostThread() override
    {
        if (other == nullptr)
            return;
        server = std::thread (
            [this]
            {
                while (! stopping.load())
                {
                    other->dispatcher (other, rawhost::opEditIdle, 0, 0, nullptr, 0.0f);
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });
    }

    void stopServing() override
    {
        stopping.store (true);
        if (server.joinable())
            server.join();
    }

    bool aNewInstanceIsTold() override
    {
        host.reset();
        host.emplace (entry);
        if (host->effect == nullptr)
            return false;
        hostcalls::paceProgramChange (std::chrono::steady_clock::now());
        host->dispatch ("effSetProgram", rawhost::opSetProgram, 0, 1);
        return testsupport::waitUntil ([this] { return host->displayUpdates() > 0; });
    }

private:
    rawhost::Library library;
    const rawhost::Vst2EntryPoint entry;
    Vst2::AEffect* const other;
    std::optional<rawhost::Vst2Host> host;
    // The instance selected its first program: a host's next pick waits for the guard.
    std::chrono::steady_clock::time_point created;
    std::atomic<bool> stopping { false };
    std::thread server;
};

// What a VST3 host does to have the instance tell what the case closes at.
enum class Vst3Provocation
{
    // Sets a value the instrument keeps differently: the value is told back (performEdit).
    keptValue,
    // Picks program 1 through the program parameter, and answers the first notification of it by
    // restoring the component's first state (program 0: the host's undo) from inside it, on the
    // thread it came on. The controller, still at the program the host picked, then tells the
    // host of the program the instrument plays: beginEdit, performEdit and endEdit of the program
    // parameter, then restartComponent (every value changed).
    programUndone,
    // Picks program 1 through the program parameter of the fixture, which tells it as a change of
    // its state beyond the parameters: setDirty, then restartComponent.
    programPicked
};

class ClosingVst3Host : public ClosingHost
{
public:
    // Without another instance of the plug-in open: the close ends the plug-in's message thread
    // and JUCE from inside one of that thread's own deliveries.
    static constexpr bool alone = true;

    ClosingVst3Host (const char* bundle, Vst3Provocation p, bool withoutAnother = false,
                     rawhost::Unloading unloading = rawhost::Unloading::asTheSanitizerNeeds)
        : provocation (p), held (bundle, unloading), factory (held.factory)
    {
        handler.heard = [this] (const char* notification)
        {
            if (closed() && ! reopened.load())
                ADD_FAILURE() << "told " << notification << " after the host closed the instance";
            if (provocation == Vst3Provocation::programUndone && ! undone.exchange (true))
            {
                waitUntilProvoked();
                rawhost::MemoryStream stream (firstState.data);
                pair->component->setState (&stream);
            }
            heard (notification,
                   [this]
                   {
                       if (windows.first != 0)
                       {
                           EXPECT_EQ (std::this_thread::get_id(), guiThread.load()) << "told on another thread than the host's GUI thread";
                       }
                       close();
                   });
        };
        if (factory == nullptr)
            return;
        if (! withoutAnother)
            other.emplace (factory);
        pair.emplace (factory);
        if ((other && ! other->isReady()) || ! pair->isReady())
            return;
        parameters = rawhost::listParameters (*pair->controller);
        handler.program = parameters.programId;
        pair->controller->setComponentHandler (&handler);
        pair->component->queryInterface (rawhost::audioProcessorIid, reinterpret_cast<void**> (&processor));
        if (processor == nullptr)
            return;
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0 };
        processor->setupProcessing (setup);
        active = pair->component->setActive (true) == Steinberg::kResultOk;
        pair->component->getState (&firstState);
    }

    ~ClosingVst3Host() override
    {
        stopServing();
        if (! closed())
            close();
        other.reset();
    }

    std::string error() const override
    {
        const bool keptValue = provocation == Vst3Provocation::keptValue;
        if (! active || (keptValue && parameters.ids.size() <= (size_t) OrrinvaleParameter::samplePoly)
            || (! keptValue && parameters.programSteps < 1))
            return "no instance: " + held.module.library.getError() + (pair ? pair->error : std::string());
        return firstState.data.empty() ? "no state" : "";
    }

    void closeAt (const char* notification) override { awaited = notification; }

    void provoke() override
    {
        if (provocation == Vst3Provocation::keptValue) // "Sample Poly" 0.99 is kept at 1.0, on its grid
            pair->controller->setParamNormalized (parameters.ids[(size_t) OrrinvaleParameter::samplePoly], 0.99);
        else
            pair->controller->setParamNormalized (parameters.programId, 1.0 / parameters.programSteps);
    }

    // Both instances' editors in these windows (X window ids), opened by the host's GUI thread
    // when it starts serving.
    void showEditorsIn (unsigned long closingWindow, unsigned long otherWindow) { windows = { closingWindow, otherWindow }; }

    // Without editors a VST3 host has no thread of its own that the plug-in's messages come on.
    // With them its GUI thread opens both and runs their loop: the plug-in's messages, the
    // closing instance's notifications among them, then come on that thread, which closes the
    // closing instance's editor too when it closes the instance. The other editor stays open,
    // and the message thread with it, until the host stops serving.
    void serveFromAHostThread() override
    {
        if (windows.first == 0)
            return;
        gui = std::thread (
            [this]
            {
                guiThread.store (std::this_thread::get_id());
                view = rawhost::attachVst3Editor (*pair->controller, frame, windows.first);
                auto* const otherView = rawhost::attachVst3Editor (*other->controller, frame, windows.second);
                editorsOpen.store (view != nullptr && otherView != nullptr);
                serving.store (true);
                while (! stopping.load())
                    frame.serve (2);
                if (otherView != nullptr)
                    rawhost::detachVst3Editor (otherView);
                closeEditor();
            });
        testsupport::waitUntil ([this] { return serving.load(); });
        EXPECT_TRUE (editorsOpen.load()) << "the editors did not open";
    }

    void stopServing() override
    {
        stopping.store (true);
        if (gui.joinable())
            gui.join();
    }

    bool aNewInstanceIsTold() override
    {
        if (! closed())
            return false;
        reopened.store (true);
        pair.emplace (factory);
        if (! pair->isReady())
            return false;
        pair->controller->setComponentHandler (&handler);
        const int before = handler.notifications.load();
        provoke();
        const bool told = testsupport::waitUntil ([&] { return handler.notifications.load() > before; });
        pair->controller->setComponentHandler (nullptr);
        pair.reset();
        return told;
    }

private:
    void closeEditor()
    {
        if (view != nullptr)
            rawhost::detachVst3Editor (std::exchange (view, nullptr));
    }

    void close()
    {
        if (! pair)
            return;
        closeEditor();
        if (active)
            pair->component->setActive (false);
        if (processor != nullptr)
            processor->release();
        processor = nullptr;
        active = false;
        pair.reset();
    }

    const Vst3Provocation provocation;
    const rawhost::HeldVst3Factory held; // goes after the instances below
    Steinberg::IPluginFactory* const factory;
    std::optional<rawhost::Vst3Pair> other, pair;
    rawhost::Vst3Parameters parameters;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    bool active = false;
    rawhost::MemoryStream firstState;
    std::atomic<bool> undone { false }, reopened { false };
    CountingHandler handler;
    // The editors: made, served and closed on the host's GUI thread.
    std::pair<unsigned long, unsigned long> windows { 0, 0 };
    rawhost::Vst3EditorFrame frame;
    Steinberg::IPlugView* view = nullptr;
    std::thread gui;
    std::atomic<std::thread::id> guiThread;
    std::atomic<bool> serving { false }, editorsOpen { false }, stopping { false };
};

struct CloseInside
{
    std::unique_ptr<ClosingHost> (*host)();
    const char* notification;
    bool servedFromAHostThread;
};

// The host closes the instance at the first notification it waits for; the close returns, the
// instance's code on the stack beneath the notification touches nothing of it afterwards (the
// sanitizer runs see to that), and the plug-in goes on serving: a new instance is told what the
// host changes.
inline void instanceClosedInsideItsNotification (const CloseInside& c)
{
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); },
                                    [&] { return std::string ("the host hung closing the instance inside its ") + c.notification; });
    const auto host = c.host();
    ASSERT_EQ (host->error(), "");
    if (c.servedFromAHostThread)
        host->serveFromAHostThread();
    host->closeAt (c.notification);
    host->provokeOnce();
    EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return host->closed(); })) << "never closed inside " << c.notification;
    host->stopServing();
    EXPECT_TRUE (host->aNewInstanceIsTold());
}
} // namespace closinghosts
