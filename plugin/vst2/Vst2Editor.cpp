// The editor: the host's editor calls, each in a turn (the MessageManager's lock) with the calling
// thread serving as message thread, and how the host is asked to size its window to the editor.

#include "plugin/vst2/Vst2Editor.h"

namespace OrrinvaleVST2
{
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
    std::atomic_store (&shownIn, editor->getWindowInHost());

    // A close on another thread that began after this call's look may have missed the window.
    if (closed.load())
        if (auto inHost = std::atomic_exchange (&shownIn, std::shared_ptr<const OrrinvaleClient::EmbeddedEditor::WindowInHost>()))
            inHost->takeOut();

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

// A scale out of bounds (NaN included) is refused.
Vst2::VstIntPtr Client::setContentScaleFactor (float scale)
{
    if (! OrrinvaleClient::EmbeddedEditor::isContentScaleServed (scale))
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

    std::atomic_store (&shownIn, std::shared_ptr<const OrrinvaleClient::EmbeddedEditor::WindowInHost>());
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
Vst2::ERect EditorHolder::getHostBounds()
{
    const auto size = getHostSize();
    return { 0, 0, (short) size.getHeight(), (short) size.getWidth() };
}

bool EditorHolder::askHostToResize (int width, int height)
{
    return client.callHost (Vst2::audioMasterCanDo, 0, 0, const_cast<char*> ("sizeWindow"), 0.0f) == 1
           && client.callHost (Vst2::audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}
} // namespace OrrinvaleVST2
