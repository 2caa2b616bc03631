// Raw hosts that hold a notification the instrument delivers on its own message thread, as a host
// does whose handler waits there for another of its threads (the one that makes the calls below),
// or takes a lock that thread holds. Each call the host makes meanwhile returns while the
// notification is still held: none waits for the message thread past the gate's bound, and none is
// refused for it. A VST3 host swaps or takes back its handler; hosts of both formats automate the
// parameter being told on their audio thread, and make instances and close them, the one whose
// notification is held among them.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HeldNotification.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;
namespace Vst = Steinberg::Vst;

const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

// "Sample Poly" set to 0.99 plays 40 voices, kept at 34 / 34: the instrument tells the host 1.0.
constexpr auto samplePoly = (size_t) OrrinvaleParameter::samplePoly;

// A component handler a host made for the controller, its references counted as the format has
// them, passing each call on to the host it belongs to (which may hold it there). A host may free
// its handler as soon as its setComponentHandler that took it back returned: from `free` on, a
// call into it would be a call into freed memory, and is counted instead.
class HostsHandler final : public Vst::IComponentHandler
{
public:
    void passTo (Vst::IComponentHandler& h) noexcept { host = &h; }
    void free() noexcept { freed = true; }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
        {
            *object = static_cast<Vst::IComponentHandler*> (this);
            addRef();
            return kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return heard() ? host->beginEdit (id) : kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        return heard() ? host->performEdit (id, value) : kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return heard() ? host->endEdit (id) : kResultOk; }
    tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override { return heard() ? host->restartComponent (flags) : kResultOk; }

    // The host's own reference is the first.
    std::atomic<int> references { 1 }, calls { 0 }, callsAfterFreed { 0 };

private:
    bool heard()
    {
        ++calls;
        if (freed.load())
            ++callsAfterFreed;
        return ! freed.load() && host != nullptr;
    }

    Vst::IComponentHandler* host = nullptr;
    std::atomic<bool> freed { false };
};

// The host takes its handler back while a notification told to that handler is held in the host:
// it sets another, or none. The call is honoured while the notification is still held, the handler
// taken back is let go before the call returns and, once freed, never called again; the instrument
// goes on telling the handler set after it.
TEST (Vst3HeldNotification, AHandlerTheHostTookBackIsLetGoAtOnceAndNeverCalledAgain)
{
    struct Swap
    {
        const char* name;
        bool toAnother;
    };

    for (const auto& row : { Swap { "another handler", true }, Swap { "none", false } })
    {
        SCOPED_TRACE (row.name);
        // The handlers outlive the host, which takes its last one back as it closes.
        HostsHandler first, second, later;
        rawhost::Vst3Host host (ORRINVALE_VST3);
        ASSERT_TRUE (host.isReady());
        ASSERT_GT (host.parameterIds.size(), samplePoly);
        auto& controller = *host.getController();
        for (auto* h : { &first, &second, &later })
            h->passTo (host);
        ASSERT_EQ (controller.setComponentHandler (&first), kResultTrue);

        rawhost::HeldNotification notification (host);
        ASSERT_TRUE (notification.isHeld()) << "no notification came on the message thread";
        ASSERT_GT (first.calls.load(), 0) << "the held notification came to another handler";

        const auto answer = controller.setComponentHandler (row.toAnother ? &second : nullptr);
        const auto honouredWhileHeld = notification.isStillHeld();
        const auto referencesLeft = first.references.load();
        first.free();

        EXPECT_TRUE (honouredWhileHeld) << "the handler's swap waited for the notification the host held";
        EXPECT_EQ (answer, kResultTrue);
        EXPECT_EQ (referencesLeft, 1) << "the instrument still held the handler the host took back";
        EXPECT_TRUE (notification.letGo()) << "the notification was held until the host gave up";

        // A value the instrument keeps on its grid, set by the host, is told back to the handler set
        // now.
        auto& told = row.toAnother ? second : later;
        if (! row.toAnother)
        {
            EXPECT_EQ (controller.setComponentHandler (&later), kResultTrue);
        }
        const auto before = told.calls.load();
        host.setParamNormalized (host.parameterIds[samplePoly], 0.99);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return told.calls.load() > before; })) << "the handler set now hears nothing";
        EXPECT_EQ (first.callsAfterFreed.load(), 0) << "the instrument called the handler the host took back and freed";
        EXPECT_EQ (told.references.load(), 2) << "the handler set now is held once";
    }
}

// Instances made and closed while a notification of another instance of the module is held in the
// host: the making returns, its handler set, and each close returns, the held instance's own among
// them, while the notification is still held. Once it returns, the instance made meanwhile tells
// its host as one made before does.
TEST (Vst3HeldNotification, InstancesAreMadeAndClosedWhileANotificationIsHeldAndTellTheirHosts)
{
    auto held = std::make_unique<rawhost::Vst3Host> (ORRINVALE_VST3);
    auto closed = std::make_unique<rawhost::Vst3Host> (ORRINVALE_VST3);
    rawhost::Vst3Host earlier (ORRINVALE_VST3);
    ASSERT_TRUE (held->isReady() && closed->isReady() && earlier.isReady());
    rawhost::HeldNotification notification (*held);
    ASSERT_TRUE (notification.isHeld()) << "no notification came on the message thread";

    std::unique_ptr<rawhost::Vst3Host> made;
    const struct
    {
        const char* name;
        std::function<void()> call;
    } steps[] = { { "an instance made", [&] { made = std::make_unique<rawhost::Vst3Host> (ORRINVALE_VST3); } },
                  { "an instance made before, closed", [&] { closed->close(); } },
                  { "the instance whose notification is held, closed", [&] { held->close(); } } };

    for (const auto& step : steps)
    {
        step.call();
        EXPECT_TRUE (notification.isStillHeld()) << step.name << ": waited for the notification the host held";
    }
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->handlerAnswer, kResultTrue) << "the new instance refused its host's handler";
    EXPECT_TRUE (notification.letGo());
    ASSERT_TRUE (made->isReady());

    for (auto* host : { &earlier, made.get() })
    {
        SCOPED_TRACE (host == made.get() ? "made while held" : "made before");
        const auto before = host->edits();
        host->selectProgram (host->programCount() - 1);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host->edits() > before; })) << "the host was told nothing of its pick";
    }
}

// A host's automation on its audio thread while the instrument's message thread tells the host of
// the same parameter and the host holds that notification (its handler waiting on the audio
// thread, as a host's may): the automation is taken, and returns while the notification is still
// held. The telling holds the parameter's listener lock through the host's answer: a value set
// through JUCE's notification would wait there for the host.
struct AutomatingHost
{
    rawhost::NotificationAnswers& answers;
    const char* notification;             // how the instrument tells the host of a value
    std::function<void (float)> automate; // on the calling thread, which plays the blocks
    std::function<std::vector<uint8_t>()> state;
};

void automateBesideATellingOfTheSameParameter (const AutomatingHost& host)
{
    const auto toldBefore = host.answers.count (host.notification);
    // Kept on the parameter's grid, so the instrument tells the host the value it keeps.
    rawhost::HeldNotification notification (host.answers, [&] { host.automate (0.99f); });
    ASSERT_TRUE (notification.isHeld()) << "no notification came on the message thread";
    ASSERT_GT (host.answers.count (host.notification), toldBefore) << "the notification held is not a value told";

    host.automate (0.5f);
    EXPECT_TRUE (notification.isStillHeld()) << "the automation waited for the notification of its parameter";
    EXPECT_TRUE (notification.letGo());

    const auto data = host.state();
    const auto values = statechunk::payloadValues (juce::MemoryBlock (data.data(), data.size()));
    ASSERT_EQ (values.size(), (size_t) statechunk::numParameters);
    EXPECT_EQ (values[samplePoly], 0.5f) << "the automation was not taken";
}

TEST (Vst3HeldNotification, AutomationInABlockReturnsWhileTheSameParameterIsTold)
{
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    ASSERT_GT (host.parameterIds.size(), samplePoly);
    automateBesideATellingOfTheSameParameter ({ host.answers, "performEdit",
                                                [&] (float value)
                                                {
                                                    rawhost::ParameterChanges changes;
                                                    changes.add (host.parameterIds[samplePoly], value);
                                                    host.render (1, false, &changes);
                                                },
                                                [&] { return host.getState(); } });
}

TEST (Vst2HeldNotification, AutomationOnTheAudioThreadReturnsWhileTheSameParameterIsTold)
{
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    auto& host = hosted.host;
    host.render (1);
    automateBesideATellingOfTheSameParameter ({ host.answers, "audioMasterAutomate",
                                                [&] (float value)
                                                {
                                                    host.setParameter ((int) samplePoly, value);
                                                    host.render (1);
                                                },
                                                [&] { return host.getChunk(); } });
}

// A VST2 host makes and closes instances while a notification the instrument delivers on its own
// message thread is held in its callback (the callback waiting for the thread that makes and
// closes). Each call returns while the notification is still held, the close of the instance whose
// notification is held among them; the library serves instances made after it.
TEST (Vst2HeldNotification, InstancesAreMadeAndClosedBesideANotificationHeldInTheHost)
{
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    const auto entry = hosted.library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    auto* const earlier = rawhost::openVst2Instance (entry);
    ASSERT_NE (earlier, nullptr);

    rawhost::HeldNotification notification (hosted.host);
    ASSERT_TRUE (notification.isHeld()) << "no notification came on the message thread";

    Vst2::AEffect* made = nullptr;
    const struct
    {
        const char* name;
        std::function<void()> call;
    } steps[] = { { "an instance made", [&] { made = rawhost::openVst2Instance (entry); } },
                  { "an instance made before, closed", [&] { rawhost::closeVst2Instance (earlier); } },
                  { "the instance made meanwhile, closed",
                    [&]
                    {
                        if (made != nullptr)
                            rawhost::closeVst2Instance (made);
                    } },
                  { "the instance whose notification is held, closed", [&] { hosted.host.close(); } } };

    for (const auto& step : steps)
    {
        step.call();
        EXPECT_TRUE (notification.isStillHeld()) << step.name << ": waited for the notification the host held";
    }
    EXPECT_NE (made, nullptr);
    EXPECT_TRUE (notification.letGo());

    auto* const after = rawhost::openVst2Instance (entry);
    ASSERT_NE (after, nullptr);
    char name[rawhost::Vst2Host::programNameBuffer] {};
    EXPECT_EQ (after->dispatcher (after, rawhost::opGetProgramNameIndexed, 0, 0, name, 0.0f), 1);
    rawhost::closeVst2Instance (after);
}
} // namespace
