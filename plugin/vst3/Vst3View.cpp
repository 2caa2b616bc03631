// The editor view a VST3 host embeds in its window: the processor's editor in the host's X window,
// its sizes and content scale, and on Linux the plug-in's messages, timers and X events served
// from the host's run loop.
//
// Threads. Each of the view's calls counts itself on its owner's gate, then takes a turn (the
// MessageManager's lock) and makes the calling thread the message thread under it, as the VST2
// client's editor calls do (juce::HostDrivenEventLoopCall). While a view is attached with a host's
// run loop, the host's thread serves the plug-in's descriptors (the message queue, which JUCE's
// timers post to, and the X connection) through that loop, each callback in a turn, and the
// plug-in's own message thread stays stopped; once no view holds a run loop it starts again. A
// host that gives no run loop leaves the plug-in's thread serving its editor.
//
// A call that may be refused waits for its turn no longer than a close's bound. The calls after
// which a host may destroy its window or free its frame never wait for the message thread past
// that bound, even while a delivery of ours is held in the host (its handler waiting for the very
// thread that calls here): removed and the last release take the editor's window out of the host's
// at once, on the calling thread, then let the editor go in a turn had within the bound (or past
// it while the message thread runs our own code, MessageThreadExclusion::Patience), or else leave
// that to the gate's thread (core::HostCallGate), which takes the turn once it comes; the frame is
// set and taken back without a turn (HostObjectSlot).

#include "plugin/vst3/Vst3View.h"

#include "core/HostCallGate.h"
#include "plugin/EmbeddedEditor.h"
#include "plugin/MessageThreadExclusion.h"
#include "plugin/ModuleRuntime.h"
#include "plugin/vst3/HostObjectSlot.h"
#include "plugin/vst3/Vst3ReferenceCount.h"

#include "juce_events/native/juce_linux_EventLoopInternal.h"
#include "utility/juce_LinuxMessageThread.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace OrrinvaleVST3
{
namespace
{
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using Steinberg::ViewRect;
using Steinberg::Linux::IRunLoop;
using HostCall = core::HostCallGate::Call;

using EmbeddedEditor = OrrinvaleClient::EmbeddedEditor;
using OrrinvaleClient::MessageThreadExclusion;

bool isSameIid (const Steinberg::TUID a, const Steinberg::TUID b) noexcept { return Steinberg::FUnknownPrivate::iidEqual (a, b); }

// Widths and heights of a host's rectangle, which may span the whole int range.
Steinberg::int64 widthOf (const ViewRect& r) noexcept { return (Steinberg::int64) r.right - r.left; }
Steinberg::int64 heightOf (const ViewRect& r) noexcept { return (Steinberg::int64) r.bottom - r.top; }

// A size placed at the rectangle's top left, moved in only where its far side would not fit an int.
void placeSize (ViewRect& r, Steinberg::int64 width, Steinberg::int64 height) noexcept
{
    constexpr auto most = (Steinberg::int64) std::numeric_limits<Steinberg::int32>::max();
    r.left = (Steinberg::int32) juce::jmin ((Steinberg::int64) r.left, most - width);
    r.top = (Steinberg::int32) juce::jmin ((Steinberg::int64) r.top, most - height);
    r.right = (Steinberg::int32) (r.left + width);
    r.bottom = (Steinberg::int32) (r.top + height);
}

//==============================================================================
// The hosts' run loops the module's attached views were given, and the one the plug-in's
// descriptors are registered with: the first of them. The descriptors are the module's, so they
// go to one loop once, whatever the number of views; each view lists its loop while attached, so
// that one of two views of a host that share a loop leaves it served when it goes. The set of
// descriptors may change on any thread (JUCE tells through its listener), which re-registers
// them. The object lives as long as the library: a host's late call finds it and does nothing.
class RunLoopLink final : public Steinberg::Linux::IEventHandler, private juce::LinuxEventLoopInternal::Listener
{
public:
    static RunLoopLink& get()
    {
        static RunLoopLink link;
        return link;
    }

    void add (IRunLoop* loop)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (loops.empty())
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);

        loops.push_back (loop);
        registerWithFirstLoop();
    }

    // Takes one entry of the loop off: another view's entry of the same loop stays served.
    void remove (IRunLoop* loop)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = std::find (loops.begin(), loops.end(), loop);

        if (found == loops.end())
            return;

        loops.erase (found);
        registerWithFirstLoop();

        if (loops.empty())
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    }

    // The module's own object: a host's references are counted, never the end of it.
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (object == nullptr)
            return Steinberg::kInvalidArgument;

        if (isSameIid (iid, Steinberg::FUnknown_iid) || isSameIid (iid, Steinberg::Linux::IEventHandler_iid))
        {
            addRef();
            *object = static_cast<Steinberg::Linux::IEventHandler*> (this);
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return references.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) juce::jmax (1, references.remove()); }

    // In a turn, with the calling thread as message thread. A shut-down of JUCE asked for inside
    // (the module's runtime ended from inside a notification delivered here) waits until the call
    // is over.
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override
    try
    {
        if (! serving.load (std::memory_order_acquire))
            return;

        const juce::HostDrivenEventLoopCall call;
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
    catch (...)
    {
    }

private:
    RunLoopLink() = default;

    void fdCallbacksChanged() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        registerWithFirstLoop();
    }

    // Under the lock. A loop takes a handler's descriptors off only all at once.
    void registerWithFirstLoop()
    {
        if (registered != nullptr)
            registered->unregisterEventHandler (this);

        registered = loops.empty() ? nullptr : loops.front();

        if (registered != nullptr)
            for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                registered->registerEventHandler (this, fd);

        serving.store (registered != nullptr, std::memory_order_release);
    }

    std::mutex mutex;
    std::vector<IRunLoop*> loops;
    IRunLoop* registered = nullptr;
    std::atomic<bool> serving { false };
    ReferenceCount references;
};

//==============================================================================
class EditorView final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport, private juce::AsyncUpdater
{
public:
    explicit EditorView (std::shared_ptr<ViewOwner> o)
        : owner (std::move (o)), gate (owner->viewGate()), scale (owner->lastContentScale.load())
    {
    }

    ~EditorView() override = default;

    // The editor a view starts with, which a host sizes its window after before attaching it.
    bool makeEditor()
    {
        const HostCall call (gate);

        if (! call)
            return false;

        const MessageThreadExclusion exclusion;

        if (! exclusion)
            return false;

        const juce::HostDrivenEventLoopCall loop;
        return findEditor() != nullptr;
    }

    //==============================================================================
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (object == nullptr)
            return Steinberg::kInvalidArgument;

        if (isSameIid (iid, Steinberg::FUnknown_iid) || isSameIid (iid, Steinberg::IPlugView_iid))
            *object = static_cast<Steinberg::IPlugView*> (this);
        else if (isSameIid (iid, Steinberg::IPlugViewContentScaleSupport_iid))
            *object = static_cast<Steinberg::IPlugViewContentScaleSupport*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        addRef();
        return Steinberg::kResultOk;
    }

    // The count the atomic operation leaves decides: only the release that took it to 0 deletes.
    Steinberg::uint32 PLUGIN_API addRef() override { return references.add(); }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = references.remove();

        if (left == 0)
            end();

        return (Steinberg::uint32) juce::jmax (0, left);
    }

    //==============================================================================
    tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override
    try
    {
        const HostCall call (gate);

        if (! call || ! isX11EmbedWindow (type))
            return kResultFalse;

        auto* processor = owner->processorForView();
        return processor != nullptr && processor->hasEditor() ? kResultTrue : kResultFalse;
    }
    catch (...)
    {
        return kResultFalse;
    }

    // A bad window (destroyed, never made, 0) fails the call before anything is registered or put
    // on the desktop: made the editor's parent, it would be an X error that ends a host keeping
    // Xlib's default handler. A call that fails on the way leaves nothing attached.
    tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override
    {
        return inTurn (parent != nullptr && isX11EmbedWindow (type),
                       [&]
                       {
                           if ((editor != nullptr && editor->isAttachedToHost()) || ! juce::HostParentWindowCheck::isUsable (parent))
                               return kResultFalse;

                           if (findEditor() == nullptr)
                               return kResultFalse;

                           try
                           {
                               holdRunLoop();
                               editor->attachToHost (parent);
                               std::atomic_store (&shownIn, editor->getWindowInHost());
                           }
                           catch (...)
                           {
                               letEditorGo();
                               throw;
                           }

                           return kResultTrue;
                       });
    }

    // The editor leaves the host's window before this returns (the host may destroy that window
    // then), and goes in a turn, here or once one comes (leave).
    tresult PLUGIN_API removed() override
    try
    {
        const HostCall call (gate);

        if (! call)
            return kResultFalse;

        return leave() ? kResultTrue : kResultFalse;
    }
    catch (...)
    {
        return kResultFalse;
    }

    // The editor takes no keys nor wheel from the host (its window has them from X), and keeps no
    // focus of the host's.
    tresult PLUGIN_API onWheel (float) override { return answerUnused(); }
    tresult PLUGIN_API onKeyDown (Steinberg::char16, Steinberg::int16, Steinberg::int16) override { return answerUnused(); }
    tresult PLUGIN_API onKeyUp (Steinberg::char16, Steinberg::int16, Steinberg::int16) override { return answerUnused(); }
    tresult PLUGIN_API onFocus (Steinberg::TBool) override { return answerUnused(); }

    tresult PLUGIN_API getSize (ViewRect* size) override
    {
        return inTurn (size != nullptr,
                       [&]
                       {
                           if (findEditor() == nullptr)
                               return kResultFalse;

                           const auto hostSize = editor->getHostSize();
                           *size = { 0, 0, hostSize.getWidth(), hostSize.getHeight() };
                           return kResultTrue;
                       });
    }

    // A size outside the editor's limits is refused and leaves the editor as it was.
    tresult PLUGIN_API onSize (ViewRect* newSize) override
    {
        return inTurn (newSize != nullptr,
                       [&]
                       {
                           if (findEditor() == nullptr || ! isWithinSizeLimits (*newSize))
                               return kResultFalse;

                           editor->takeHostSize ((int) widthOf (*newSize), (int) heightOf (*newSize));
                           return kResultTrue;
                       });
    }

    // The frame is the host's until it sets another (or none): not counted as ours, and not called
    // once this returns (the host may free it then), though a call already inside it may finish.
    // Set without a turn: a delivery held in the host holds up no frame set.
    tresult PLUGIN_API setFrame (Steinberg::IPlugFrame* newFrame) override
    {
        const HostCall call (gate);

        if (! call)
            return kResultFalse;

        frame.replace (newFrame);
        return kResultTrue;
    }

    tresult PLUGIN_API canResize() override
    {
        return inTurn (true, [&] { return findEditor() != nullptr && isEditorResizable() ? kResultTrue : kResultFalse; });
    }

    // The nearest size the editor takes, at the asked top left: a resizable editor's constrainer
    // first, then the editor's limits.
    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override
    {
        return inTurn (rect != nullptr,
                       [&]
                       {
                           if (findEditor() == nullptr)
                               return kResultFalse;

                           if (! isEditorResizable() && naturalSize.isEmpty())
                           {
                               const auto hostSize = editor->getHostSize();
                               placeSize (*rect, hostSize.getWidth(), hostSize.getHeight());
                           }
                           else if (auto* constrainer = isEditorResizable() ? editor->getEditor()->getConstrainer() : nullptr)
                           {
                               constrain (*rect, *constrainer);
                           }

                           limitSize (*rect);
                           return kResultTrue;
                       });
    }

    // A scale outside the ones a user reaches (NaN included) is refused.
    tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override
    {
        return inTurn (EmbeddedEditor::isContentScaleServed (factor),
                       [&]
                       {
                           owner->lastContentScale.store (factor);

                           if (! juce::approximatelyEqual (factor, scale))
                           {
                               scale = factor;

                               if (editor != nullptr)
                                   editor->setContentScaleFactor (scale);
                           }

                           return kResultTrue;
                       });
    }

private:
    // The processor's editor in the host's window, which asks the host's frame to size its window.
    class ViewEditor final : public EmbeddedEditor
    {
    public:
        ViewEditor (EditorView& v, juce::AudioProcessorEditor& e, float initialScale) : EmbeddedEditor (e, initialScale), view (v) {}

    private:
        bool askHostToResize (int width, int height) override { return view.askFrameToResize (width, height); }

        EditorView& view;
    };

    // The host's run loop a view is attached with, and the host-driven event loop held meanwhile,
    // which keeps the plug-in's own message thread stopped: the host's thread serves.
    struct RunLoopHold
    {
        explicit RunLoopHold (IRunLoop* l) : loop (l) { RunLoopLink::get().add (loop); }

        ~RunLoopHold()
        {
            RunLoopLink::get().remove (loop);
            loop->release();
        }

        IRunLoop* const loop;
        juce::SharedResourcePointer<juce::HostDrivenEventLoop> hostDrivenLoop;

        JUCE_DECLARE_NON_COPYABLE (RunLoopHold)
    };

    // Around a host's call into the view: a resize the call leads to is asked of the host once the
    // call has returned, never from inside it.
    struct ViewCall
    {
        explicit ViewCall (EditorView& v) : inside (v.insideHostCall, true) {}
        const juce::ScopedValueSetter<bool> inside;
    };

    static bool isX11EmbedWindow (Steinberg::FIDString type) noexcept
    {
        return type != nullptr && std::strcmp (type, Steinberg::kPlatformTypeX11EmbedWindowID) == 0;
    }

    // A host's call in a turn, counted on the gate: refused once the gate closed, where its
    // arguments are not `usable` or no turn came within the gate's bound (a delivery of ours may be
    // held in the host while the host's thread waits here), failed where anything throws. An
    // editor a removal left to go first goes.
    template <typename Body>
    tresult inTurn (bool usable, Body&& body)
    try
    {
        const HostCall call (gate);

        if (! call || ! usable)
            return kResultFalse;

        const MessageThreadExclusion exclusion;

        if (! exclusion)
            return kResultFalse;

        const juce::HostDrivenEventLoopCall loop;
        finishLeaving();
        const ViewCall inside (*this);
        return body();
    }
    catch (...)
    {
        return kResultFalse;
    }

    tresult answerUnused()
    try
    {
        const HostCall call (gate);
        return kResultFalse;
    }
    catch (...)
    {
        return kResultFalse;
    }

    // In a turn. The editor shown, made where there is none: nullptr where the processor has been
    // let go, has no editor, or shows one elsewhere (JUCE hands a processor's one editor to every
    // asker).
    ViewEditor* findEditor()
    {
        if (editor != nullptr)
            return editor.get();

        auto* processor = owner->processorForView();

        if (processor == nullptr || ! processor->hasEditor() || processor->getActiveEditor() != nullptr)
            return nullptr;

        auto* made = processor->createEditorIfNeeded();

        if (made == nullptr)
            return nullptr;

        try
        {
            editor = std::make_unique<ViewEditor> (*this, *made, scale);
        }
        catch (...)
        {
            processor->editorBeingDeleted (made);
            delete made;
            throw;
        }

        editorProcessor = processor;
        naturalSize = made->getLocalBounds();
        return editor.get();
    }

    bool isEditorResizable() const { return editor != nullptr && editor->getEditor() != nullptr && editor->getEditor()->isResizable(); }

    // In a turn: the editor goes (out of the host's window), and the run loop is let go after it.
    // The processor the editor was made for lives while the owner does.
    void letEditorGo()
    {
        std::atomic_store (&shownIn, std::shared_ptr<const EmbeddedEditor::WindowInHost>());
        juce::PopupMenu::dismissAllActiveMenus();

        if (editor != nullptr)
        {
            if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && editor->isParentOf (modal))
                modal->exitModalState (0);

            editor->detachHostWindow();

            if (auto* shown = editor->getEditor())
                editorProcessor->editorBeingDeleted (shown);

            editor = nullptr;
        }

        runLoop = nullptr;
    }

    // The frame's run loop; without one the plug-in's own thread serves.
    void holdRunLoop()
    {
        if (runLoop != nullptr)
            return;

        IRunLoop* loop = nullptr;
        frame.call ([&] (Steinberg::IPlugFrame& f)
                    { f.queryInterface (Steinberg::Linux::IRunLoop_iid, reinterpret_cast<void**> (&loop)); });

        if (loop == nullptr)
            return;

        try
        {
            runLoop = std::make_unique<RunLoopHold> (loop);
        }
        catch (...)
        {
            loop->release();
            throw;
        }
    }

    bool askFrameToResize (int width, int height)
    {
        if (insideHostCall)
        {
            triggerAsyncUpdate();
            return false;
        }

        // Out of the host's window, the editor asks the host nothing (removed, leave).
        if (std::atomic_load (&shownIn) == nullptr)
            return false;

        const HostCall intoHost (gate, core::HostCallGate::Caller::control, core::HostCallGate::Direction::intoHost);

        if (! intoHost)
            return false;

        ViewRect size { 0, 0, width, height };
        auto resized = false;
        const MessageThreadExclusion::CallIntoHost inHost;
        frame.call ([&] (Steinberg::IPlugFrame& f) { resized = f.resizeView (this, &size) == kResultTrue; });
        return resized;
    }

    // On the message thread, in a turn: the host sizes its window after a call that resized the
    // editor has returned.
    void handleAsyncUpdate() override
    {
        if (editor != nullptr && ! leaving.load())
            editor->updateWindowSize();
    }

    //==============================================================================
    // The editor's window out of the host's at once, on this thread; then the editor goes in a turn:
    // here where one comes within the gate's bound (or past it while the message thread runs our
    // own work: an end's patience), else on the gate's thread once one comes, the view held
    // meanwhile (a host's call in a turn before that lets it go first). True where the editor was
    // in the host's window.
    bool leave()
    {
        const auto inHost = std::atomic_exchange (&shownIn, std::shared_ptr<const EmbeddedEditor::WindowInHost>());

        if (inHost != nullptr)
            inHost->takeOut();

        leaving = true;

        if (const MessageThreadExclusion exclusion (MessageThreadExclusion::Patience::forAnEnd); exclusion)
        {
            const juce::HostDrivenEventLoopCall loop;
            finishLeaving();
        }
        else
        {
            handOverLeaving();
        }

        return inHost != nullptr;
    }

    // In a turn.
    void finishLeaving()
    {
        if (leaving.exchange (false))
            letEditorGo();
    }

    // One hand-over at a time; a removal while one is pending leaves the editor to it.
    void handOverLeaving()
    {
        if (leavingHandedOver.exchange (true))
            return;

        addRef();
        endGate.close ([this] { leaveInTurn(); }, false, false);
    }

    // On the gate's thread, within the bound each time, until a turn comes.
    void leaveInTurn()
    {
        {
            const MessageThreadExclusion exclusion (MessageThreadExclusion::Patience::forAnEnd);

            if (! exclusion)
            {
                endGate.handOverAgain ([this] { leaveInTurn(); });
                return;
            }

            try
            {
                const juce::HostDrivenEventLoopCall loop;
                finishLeaving();
            }
            catch (...)
            {
            }
        }

        endGate.reopen();
        leavingHandedOver = false;

        // A removal that came as this one ended relied on it.
        if (leaving.load())
            handOverLeaving();

        release();
    }

    // The host's last release: the editor's window out of the host's at once, then the editor's end
    // in a turn, as a removal's. A view that never made an editor (refused, or never asked) has
    // nothing that runs in a turn, and waits for none.
    void end()
    {
        if (auto inHost = std::atomic_exchange (&shownIn, std::shared_ptr<const EmbeddedEditor::WindowInHost>()))
            inHost->takeOut();

        if (editorProcessor == nullptr)
        {
            delete this;
            return;
        }

        endGate.close ([this] { endInTurn(); }, false);
    }

    void endInTurn()
    {
        {
            const MessageThreadExclusion exclusion (MessageThreadExclusion::Patience::forAnEnd);

            if (! exclusion)
            {
                endGate.handOverAgain ([this] { endInTurn(); });
                return;
            }

            try
            {
                const juce::HostDrivenEventLoopCall loop;
                cancelPendingUpdate();
                letEditorGo();
            }
            catch (...)
            {
            }
        }

        delete this;
    }

    // The sizes a host may give: the editor's own size when made (at scale 1) times the scales a
    // user reaches, each side on its own, in host pixels (rounded outwards), and never past what a
    // window holds. False for an editor of no size, whose sides are only kept within a window's.
    bool getSizeLimits (juce::Rectangle<int>& smallest, juce::Rectangle<int>& largest) const
    {
        smallest = { 1, 1 };
        largest = { EmbeddedEditor::maximumHostSide, EmbeddedEditor::maximumHostSide };

        if (naturalSize.isEmpty())
            return false;

        const auto least = [] (int length)
        { return EmbeddedEditor::toHostPixels (juce::jmax (1, (int) std::floor (length * (double) EmbeddedEditor::minimumContentScale))); };
        const auto most = [] (int length)
        { return EmbeddedEditor::toHostPixels ((int) std::ceil (length * (double) EmbeddedEditor::maximumContentScale)); };
        smallest = { least (naturalSize.getWidth()), least (naturalSize.getHeight()) };
        largest = { juce::jmin (largest.getWidth(), most (naturalSize.getWidth())),
                    juce::jmin (largest.getHeight(), most (naturalSize.getHeight())) };
        return true;
    }

    bool isWithinSizeLimits (const ViewRect& size) const
    {
        juce::Rectangle<int> smallest, largest;
        getSizeLimits (smallest, largest);
        const auto w = widthOf (size), h = heightOf (size);
        return w >= smallest.getWidth() && w <= largest.getWidth() && h >= smallest.getHeight() && h <= largest.getHeight();
    }

    // The nearest size within the limits, at the same top left.
    void limitSize (ViewRect& size) const
    {
        juce::Rectangle<int> smallest, largest;
        getSizeLimits (smallest, largest);
        placeSize (size, juce::jlimit ((Steinberg::int64) smallest.getWidth(), (Steinberg::int64) largest.getWidth(), widthOf (size)),
                   juce::jlimit ((Steinberg::int64) smallest.getHeight(), (Steinberg::int64) largest.getHeight(), heightOf (size)));
    }

    // A resizable editor's constrainer on the asked size, in the editor's own pixels: its
    // smallest and largest sides, then its aspect ratio.
    void constrain (ViewRect& rect, juce::ComponentBoundsConstrainer& constrainer) const
    {
        auto* shown = editor->getEditor();
        const auto side = [] (Steinberg::int64 hostLength)
        {
            const auto length = (int) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) EmbeddedEditor::maximumHostSide, hostLength);
            return (float) EmbeddedEditor::fromHostPixels (length);
        };
        const auto asked = shown->getLocalArea (editor.get(), juce::Rectangle<float> (side (widthOf (rect)), side (heightOf (rect))));

        const auto minW = (float) constrainer.getMinimumWidth(), maxW = (float) constrainer.getMaximumWidth();
        const auto minH = (float) constrainer.getMinimumHeight(), maxH = (float) constrainer.getMaximumHeight();
        auto width = juce::jlimit (minW, maxW, asked.getWidth());
        auto height = juce::jlimit (minH, maxH, asked.getHeight());

        if (const auto aspectRatio = (float) constrainer.getFixedAspectRatio(); aspectRatio > 0.0f && height > 0.0f)
        {
            if (width / height > aspectRatio)
            {
                width = height * aspectRatio;

                if (width > maxW || width < minW)
                {
                    width = juce::jlimit (minW, maxW, width);
                    height = width / aspectRatio;
                }
            }
            else
            {
                height = width / aspectRatio;

                if (height > maxH || height < minH)
                {
                    height = juce::jlimit (minH, maxH, height);
                    width = height * aspectRatio;
                }
            }
        }

        const auto constrained = editor->getLocalArea (shown, juce::Rectangle<float> (width, height)).getSmallestIntegerContainer();
        placeSize (rect, EmbeddedEditor::toHostPixels (constrained.getWidth()), EmbeddedEditor::toHostPixels (constrained.getHeight()));
    }

    // The module's JUCE runtime outlives the view.
    OrrinvaleClient::ModuleRuntime::Use runtime;

    // Holds the processor the editor reads until the view's end.
    const std::shared_ptr<ViewOwner> owner;
    core::HostCallGate& gate;
    ReferenceCount references;

    // Set by the host on any thread; called in turns.
    HostObjectSlot<Steinberg::IPlugFrame> frame { HostObjectSlot<Steinberg::IPlugFrame>::Counting::notCounted };

    // The editor's window while in the host's, which removed and the last release take out without
    // a turn (read and written atomically); an editor a removal left to go in the next turn, and
    // whether that turn was handed to the gate's thread. What the view hands over or ends there.
    std::shared_ptr<const EmbeddedEditor::WindowInHost> shownIn;
    std::atomic<bool> leaving { false }, leavingHandedOver { false };
    core::HostCallGate endGate;

    // Read and written in turns.
    std::unique_ptr<ViewEditor> editor;
    juce::AudioProcessor* editorProcessor = nullptr;
    juce::Rectangle<int> naturalSize;
    float scale = 1.0f;
    bool insideHostCall = false;
    std::unique_ptr<RunLoopHold> runLoop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorView)
};
} // namespace

Steinberg::IPlugView* createEditorView (std::shared_ptr<ViewOwner> owner)
{
    try
    {
        if (owner == nullptr)
            return nullptr;

        auto view = std::make_unique<EditorView> (std::move (owner));
        return view->makeEditor() ? view.release() : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace OrrinvaleVST3
