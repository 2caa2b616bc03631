// The editor: the host's editor calls, each in a turn (the MessageManager's lock) with the calling
// thread serving as message thread, and the component that holds the editor in the host's window.

#include "plugin/vst2/Vst2Editor.h"

#include <limits>

namespace OrrinvaleVST2
{
namespace
{
// A side of the editor as the host is told it: at least 1 (an X window of no pixels is an error
// that ends a host keeping Xlib's default handler) and at most what the host's rectangle holds.
short hostSide (int pixels) noexcept { return (short) juce::jlimit (1, (int) std::numeric_limits<short>::max(), pixels); }
} // namespace

//==============================================================================
// Each call takes a turn first, then makes the calling thread the message thread under it; a call
// that was under way when the host closed the instance finds nothing to do.

Vst2::VstIntPtr Client::getEditorBounds (Arguments args)
{
    const juce::HostDrivenEventLoopCall loop;

    if (closed.load())
        return 0;

    createEditor();

    if (editor == nullptr || args.ptr == nullptr)
        return 0;

    editorRect = editor->getHostBounds();
    *static_cast<Vst2::ERect**> (args.ptr) = &editorRect;
    return (Vst2::VstIntPtr) &editorRect;
}

// A bad window (destroyed, never made, 0) fails the call before an editor already open is touched:
// made the editor's parent, it would be an X error that ends a host keeping Xlib's default handler.
Vst2::VstIntPtr Client::openEditor (Arguments args)
{
    const juce::HostDrivenEventLoopCall loop;

    if (closed.load() || ! juce::HostParentWindowCheck::isUsable (args.ptr))
        return 0;

    {
        const juce::ScopedLock sl (chunkLock);
        housekeeping = true;
        startTimerHz (housekeepingHz);
    }

    deleteEditor (true);
    createEditor();

    if (editor == nullptr)
        return 0;

    editor->attachToHost (args.ptr);
    return 1;
}

Vst2::VstIntPtr Client::closeEditor()
{
    const juce::HostDrivenEventLoopCall loop;
    deleteEditor (true);
    return 0;
}

// The host's idle call serves the plug-in's messages while the editor is open.
Vst2::VstIntPtr Client::editIdle()
{
    const juce::HostDrivenEventLoopCall loop;
    loop->processPendingEvents();
    return 0;
}

// A scale out of bounds (NaN included) is refused: NaN hung the host's GUI thread in the editor's
// idle, 0 sized the editor and the host's window to nothing.
Vst2::VstIntPtr Client::setContentScaleFactor (float scale)
{
    if (! (scale >= minimumContentScale && scale <= maximumContentScale))
        return 0;

    const juce::HostDrivenEventLoopCall loop;

    if (! juce::approximatelyEqual (scale, editorScaleFactor))
    {
        editorScaleFactor = scale;

        if (editor != nullptr)
            editor->setContentScaleFactor (editorScaleFactor);
    }

    return 1;
}

// Written only when it changes: hosts read the flags on any thread.
void Client::setHasEditorFlag (bool hasEditor)
{
    const auto flags = hasEditor ? effect.flags | Vst2::effFlagsHasEditor : effect.flags & ~(Vst2::VstIntPtr) Vst2::effFlagsHasEditor;

    if (flags != effect.flags)
        effect.flags = flags;
}

void Client::createEditor()
{
    if (editor == nullptr)
    {
        if (auto* made = processor->createEditorIfNeeded())
        {
            setHasEditorFlag (true);
            editor = std::make_unique<EditorHolder> (*this, *made, editorScaleFactor);
        }
        else
        {
            setHasEditorFlag (false);
        }
    }

    shouldDeleteEditor = false;
}

// In a turn. An editor with a modal component (a menu's) is deleted at the next housekeeping tick
// where the call allows it.
void Client::deleteEditor (bool canDeleteLaterIfModal)
{
    juce::PopupMenu::dismissAllActiveMenus();

    if (editor == nullptr || deletingEditor)
        return;

    const juce::ScopedValueSetter<bool> deleting (deletingEditor, true);

    if (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        modal->exitModalState (0);

        if (canDeleteLaterIfModal)
        {
            shouldDeleteEditor = true;
            return;
        }
    }

    editor->detachHostWindow();

    if (auto* processorEditor = editor->getEditor())
        processor->editorBeingDeleted (processorEditor);

    editor = nullptr;
}

// On the message thread: an editor left to delete, and chunks the host has had time to read. The
// timer stops once neither is left (a chunk handed out or an editor opened starts it again).
void Client::timerCallback()
{
    if (shouldDeleteEditor)
    {
        shouldDeleteEditor = false;
        deleteEditor (true);
    }

    const auto now = juce::Time::getMillisecondCounter();
    const auto noChunkKept = now > chunkKeptMs && releaseChunksHandedBefore (now - chunkKeptMs);
    const juce::ScopedLock sl (chunkLock);

    if (noChunkKept && editor == nullptr && ! shouldDeleteEditor && releaseChunksHandedBefore (0))
    {
        housekeeping = false;
        stopTimer();
    }
}

//==============================================================================
EditorHolder::EditorHolder (Client& c, juce::AudioProcessorEditor& editor, float initialScale) : client (c)
{
    editor.setOpaque (true);
    editor.setScaleFactor (initialScale);
    addAndMakeVisible (editor);

    const auto bounds = getSizeToContainChild();
    setSize (bounds.getWidth(), bounds.getHeight());
    setOpaque (true);
}

// The editor may have gone to another parent, which then owns it.
EditorHolder::~EditorHolder() { deleteAllChildren(); }

Vst2::ERect EditorHolder::toHostBounds (juce::Rectangle<int> bounds)
{
    const Vst2::ERect rect { 0, 0, hostSide (bounds.getHeight()), hostSide (bounds.getWidth()) };
    const auto desktopScale = juce::Desktop::getInstance().getGlobalScaleFactor();

    if (juce::approximatelyEqual (desktopScale, 1.0f))
        return rect;

    return { (short) juce::roundToInt (rect.top * desktopScale), (short) juce::roundToInt (rect.left * desktopScale),
             (short) juce::roundToInt (rect.bottom * desktopScale), (short) juce::roundToInt (rect.right * desktopScale) };
}

Vst2::ERect EditorHolder::getHostBounds() { return toHostBounds (getSizeToContainChild()); }

// The host is likely to move or size its window right after the call: the X server knows the
// editor's window is its child before it returns.
void EditorHolder::attachToHost (void* window)
{
    setVisible (false);
    addToDesktop (0, window);
    hostWindow = (::Window) (juce::pointer_sized_uint) window;

    auto* x11 = juce::X11Symbols::getInstance();
    x11->xReparentWindow (display, (::Window) getWindowHandle(), hostWindow, 0, 0);
    x11->xFlush (display);

    setVisible (true);
}

void EditorHolder::resized()
{
    if (auto* editor = getEditor())
    {
        if (! resizingParent)
        {
            const auto bounds = getLocalBounds();

            {
                const juce::ScopedValueSetter<bool> resizing (resizingChild, true);
                editor->setBounds (editor->getLocalArea (this, bounds).withPosition (0, 0));
            }

            lastBounds = bounds;
        }

        updateWindowSize();
    }
}

void EditorHolder::parentSizeChanged()
{
    updateWindowSize();
    repaint();
}

void EditorHolder::childBoundsChanged (juce::Component*)
{
    if (resizingChild)
        return;

    const auto bounds = getSizeToContainChild();

    if (bounds != lastBounds)
    {
        updateWindowSize();
        lastBounds = bounds;
    }
}

juce::Rectangle<int> EditorHolder::getSizeToContainChild()
{
    if (auto* editor = getEditor())
        return getLocalArea (editor, editor->getLocalBounds());

    return {};
}

void EditorHolder::setContentScaleFactor (float scale)
{
    if (auto* editor = getEditor())
    {
        const auto previous = editor->getLocalArea (this, lastBounds);

        {
            const juce::ScopedValueSetter<bool> resizing (resizingChild, true);
            editor->setScaleFactor (scale);
            editor->setBounds (previous.withPosition (0, 0));
        }

        lastBounds = getSizeToContainChild();
        updateWindowSize();
    }
}

// The host sizes its window when it can (Linux hosts do); the editor's own window follows.
void EditorHolder::resizeHostWindow (juce::Rectangle<int> bounds)
{
    const auto rect = toHostBounds (bounds);
    const auto width = rect.right - rect.left, height = rect.bottom - rect.top;
    bool sized = false;

    if (client.callHost (Vst2::audioMasterCanDo, 0, 0, const_cast<char*> ("sizeWindow"), 0.0f) == 1)
    {
        const juce::ScopedValueSetter<bool> resizing (resizingParent, true);
        sized = client.callHost (Vst2::audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
    }

    // The holder's own size is in logical pixels, the host's in its own.
    if (! sized)
    {
        const juce::ScopedValueSetter<bool> resizing (resizingParent, true);
        setSize (bounds.getWidth(), bounds.getHeight());
    }

    juce::X11Symbols::getInstance()->xResizeWindow (display, (::Window) getWindowHandle(), (unsigned int) width, (unsigned int) height);
}

void EditorHolder::updateWindowSize()
{
    if (resizingParent || getEditor() == nullptr || hostWindow == ::Window {})
        return;

    resizeHostWindow (getSizeToContainChild());

    const juce::ScopedValueSetter<bool> resizing (resizingParent, true);

    // The holder's own size is not set here: some hosts fail on it. The window was sized above.
    if (auto* peer = getPeer())
        peer->updateBounds();
}
} // namespace OrrinvaleVST2
