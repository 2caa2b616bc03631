/*
 * Lists folders of preset files as a plug-in's programs and restores the state held in one such
 * file. getProgramList joins the factory presets with the user's, composes a name for each from
 * its parts and shortens the names to a byte limit. Three caches shared by the process stand
 * behind it, each with its own lock: factory lists stay once scanned, user lists stay while their
 * folder stamps hold, and a finished program list stays while the user list is the same object.
 * Loading takes a separate path: PresetDocument reads the XML, and the state is handed over after
 * the plug-in's identity has been checked.
 */
#include "shell/PresetFiles.h"

#include "shell/ContentFolders.h"
#include "shell/UserFileReports.h"

#include "core/UserXml.h"
#include "platform/FolderWalk.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

PresetNameParts splitPresetFileName (const juce::String& name)
{
    // Empty tokens are dropped, so a doubled dash shifts the parts: "012--Studio-Lead" gives
    // second "Studio", third "Lead" and no first. A token of white space alone still counts.
    auto tokens = juce::StringArray::fromTokens (name, "-", "");
    tokens.removeEmptyStrings (false);

    // The first token must be digits throughout, so "80s-Pad" stays whole. An empty name, or one
    // made of dashes alone, also ends here.
    if (tokens.isEmpty() || ! tokens[0].containsOnly ("0123456789"))
        return { {}, {}, name };

    // Parts are taken from the end, and the ">= 1" tests keep the number at index 0 out of second
    // and first. "012-Lead" has two tokens and sets third alone; a bare "012" becomes third
    // itself.
    const auto count = tokens.size();
    PresetNameParts parts;
    parts.third = tokens[count - 1];
    if (count - 2 >= 1)
        parts.second = tokens[count - 2];
    if (count - 3 >= 1)
        parts.first = tokens[count - 3];
    return parts;
}

namespace
{
std::vector<PresetEntry> scanPresetFolder (const juce::File& folder, bool isUser, platform::FolderWalkReport& report)
{
    std::vector<PresetEntry> entries;

    // Our own walk, not JUCE's iterator: following links with its cycle check, a link to "/"
    // never ended (/proc's links lead back into the tree without a cycle by name).
    const platform::FolderWalkLimits limits { maxPresetFolderDepth, maxPresetFolderEntries };
    report = platform::walkFolder (
        folder.getFullPathName().toRawUTF8(), limits,
        [&] (const platform::FolderEntry& found)
        {
            // A FIFO or device named like a preset would block whoever opens it.
            const auto name = juce::String::fromUTF8 (found.name.c_str());
            // The extension is matched with regard to case, so "Lead.XPL" is not listed.
            if (! found.isRegularFile || ! name.endsWith (".xpl") || name.startsWith ("._"))
                return true;

            const auto file = juce::File (juce::String::fromUTF8 (found.path.c_str()));
            const auto baseName = file.getFileNameWithoutExtension();
            const auto parts = splitPresetFileName (baseName);
            // A user preset keeps its whole file name, number included; its own group and category
            // parts give way to the fixed ones.
            entries.push_back ({ baseName, file, isUser ? juce::String() : parts.first, isUser ? juce::String ("User") : parts.second });
            return true;
        });
    if (report.leftOutAnything())
        juce::Logger::writeToLog ("Preset folder " + folder.getFullPathName() + ": left out "
                                  + juce::String::fromUTF8 (report.describeLeftOut (limits).c_str()));

    // Stable, so files whose names differ in case alone, or are the same in two sub-folders, stay
    // in the order the walk met them.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const PresetEntry& a, const PresetEntry& b) { return a.name.compareIgnoreCase (b.name) < 0; });
    return entries;
}
} // namespace

std::vector<PresetEntry> scanPresetFolder (const juce::File& folder, bool isUser)
{
    platform::FolderWalkReport report;
    return scanPresetFolder (folder, isUser, report);
}

juce::String composeProgramName (const juce::String& group, const juce::String& category, const juce::String& displayName)
{
    juce::String result;
    // An empty part brings no dash with it, so a user preset, which has no group, starts at its
    // category.
    for (const auto* part : { &group, &category })
        if (part->isNotEmpty())
            result << *part << "-";
    return result + displayName;
}

juce::String composeProgramName (const PresetEntry& preset)
{
    // The name is split again because the entry keeps the file's full name: a user's
    // "012-Choir-Studio-Boys Choir" becomes "User-Boys Choir".
    return composeProgramName (preset.group, preset.category, splitPresetFileName (preset.name).third);
}

juce::String cutToBytes (const juce::String& name, int bytes)
{
    // `end` moves past a character only once all its bytes are known to fit. "Café" cut to 4 bytes
    // gives "Caf", as the two bytes of "é" would make 5. A limit of zero or less gives an empty
    // name.
    auto end = name.getCharPointer();
    for (int used = 0; ! end.isEmpty();)
    {
        auto next = end;
        next.getAndAdvance();
        used += (int) (next.getAddress() - end.getAddress());
        if (used > bytes)
            break;
        end = next;
    }
    return juce::String (name.getCharPointer(), end).trimEnd();
}

namespace
{
// How often each name occurs in the list: the names sorted, then counted in runs.
std::vector<int> occurrences (const juce::StringArray& names, std::size_t* comparisons)
{
    // Indices are sorted instead of the names, so that each count can be written back at its
    // name's own position: {"B", "A", "B"} gives {2, 1, 2}.
    std::vector<int> order ((size_t) names.size());
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(),
               [&] (int a, int b)
               {
                   if (comparisons != nullptr)
                       ++*comparisons;
                   return names.getReference (a).compare (names.getReference (b)) < 0;
               });

    std::vector<int> counts (order.size(), 1);
    for (size_t start = 0; start < order.size();)
    {
        auto end = start + 1;
        while (end < order.size() && names.getReference (order[end]) == names.getReference (order[start]))
            ++end;
        // A run of k names takes k - 1 matches and the mismatch that ends it, hence k; the last
        // run has no such mismatch and is counted one over.
        if (comparisons != nullptr)
            *comparisons += end - start;
        for (auto i = start; i < end; ++i)
            counts[(size_t) order[i]] = (int) (end - start);
        start = end;
    }
    return counts;
}
} // namespace

juce::StringArray makeShortProgramNames (const juce::StringArray& names, int maxBytes, std::size_t* comparisons)
{
    // The name made unique by the program's number, which no other program has.
    const auto numbered = [maxBytes] (const juce::String& name, int index)
    {
        // The number is the position in the list, from 1. It follows a blank and ends the name, so
        // two numbered names always differ in their last word.
        const auto number = " " + juce::String (index + 1);
        // The name is cut again to leave room for the number: with 8 bytes, "Boys Cho" at index 0
        // becomes "Boys C 1".
        return cutToBytes (name, maxBytes - (int) number.getNumBytesAsUTF8()) + number;
    };

    juce::StringArray fitted;
    fitted.ensureStorageAllocated (names.size());
    for (const auto& name : names)
        fitted.add (cutToBytes (name, maxBytes));

    // Counted after cutting, since different long names can become equal: at 8 bytes "Boys Choir
    // A" and "Boys Choir B" are both "Boys Cho".
    const auto fittedCounts = occurrences (fitted, comparisons);
    juce::StringArray result = fitted;
    for (int i = 0; i < fitted.size(); ++i)
        if (fittedCounts[(size_t) i] > 1)
            result.set (i, numbered (fitted[i], i));

    const auto resultCounts = occurrences (result, comparisons);
    for (int i = 0; i < result.size(); ++i)
        if (fittedCounts[(size_t) i] == 1 && resultCounts[(size_t) i] > 1)
            result.set (i, numbered (fitted[i], i));
    return result;
}

namespace
{
// One cached walk. The list is const and shared, so holders of it are unaffected when the entry is
// erased.
struct WalkedUserFolder
{
    std::vector<platform::FolderStamp> folders;
    std::shared_ptr<const std::vector<PresetEntry>> presets;
};

// The walk of a user's folder, shared while no folder it walked has changed: the same list
// (the same pointer) for every caller until then.
std::shared_ptr<const std::vector<PresetEntry>> getSharedUserPresets (const juce::File& folder, std::atomic<int>* walks)
{
    // Every instance of a process lists the same folder; hosts make instances on several threads.
    static std::mutex cacheLock;
    static std::map<juce::String, WalkedUserFolder> cache;

    const auto path = folder.getFullPathName();
    // Held during the walk as well, so a second thread asking for the same folder waits and then
    // finds the entry instead of walking too.
    const std::lock_guard<std::mutex> lock (cacheLock);
    if (const auto found = cache.find (path); found != cache.end())
    {
        if (platform::foldersUnchanged (found->second.folders))
            return found->second.presets;
        // Erased before the new walk, because that walk may not qualify for the cache and the
        // stale list must not remain.
        cache.erase (found);
    }

    if (walks != nullptr)
        ++*walks;
    platform::FolderWalkReport report;
    auto presets = std::make_shared<const std::vector<PresetEntry>> (scanPresetFolder (folder, true, report));
    // A folder that could not be opened, or that changed while being read, has no stamps to rely
    // on. Its list is returned but not kept, so the next call walks again.
    if (report.opened && ! report.changedDuringWalk)
        cache[path] = { std::move (report.folders), presets };
    return presets;
}
} // namespace

std::vector<PresetEntry> getUserPresets (const juce::File& folder, std::atomic<int>* walks)
{
    // Callers get a copy they may alter; the shared list stays as it was walked.
    return *getSharedUserPresets (folder, walks);
}

std::vector<PresetEntry> getFactoryPresets (const juce::File& folder)
{
    // Hosts may create processors on several threads at once.
    static std::mutex cacheLock;
    static std::map<juce::File, std::vector<PresetEntry>> cache;

    const std::lock_guard<std::mutex> lock (cacheLock);

    if (const auto found = cache.find (folder); found != cache.end())
        return found->second;

    // Returns before anything is cached, so a later call looks for the folder again. A folder that
    // exists but holds no presets is cached as empty.
    if (! folder.isDirectory())
        return {};

    return cache.emplace (folder, scanPresetFolder (folder, false)).first->second;
}

std::shared_ptr<const ProgramList> getProgramList (ContentPathRegistry& registry, bool isInstrument, const juce::String& manufacturer,
                                                   const juce::String& name, const juce::String& family, int shortNameBytes,
                                                   std::atomic<int>* made)
{
    // A list made from the user's walk it names: served again while the walk is the same one.
    struct Made
    {
        // Serves as the mark of the folder's state and is compared by pointer. Holding it here
        // keeps the old list alive, so a new walk's list can't turn up at the same address and
        // pass for the old one.
        std::shared_ptr<const std::vector<PresetEntry>> user;
        std::shared_ptr<const ProgramList> list;
    };
    static std::mutex cacheLock;
    // The byte limit is part of the key because the short names depend on it.
    static std::map<std::tuple<juce::String, juce::String, int>, Made> cache;

    const auto kind = isInstrument ? contentKindInstrument : contentKindInsertEffect;
    const auto factoryFolder = registry.getPresetFolder (ContentPathKey { kind, manufacturer, name, family });
    const auto userFolder = getUserPresetKindDirectory (kind).getChildFile (makePluginFolderName (manufacturer, name, family));
    // Fetched before this function's lock is taken, so the lock on the user lists is released by
    // then. Null stands for no user folder, so creating or removing that folder also changes the
    // pointer.
    const auto user = userFolder.isDirectory() ? getSharedUserPresets (userFolder, nullptr) : nullptr;

    // Hosts make instances on several threads: one of them makes a folder state's list.
    const std::lock_guard<std::mutex> lock (cacheLock);
    auto& cached = cache[{ factoryFolder.getFullPathName(), userFolder.getFullPathName(), shortNameBytes }];
    // A new map entry has a null `user` too, which would match a missing user folder; the test of
    // `list` tells the two apart.
    if (cached.list != nullptr && cached.user == user)
        return cached.list;

    if (made != nullptr)
        ++*made;
    auto list = std::make_shared<ProgramList>();
    // Factory presets come first, so their indices don't depend on what the user adds.
    list->presets = getFactoryPresets (factoryFolder);
    if (user != nullptr)
        list->presets.insert (list->presets.end(), user->begin(), user->end());

    juce::StringArray composed;
    composed.ensureStorageAllocated ((int) list->presets.size());
    for (const auto& preset : list->presets)
        composed.add (composeProgramName (preset));
    // Takes the names in the order of `presets`, so shortNames[i] belongs to presets[i]. Any
    // number added counts over the joined list: after 128 factory presets the first user preset is
    // 129.
    list->shortNames = makeShortProgramNames (composed, shortNameBytes);

    // Replaces the older list in the cache alone; instances still holding that one keep it until
    // they let go.
    cached = { user, list };
    return list;
}

//==============================================================================
bool PresetDocument::readPresetDocument (const juce::File& file, bool withState)
{
    const auto fail = [this] (const juce::String& why)
    {
        error = why;
        return false;
    };

    error.clear();
    const auto read = UserXml::readFile (file);
    if (read.document == nullptr)
        return fail (read.error);
    const auto& root = read.document;

    const auto* version = root->getChildByName ("version");
    const auto* plugin = root->getChildByName ("PLUGIN");
    if (version == nullptr || plugin == nullptr)
        return fail ("no \"version\" or \"PLUGIN\" element");

    versionFile = version->getStringAttribute ("file");
    versionDate = version->getStringAttribute ("date");
    // The result needs no check: the element was found by the tag "PLUGIN", the one loadFromXml
    // asks for.
    description.loadFromXml (*plugin);

    // Without `withState` the caller gets the description alone, and `state` keeps whatever it
    // held before.
    if (! withState)
        return true;

    const auto* stateElement = root->getChildByName ("state");
    if (stateElement == nullptr)
        return fail ("no \"state\" element");

    state.reset();
    juce::MemoryOutputStream decoded (state, false);
    // Surrounding white space is layout of the XML, not part of the encoded text.
    if (! juce::Base64::convertFromBase64 (decoded, stateElement->getAllSubText().trim()))
    {
        decoded.flush();
        state.reset();
        return fail ("invalid base64 in \"state\"");
    }
    // The stream may enlarge `state` beyond what it has written. Flushing trims it to the decoded
    // bytes, whose count loadPresetFile passes on as the length.
    decoded.flush();
    return true;
}

bool isPresetForPlugin (const juce::PluginDescription& presetPlugin, const juce::PluginDescription& ownPlugin)
{
    // The file's "uid" attribute holds the plug-in's four-character code; the own description
    // may carry that code in either of JUCE's two id fields.
    const auto ownCode = ownPlugin.deprecatedUid != 0 ? ownPlugin.deprecatedUid : ownPlugin.uniqueId;
    // Plug-in name and version are not compared. If our deprecatedUid is 0 and uniqueId is 1234, a
    // preset with deprecatedUid 1234 and the same identifier matches.
    return presetPlugin.fileOrIdentifier == ownPlugin.fileOrIdentifier && presetPlugin.deprecatedUid == ownCode;
}

namespace
{
// Always returns false, so a caller can report and refuse in one return statement.
bool refusePreset (const juce::AudioProcessor& processor, const juce::File& file, const juce::String& why)
{
    reportRefusedUserFile (processor.getName(), "preset", file, why);
    return false;
}
} // namespace

bool loadPresetFile (const juce::File& file, juce::AudioProcessor* processor)
{
    // A null processor, or one that is not a hosted plug-in instance, gives null here and is
    // turned down without a report.
    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (processor);
    if (instance == nullptr)
        return false;

    PresetDocument document;
    if (! document.readPresetDocument (file, true))
        return refusePreset (*instance, file, document.error);

    if (! isPresetForPlugin (document.description, instance->getPluginDescription()))
        return refusePreset (*instance, file, "written by another plug-in (" + document.description.fileOrIdentifier + ")");

    // setStateInformation takes its size as an int, so a larger block could not be passed with its
    // true length.
    if (document.state.getSize() > (size_t) std::numeric_limits<int>::max())
        return refusePreset (*instance, file, "state too large");

    // The program keeps the name the host's lists show, whichever way it was loaded or restored.
    instance->setStateInformation (document.state.getData(), (int) document.state.getSize());
    // Means the state was handed over: setStateInformation returns nothing, so whether the plug-in
    // accepted it is not known here.
    return true;
}
