#pragma once

#include "shell/EditorEditAnnouncer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <vector>

// An editor's gestures and edits on their way to the host, in the order made, told from the
// message thread through the processor's parameter objects (its format wrapper listens there).
// It also knows which gestures the host has heard begin and not end, so that whoever takes what
// is left over when the editor goes can end them.
class EditorNewsForHost
{
public:
    EditorNewsForHost();

    void add (const EditorNews& news) { queue.push_back (news); }
    bool isEmpty() const noexcept { return queue.empty(); }

    // Message thread: tells the host what was added before the call (what is added from inside
    // the host's answers waits for the next call). The host may destroy this object's owner, and
    // this object with it, from inside any notification: false then, and nothing here is touched
    // afterwards. `announcer` (may be null) hears of each edit told.
    bool tell (juce::AudioProcessor& processor, EditorEditAnnouncer* announcer);

    // Takes everything not told yet, followed by an end for each gesture the host would otherwise
    // be left in (heard begin, or still to hear it, with no end to come).
    std::vector<EditorNews> takeRestEndingGestures();

    // Adds news another teller left, after what is queued here.
    void addAll (const std::vector<EditorNews>& news) { queue.insert (queue.end(), news.begin(), news.end()); }

private:
    std::deque<EditorNews> queue;
    // The gestures the host heard begin and not end, by parameter index.
    std::vector<int> openAtHost;

    // tell checks a weak reference after each notification; its shared pointer is made by the
    // constructor (made on first use, it would allocate without a lock).
    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorNewsForHost)
};
