/*
 * Plays the host for plug-in tests: it loads a plug-in library, makes VST2 and VST3 instances
 * through their binary interfaces and takes them through playing, state, editor and shutdown. The
 * one-shot functions run an instance from creation to release and report which steps worked, while
 * Vst2Host and Vst3Host keep one open for a test to drive. Many of their calls into the plug-in
 * mark the calling thread, so a notification arriving meanwhile is recorded by the watch as made
 * inside that call, and then handed to the answers, where a test's own reaction may run. Mutexes
 * guard what several threads touch and are let go before an answer or a run-loop handler runs,
 * because these may call back. Shutdown has a fixed order: answers stopped, editor closed,
 * processing off, references released, and the module's exit last.
 */
#include "tests/plugin/RawPluginHost.h"

#include "platform/Utf8.h"
#include "tests/support/ThreadStats.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace rawhost
{
namespace
{
// Replies to the process-level query, with the numbers VST2 gives to the audio thread and to
// offline rendering.
constexpr Vst2::VstIntPtr processLevelRealtime = 2, processLevelOffline = 4;

// RTLD_NODELETE is added only when the build keeps libraries mapped and the caller did not ask
// otherwise. With it dlclose still succeeds, but the code stays in memory and its addresses can
// still be resolved afterwards.
int libraryOpenFlags (Unloading unloading)
{
    // RTLD_NOW makes an unresolved symbol fail the load itself, not some later call; RTLD_LOCAL
    // keeps the plug-in's symbols from serving libraries loaded after it.
    return RTLD_NOW | RTLD_LOCAL | (librariesStayMapped && unloading == Unloading::asTheSanitizerNeeds ? RTLD_NODELETE : 0);
}

// Interface ids, written out as the SDK's headers declare them (no SDK source compiled here).
const Steinberg::TUID funknownIid = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
const Steinberg::TUID plugFrameIid = INLINE_UID (0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
const Steinberg::TUID runLoopIid = INLINE_UID (0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

// A TUID parameter decays to a pointer, so == would compare addresses and sizeof (a) would give a
// pointer's size; hence memcmp over the size of the type.
bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b) { return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0; }
} // namespace

// Kept per thread: the thread that runs an export gets the offline answer, while a plug-in's own
// thread asking at the same moment is still told realtime.
thread_local bool exporting = false;

// The smallest host a plug-in can talk to: two questions are answered and every other opcode gets
// 0, which VST2 reads as not handled. Vst2Host::callback falls back on it for what it does not
// treat itself.
Vst2::VstIntPtr hostCallback (Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float)
{
    // The interface version in decimal, 2400 for VST 2.4. The SDK's stock entry point makes no
    // instance when this answer is 0.
    if (opcode == hostVersion)
        return 2400;
    if (opcode == hostProcessLevel)
        return exporting ? processLevelOffline : processLevelRealtime;
    return 0;
}

// The kernel may list a thread for a moment after it was joined, so the count is polled until it
// is down to `before`. The result is a fresh count, so threads left running show as a higher
// number.
int threadsOnceReaped (int before)
{
    testsupport::waitUntil ([&] { return testsupport::threadCount() <= before; });
    return testsupport::threadCount();
}

// Counts the process's threads after starting and joining a helper and waiting until the kernel
// has dropped it, so the helper itself is not in the figure.
int countThreadsAtRest()
{
    // /proc lists kernel thread ids, which std::thread::id does not give, so the helper asks for
    // its own. The value is read only after join, which makes the plain variable enough.
    pid_t helper = 0;
    std::thread ([&helper] { helper = (pid_t)::syscall (SYS_gettid); }).join();
    const auto listed = "/proc/self/task/" + std::to_string (helper);
    testsupport::waitUntil ([&] { return ::access (listed.c_str(), F_OK) != 0; });
    return testsupport::threadCount();
}

// Processes blocks of 512 samples with no input and no events, into two buffers used again for
// each block. The component must already be set up for 32-bit samples and active. A failing block
// does not end the run; it only turns the result false.
bool processSilence (Steinberg::Vst::IAudioProcessor& processor, int blocks, bool offline, Steinberg::Vst::IParameterChanges* changes)
{
    using namespace Steinberg;
    processor.setProcessing (true);
    std::vector<float> left (512), right (512);
    float* channels[] = { left.data(), right.data() };
    Vst::AudioBusBuffers out {};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    Vst::ProcessData data {};
    data.processMode = offline ? Vst::kOffline : Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = 512;
    data.numOutputs = 1;
    data.outputs = &out;
    bool allOk = true;
    for (int b = 0; b < blocks; ++b)
    {
        // The changes go in with the first block alone; left in place they would be applied again
        // in each block after it.
        data.inputParameterChanges = b == 0 ? changes : nullptr;
        // process() stands left of the && so that it still runs once an earlier block has failed.
        allOk = processor.process (data) == kResultOk && allOk;
    }
    processor.setProcessing (false);
    return allOk;
}

// Takes one instance through a whole session: open, play, export, save and restore, program
// change, close. With `blocks` 100 it plays 100 blocks live, 200 as an export and 50 after the
// program change. A null entry, or one that returns null, leaves `created` false and ends there.
Vst2Life liveVst2Instance (Vst2EntryPoint entry, int note, int blocks)
{
    Vst2Life c;
    auto* effect = entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback)) : nullptr;
    c.created = effect != nullptr;
    if (effect == nullptr)
        return c;

    auto dispatch = [effect] (int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    { return effect->dispatcher (effect, op, index, value, ptr, opt); };

    // Sample rate and block size are set while the effect is still suspended, as VST2 asks;
    // opMainsChanged with 1 then starts it.
    constexpr int block = 512;
    dispatch (opOpen);
    dispatch (opSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch (opSetBlockSize, 0, block);
    dispatch (opMainsChanged, 0, 1);

    std::vector<float> left (block), right (block);
    float* outputs[] = { left.data(), right.data() };
    float* inputs[] = { nullptr };
    auto play = [&] (int count, bool withNote)
    {
        // The note starts before the first block and ends before the middle one: with a count of
        // 8, note-on at block 0 and note-off at block 4. With a count of 1 both fall on block 0,
        // and only the note-on is sent.
        for (int b = 0; b < count; ++b)
        {
            // The events are locals of the loop body, so they outlive processReplacing for this
            // block; a plug-in may keep the pointers from opProcessEvents until then.
            RawMidiEvent on { 1, 32, 10, 0, 0, 0, { 0x90, (uint8_t) note, 100, 0 }, 0, 0, 0, 0 };
            RawMidiEvent off { 1, 32, 10, 0, 0, 0, { 0x80, (uint8_t) note, 0, 0 }, 0, 0, 0, 0 };
            RawEvents events { 1, 0, { b == 0 ? &on : &off, nullptr } };
            if (withNote && (b == 0 || b == count / 2))
                dispatch (opProcessEvents, 0, 0, &events);
            effect->processReplacing (effect, inputs, outputs, block);
            // Counts frames, not samples: a frame bad in both channels adds 1.
            for (int i = 0; i < block; ++i)
                c.nonFinite += ! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]);
        }
    };

    // Playing, then an export of the same at once: the host switches to offline processing.
    play (blocks, true);
    // hostCallback reads this flag on the same thread, so a plug-in that asks during the next
    // blocks learns that it is rendering offline.
    exporting = true;
    play (2 * blocks, true);
    exporting = false;

    // The session is saved and restored.
    void* chunk = nullptr;
    // The chunk's memory belongs to the plug-in and may change with its next call, so it is copied
    // before anything else is dispatched.
    const auto size = dispatch (opGetChunk, 0, 0, &chunk);
    std::vector<uint8_t> saved;
    if (size > 0 && chunk != nullptr)
        saved.assign (static_cast<uint8_t*> (chunk), static_cast<uint8_t*> (chunk) + size);
    if (! saved.empty())
    {
        // The state goes back into the same instance and is then asked for again; the round trip
        // counts only when size and bytes are both identical.
        dispatch (opSetChunk, 0, (Vst2::VstIntPtr) saved.size(), saved.data());
        void* again = nullptr;
        const auto againSize = dispatch (opGetChunk, 0, 0, &again);
        c.stateRoundTrips =
            againSize == (Vst2::VstIntPtr) saved.size() && again != nullptr && std::memcmp (again, saved.data(), saved.size()) == 0;
    }

    // A program change right after a restore (the instrument may ignore one this soon).
    dispatch (opSetProgram, 0, 1);
    // These blocks go through the same check for non-finite samples, so trouble caused by the
    // program change adds to the same count.
    play (blocks / 2, true);

    // Processing is switched off before the close. After opClose the effect has deleted itself,
    // and the pointer must not be used again.
    dispatch (opMainsChanged, 0, 0);
    dispatch (opClose);
    return c;
}

// Leaves the instance running at 48000 Hz with blocks of 512, talking to the plain hostCallback.
// `entry` must not be null; a null result means the plug-in refused. Pair it with
// closeVst2Instance.
Vst2::AEffect* openVst2Instance (Vst2EntryPoint entry)
{
    auto* effect = entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback));
    if (effect != nullptr)
    {
        effect->dispatcher (effect, opOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher (effect, opSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher (effect, opSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher (effect, opMainsChanged, 0, 1, nullptr, 0.0f);
    }
    return effect;
}

// Needs a non-null effect, and leaves the caller's pointer dangling.
void closeVst2Instance (Vst2::AEffect* effect)
{
    effect->dispatcher (effect, opMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, opClose, 0, 0, nullptr, 0.0f);
}

//==============================================================================
Library::Library (const char* path, Unloading unloading) : handle (dlopen (path, libraryOpenFlags (unloading)))
{
    // dlerror reports the latest failure and forgets it once read, so the text is fetched here,
    // before another dl call can replace it.
    if (handle == nullptr)
        error = dlerror();
}

// The handle is cleared before dlclose, so a second call does nothing and returns true, and
// symbol() gives null from then on. True means that dlclose succeeded, not that the code has left
// memory; libraryStillLoaded answers that.
bool Library::unload()
{
    if (handle == nullptr)
        return true;
    return dlclose (std::exchange (handle, nullptr)) == 0;
}

void* Library::symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

// RTLD_NOLOAD yields a handle only for a library that is already mapped, and maps nothing itself.
bool libraryStillLoaded (const std::string& path)
{
    // A successful probe adds a reference to the library; without the dlclose below, asking would
    // itself keep it loaded.
    auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose (handle);
    return handle != nullptr;
}

// Reads the dynamic symbol table from the file on disk, so none of the library's code runs. The
// result is empty for a file that cannot be read, is not 64-bit ELF or whose section table runs
// past its end; a section that does so is skipped alone.
std::set<std::string> exportedNames (const std::string& path)
{
    juce::MemoryBlock file;
    std::set<std::string> names;
    if (! juce::File (path).loadFileAsData (file) || file.getSize() < sizeof (Elf64_Ehdr))
        return names;
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = file.getSize();
    // Subtracts instead of adding, so that huge values from the file cannot wrap round. With a
    // size of 100, offset 90 and length 20 fail because 20 is more than the 10 bytes left.
    const auto fits = [size] (uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    Elf64_Ehdr header;
    std::memcpy (&header, bytes, sizeof (header));
    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || ! fits (header.e_shoff, uint64_t (header.e_shnum) * sizeof (Elf64_Shdr)))
        return names;
    // Copies the header out, since an offset taken from the file need not be aligned for the
    // struct. The index must be below e_shnum, the extent checked above.
    const auto sectionAt = [&] (size_t i)
    {
        Elf64_Shdr s;
        std::memcpy (&s, bytes + header.e_shoff + i * sizeof (Elf64_Shdr), sizeof (s));
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = sectionAt (i);
        // For a dynamic symbol table sh_link is the index of the section holding its names, so it
        // is checked before it is used as one.
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header.e_shnum || ! fits (symbols.sh_offset, symbols.sh_size))
            continue;
        const auto strings = sectionAt (symbols.sh_link);
        if (! fits (strings.sh_offset, strings.sh_size))
            continue;
        // Stops before an entry cut short. Entries are 24 bytes, so a section of 60 is read at 0
        // and 24, but not at 48.
        for (uint64_t at = 0; at + sizeof (Elf64_Sym) <= symbols.sh_size; at += sizeof (Elf64_Sym))
        {
            Elf64_Sym sym;
            std::memcpy (&sym, bytes + symbols.sh_offset + at, sizeof (sym));
            const auto binding = ELF64_ST_BIND (sym.st_info);
            // An undefined section index marks a symbol the library imports, and local symbols
            // cannot be seen from outside; neither is an export.
            if (sym.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE)
                && sym.st_name < strings.sh_size)
                names.insert (std::string (bytes + strings.sh_offset + sym.st_name));
        }
    }
    return names;
}

//==============================================================================
std::string vst3LibraryIn (const std::string& bundle)
{
    // The library inside a bundle carries the bundle's name. For "/tmp/Foo.vst3" the slash is at 4
    // and the suffix at 8, so 3 characters from 5 give "Foo", and the path ends in
    // "Contents/x86_64-linux/Foo.so". A bare "Foo.vst3" works too, as npos + 1 wraps to 0. The
    // path must not end in a slash.
    const auto slash = bundle.find_last_of ('/');
    const auto name = bundle.substr (slash + 1, bundle.rfind (".vst3") - slash - 1);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

// Looks up the three functions a Linux VST3 module exports and enters the module.
Vst3Module::Vst3Module (const std::string& bundle, Unloading unloading) : library (vst3LibraryIn (bundle).c_str(), unloading)
{
    const auto entry = library.find<ModuleEntryFunction> ("ModuleEntry");
    exit = library.find<ModuleExitFunction> ("ModuleExit");
    getFactory = library.find<GetFactoryFunction> ("GetPluginFactory");
    // ModuleEntry is called last, and only with the other two found, so a module is never entered
    // that could not be left again. `entered` therefore also says that a ModuleExit is owed.
    entered = entry != nullptr && exit != nullptr && getFactory != nullptr && entry (nullptr);
}

// The factory lives in the module, so its reference is given back before ModuleExit; a module
// whose entry failed gets no exit call.
HeldVst3Factory::~HeldVst3Factory()
{
    if (factory != nullptr)
        factory->release();
    if (module.entered)
        module.exit();
}

const Steinberg::TUID audioProcessorIid = INLINE_UID (0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
const Steinberg::TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
const Steinberg::TUID editControllerIid = INLINE_UID (0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
const Steinberg::TUID connectionPointIid = INLINE_UID (0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

// Runs the first audio-effect class from creation to release. Each step is nested in the one it
// depends on, so a failure skips only the deeper steps and what was begun is still undone. The
// reference that getFactory returned is released here.
Vst3Life liveVst3Instance (GetFactoryFunction getFactory, int blocks)
{
    using namespace Steinberg;
    Vst3Life c;
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;
    c.gotFactory = factory != nullptr;
    if (factory == nullptr)
        return c;

    for (int32 i = 0; i < factory->countClasses() && ! c.created; ++i)
    {
        PClassInfo info {};
        // A factory also lists other classes, such as edit controllers; the category picks out the
        // audio effects.
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        // If the first audio effect cannot be made the search ends, and no later class is tried in
        // its place.
        if (factory->createInstance (info.cid, componentIid, &object) != kResultOk || object == nullptr)
            break;
        c.created = true;
        auto* component = static_cast<Vst::IComponent*> (object);
        c.initialised = component->initialize (nullptr) == kResultOk;
        if (c.initialised)
        {
            void* processorObject = nullptr;
            if (component->queryInterface (audioProcessorIid, &processorObject) == kResultOk && processorObject != nullptr)
            {
                auto* processor = static_cast<Vst::IAudioProcessor*> (processorObject);
                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
                // The setup has to come before setActive (true), because VST3 lets it change only
                // while the component is inactive.
                processor->setupProcessing (setup);
                c.activated = component->setActive (true) == kResultOk;
                if (c.activated)
                {
                    c.processed = processSilence (*processor, blocks, false);
                    component->setActive (false);
                }
                processor->release();
            }
            // Owed only after a successful initialize, whereas the release below is due for any
            // object that was created.
            component->terminate();
        }
        component->release();
    }
    factory->release();
    return c;
}

// Returns the first audio-effect class as an initialised component holding one reference, to be
// ended with destroyVst3Component. Null means there was no such class, or it could not be created
// or initialised; in the last case the object is released here.
Steinberg::Vst::IComponent* createVst3Component (Steinberg::IPluginFactory* factory, Steinberg::FUnknown* context)
{
    using namespace Steinberg;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (factory->createInstance (info.cid, componentIid, &object) != kResultOk || object == nullptr)
            return nullptr;
        auto* component = static_cast<Vst::IComponent*> (object);
        if (component->initialize (context) != kResultOk)
        {
            component->release();
            return nullptr;
        }
        return component;
    }
    return nullptr;
}

// For a component whose initialize succeeded; the pointer is not to be used afterwards.
void destroyVst3Component (Steinberg::Vst::IComponent* component)
{
    component->terminate();
    component->release();
}

//==============================================================================
bool openVst2Editor (Vst2::AEffect* effect, unsigned long window)
{
    // The size is asked for first, as hosts do before they open an editor; the answer itself is
    // not used.
    void* rect = nullptr;
    effect->dispatcher (effect, opEditGetRect, 0, 0, &rect, 0.0f);
    // The pointer argument carries the X window's number itself, not the address of anything.
    return effect->dispatcher (effect, opEditOpen, 0, 0, reinterpret_cast<void*> (window), 0.0f) != 0;
}

// A VST2 editor gets its time from the host, so a test has to call this repeatedly while the
// editor is open.
void serveVst2Editor (Vst2::AEffect* effect) { effect->dispatcher (effect, opEditIdle, 0, 0, nullptr, 0.0f); }

void closeVst2Editor (Vst2::AEffect* effect) { effect->dispatcher (effect, opEditClose, 0, 0, nullptr, 0.0f); }

// The frame has two interface bases, each with its own function table, so each id must be answered
// with the pointer to its own base. No reference is counted here, so the frame has to outlive the
// views that use it.
Steinberg::tresult PLUGIN_API Vst3EditorFrame::queryInterface (const Steinberg::TUID iid, void** object)
{
    if (sameIid (iid, plugFrameIid) || sameIid (iid, funknownIid))
        *object = static_cast<Steinberg::IPlugFrame*> (this);
    else if (sameIid (iid, runLoopIid))
        *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
    else
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    return Steinberg::kResultOk;
}

// The plug-in asks for a size and the host confirms it through onSize before returning, which
// enters the view again from inside its own request. The request is recorded first, so it counts
// even when onSize fails.
Steinberg::tresult PLUGIN_API Vst3EditorFrame::resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* size)
{
    if (view == nullptr || size == nullptr)
        return Steinberg::kInvalidArgument;
    ++resizes;
    // Counted separately when the request arrives while the test has flagged a host call as in
    // progress.
    resizesInsideHostCalls += insideHostCall ? 1 : 0;
    lastResize = *size;
    return view->onSize (size);
}

Steinberg::tresult PLUGIN_API Vst3EditorFrame::registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                                     Steinberg::Linux::FileDescriptor fd)
{
    handlers.push_back ({ handler, fd });
    return Steinberg::kResultOk;
}

// Takes off each descriptor the handler registered, and succeeds even when there was none.
Steinberg::tresult PLUGIN_API Vst3EditorFrame::unregisterEventHandler (Steinberg::Linux::IEventHandler* handler)
{
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return Steinberg::kResultOk;
}

// Does one turn of the loop and returns how many handlers were called. It works on a copy, since a
// callback may register or unregister handlers and so change the list while it is being walked.
int Vst3EditorFrame::serve (int waitMs)
{
    const auto ready = handlers;
    std::vector<pollfd> fds;
    for (const auto& h : ready)
        fds.push_back ({ h.fd, POLLIN, 0 });
    // With nothing registered it returns at once instead of waiting for waitMs; a timeout and a
    // poll error also count as nothing served.
    if (fds.empty() || ::poll (fds.data(), (nfds_t) fds.size(), waitMs) <= 0)
        return 0;
    int served = 0;
    for (size_t i = 0; i < ready.size(); ++i)
    {
        // A callback may have taken another handler off the loop.
        const bool stillRegistered = std::any_of (handlers.begin(), handlers.end(),
                                                  [&] (const Handler& h) { return h.handler == ready[i].handler && h.fd == ready[i].fd; });
        // Any returned event counts, not only POLLIN: poll also reports hang-ups and errors, which
        // the handler has to hear of.
        if (fds[i].revents != 0 && stillRegistered)
        {
            ready[i].handler->onFDIsSet (ready[i].fd);
            ++served;
        }
    }
    return served;
}

//==============================================================================
Vst3Pair::Vst3Pair (Steinberg::IPluginFactory* factory, Steinberg::FUnknown* componentContext)
{
    using namespace Steinberg;
    // Construction stops at the first failure with `error` set. What was made until then stays in
    // the members, and release() undoes it.
    component = factory != nullptr ? createVst3Component (factory, componentContext) : nullptr;
    TUID controllerClass {};
    void* object = nullptr;
    // The component names its controller's class. A null factory leaves `component` null, so the
    // first test ends the chain before the factory is used.
    if (component == nullptr || component->getControllerClassId (controllerClass) != kResultOk
        || factory->createInstance (controllerClass, editControllerIid, &object) != kResultOk || object == nullptr)
    {
        error = "no component or controller";
        return;
    }
    controller = static_cast<Vst::IEditController*> (object);
    if (controller->initialize (nullptr) != kResultOk)
    {
        error = "the controller did not initialise";
        return;
    }
    // Remembers that a terminate is owed; a controller that failed to initialise is only released.
    controllerInitialised = true;
    // Each successful query adds a reference, which disconnect() gives back whether or not the two
    // sides were connected.
    component->queryInterface (connectionPointIid, reinterpret_cast<void**> (&componentConnection));
    controller->queryInterface (connectionPointIid, reinterpret_cast<void**> (&controllerConnection));
    if (componentConnection == nullptr || controllerConnection == nullptr
        || componentConnection->connect (controllerConnection) != kResultOk
        || controllerConnection->connect (componentConnection) != kResultOk)
    {
        error = "component and controller did not connect";
        return;
    }
    connected = true;
}

// Has nothing left to do after an explicit release(), which leaves the pointers null.
Vst3Pair::~Vst3Pair() { release (Release::controllerFirst); }

// Undoes the connection in both directions and drops both references. The flag and the pointers
// are cleared, so the release functions can each call it without knowing whether another already
// did.
void Vst3Pair::disconnect()
{
    if (connected)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    connected = false;
    for (auto* connection : { componentConnection, controllerConnection })
        if (connection != nullptr)
            connection->release();
    componentConnection = controllerConnection = nullptr;
}

// Ends the component alone and leaves the controller alive, as a host may do. The link is cut
// first, so the controller is not left connected to an object that is gone.
void Vst3Pair::releaseComponent()
{
    disconnect();
    if (component != nullptr)
        destroyVst3Component (std::exchange (component, nullptr));
}

// Lets go of both halves in the order asked for. With controllerFirst the last line finds the
// controller already null; with the other order it is the one that does the work.
void Vst3Pair::release (Release order)
{
    disconnect();
    const auto releaseController = [this]
    {
        if (controller == nullptr)
            return;
        if (controllerInitialised)
            controller->terminate();
        // The member is nulled before the release, so the second call of this lambda, or of
        // release(), cannot release it twice.
        std::exchange (controller, nullptr)->release();
    };
    if (order == Release::controllerFirst)
        releaseController();
    releaseComponent();
    releaseController();
}

// Returns a view attached to the window, owned by the caller and ended with detachVst3Editor, or
// null with the view already released.
Steinberg::IPlugView* attachVst3Editor (Steinberg::Vst::IEditController& controller, Vst3EditorFrame& frame, unsigned long window)
{
    auto* view = controller.createView ("editor");
    if (view == nullptr)
        return nullptr;
    // The frame comes before attached(), because on Linux a view finds the host's run loop through
    // it while attaching.
    view->setFrame (&frame);
    if (view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID) == Steinberg::kResultTrue)
        return view;
    view->setFrame (nullptr);
    view->release();
    return nullptr;
}

// removed() comes while the frame is still set, so that the view can take its handlers off the run
// loop through it.
void detachVst3Editor (Steinberg::IPlugView* view)
{
    view->removed();
    view->setFrame (nullptr);
    view->release();
}

// Refuses when the pair is not ready or a view is already open, so an open view is never
// overwritten.
bool Vst3EditedInstance::openView (unsigned long window)
{
    if (! pair.isReady() || view != nullptr)
        return false;
    view = attachVst3Editor (*pair.controller, frame, window);
    return view != nullptr;
}

void Vst3EditedInstance::closeView()
{
    if (view == nullptr)
        return;
    detachVst3Editor (view);
    view = nullptr;
}

//==============================================================================
Vst3Instance::Vst3Instance (const std::string& bundle) : held (bundle), pair (std::in_place, held.factory)
{
    // A module that was not entered also leaves the pair unready, so it is tested first to report
    // the cause and not its consequence.
    if (! held.module.entered)
        error = "no module entry: " + held.module.library.getError();
    else if (! pair->isReady())
        error = pair->error;
    else
    {
        // Borrowed from the pair, which owns the references. The MIDI mapping queried below holds
        // one of its own, and stays null when the controller does not offer it.
        component = pair->component;
        controller = pair->controller;
        controller->queryInterface (Steinberg::Vst::IMidiMapping_iid, reinterpret_cast<void**> (&midiMapping));
    }
}

// The mapping belongs to the controller, so its reference goes before the pair does. Repeated
// calls do nothing; the module itself stays entered until `held` is destroyed.
void Vst3Instance::close()
{
    if (midiMapping != nullptr)
        midiMapping->release();
    midiMapping = nullptr;
    component = nullptr;
    controller = nullptr;
    pair.reset();
}

Vst3Instance::~Vst3Instance() { close(); }

//==============================================================================
BusyLoad::BusyLoad()
{
    // hardware_concurrency may return 0 when the number is not known; one thread is started even
    // then.
    const unsigned n = std::max (1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        threads.emplace_back (
            [this]
            {
                // Volatile, so that the loop does real work on each pass and cannot be optimised
                // away.
                volatile unsigned long spin = 0;
                while (! stopping.load (std::memory_order_relaxed))
                    spin = spin + 1;
            });
}

BusyLoad::~BusyLoad()
{
    // Must be set before the joins, as the threads end only when they see it.
    stopping.store (true);
    for (auto& t : threads)
        t.join();
}

//==============================================================================
HostCallWatch::Inside::Inside (const char* call) noexcept : previous (current()) { current() = call; }

// Puts back the enclosing call instead of null, so guards nest: when a "getSize" made inside
// "attached" ends, the thread counts as inside "attached" again.
HostCallWatch::Inside::~Inside() { current() = previous; }

// Records a notification only when this thread is inside a marked host call, as in "performEdit
// inside setState". One that comes from a plug-in's own thread leaves no entry.
void HostCallWatch::note (const char* notification)
{
    if (const char* call = current())
    {
        const std::lock_guard<std::mutex> lock (mutex);
        inside.push_back (std::string (notification) + " inside " + call);
    }
}

std::vector<std::string> HostCallWatch::notificationsInsideCalls() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return inside;
}

// One slot per thread, shared by all watches. It is returned by reference so that Inside can write
// it, and it keeps only the pointer, so the call's name has to outlive the guard; string literals
// do.
const char*& HostCallWatch::current() noexcept
{
    static thread_local const char* call = nullptr;
    return call;
}

//==============================================================================
void NotificationAnswers::answerWith (Answer answer)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A thread still running the former answer holds its own reference to it, so replacing it here
    // does not destroy it under that thread.
    current = std::make_shared<Answer> (std::move (answer));
}

// First keeps new answers from starting, then waits for those under way. The lock is not held
// during the wait, since an answer may cause another notification, which needs it. Not to be
// called from inside an answer, whose own run keeps the number above 0.
void NotificationAnswers::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        current.reset();
    }
    testsupport::waitUntil ([this] { return running.load() == 0; });
}

// Counts the notification, then runs the current answer, if there is one, on the thread that
// notified. The answer runs without the lock, so it may call the plug-in and be notified again in
// turn.
void NotificationAnswers::heard (const char* notification)
{
    std::shared_ptr<Answer> answer;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++counts[notification];
        answer = current;
        if (answer == nullptr)
            return;
        // Raised under the same lock in which stop() clears the answer: either this call finds
        // none, or stop() sees it running and waits.
        ++running;
        threads.insert (std::this_thread::get_id());
    }
    (*answer) (notification);
    // Goes up before `running` goes down, so once stop() has seen 0 each finished answer is
    // counted.
    ++answered;
    --running;
}

int NotificationAnswers::count (const std::string& notification) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = counts.find (notification);
    return found != counts.end() ? found->second : 0;
}

// Knows only the threads on which an answer ran; a notification that found no answer leaves its
// thread out.
bool NotificationAnswers::answeredOn (std::thread::id thread) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return threads.count (thread) > 0;
}

// True when some answer ran on another thread than the given one: {A, B} asked for A gives true,
// {A} alone gives false, and so does an empty set.
bool NotificationAnswers::answeredOffThread (std::thread::id thread) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::any_of (threads.begin(), threads.end(), [thread] (auto t) { return t != thread; });
}

//==============================================================================
Vst2Host::Vst2Host (Vst2EntryPoint entry)
{
    // Set before the entry point runs, because a plug-in already calls its host from there and
    // callback() finds this object through it.
    current() = this;
    effect = entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (&callback)) : nullptr;
    if (effect == nullptr)
        return;
    dispatch ("effOpen", opOpen);
    dispatch ("effSetSampleRate", opSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch ("effSetBlockSize", opSetBlockSize, 0, blockSize);
    dispatch ("effMainsChanged", opMainsChanged, 0, 1);
    // The starting values of the host's display; from here on they change only when the plug-in
    // reports automation.
    const std::lock_guard<std::mutex> lock (mutex);
    for (int i = 0; i < effect->numParams; ++i)
        shown[i] = effect->getParameter (effect, i);
}

// Answers stop first, since one may still be calling into the instance. The static pointer is
// cleared last, so that calls made during the close still reach this host.
Vst2Host::~Vst2Host()
{
    answers.stop();
    close();
    current() = nullptr;
}

void Vst2Host::close()
{
    if (effect == nullptr)
        return;
    dispatch ("effMainsChanged", opMainsChanged, 0, 0);
    dispatch ("effClose", opClose);
    effect = nullptr;
    // Set only once effClose has returned: calls to the host during the close are allowed, and
    // callback() reports those that come later as a test failure.
    closed.store (true);
}

// `call` is the name under which the watch records notifications that arrive before the dispatcher
// returns.
Vst2::VstIntPtr Vst2Host::dispatch (const char* call, int32_t op, int32_t index, Vst2::VstIntPtr value, void* ptr, float opt)
{
    const HostCallWatch::Inside inside (call);
    return effect->dispatcher (effect, op, index, value, ptr, opt);
}

// Leaves the shown value alone; unlike Vst3Host, this one displays a change only when the plug-in
// reports it.
void Vst2Host::setParameter (int index, float value)
{
    const HostCallWatch::Inside inside ("setParameter");
    effect->setParameter (effect, index, value);
}

// Runs without a guard of its own, so notifications sent from these blocks are not recorded as
// made inside a host call.
void Vst2Host::render (int blocks)
{
    std::vector<float> left (blockSize), right (blockSize);
    float* outputs[] = { left.data(), right.data() };
    float* inputs[] = { nullptr };
    for (int b = 0; b < blocks; ++b)
        effect->processReplacing (effect, inputs, outputs, blockSize);
}

std::string Vst2Host::programName (int index)
{
    // Zero-filled, so a plug-in that writes nothing yields an empty name.
    char name[programNameBuffer] {};
    dispatch ("effGetProgramNameIndexed", opGetProgramNameIndexed, index, 0, name);
    return name;
}

std::string Vst2Host::currentProgramName()
{
    char name[programNameBuffer] {};
    dispatch ("effGetProgramName", opGetProgramName, 0, 0, name);
    return name;
}

// Copies the bytes out, since the memory stays the plug-in's. No data gives an empty vector.
std::vector<uint8_t> Vst2Host::getChunk()
{
    void* data = nullptr;
    const auto size = dispatch ("effGetChunk", opGetChunk, 0, 0, &data);
    return size > 0 && data != nullptr ? std::vector<uint8_t> (static_cast<uint8_t*> (data), static_cast<uint8_t*> (data) + size)
                                       : std::vector<uint8_t>();
}

// Taken by value because the dispatcher wants a writable pointer; the plug-in works on this copy
// and not on the caller's bytes.
void Vst2Host::setChunk (std::vector<uint8_t> chunk)
{
    dispatch ("effSetChunk", opSetChunk, 0, (Vst2::VstIntPtr) chunk.size(), chunk.data());
}

// The value the host displays, not the one the plug-in holds; the two differ when a change went
// unreported.
float Vst2Host::shownValue (int index)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return shown[index];
}

// Shared by all threads, not one per thread, because a plug-in may call its host from any of them.
// It holds a single pointer, so one Vst2Host can be in use at a time.
Vst2Host*& Vst2Host::current() noexcept
{
    static Vst2Host* host = nullptr;
    return host;
}

// The single function through which the plug-in reaches this host. Notifications update the host's
// own figures first and then go to the watch and the answers; other opcodes go on to hostCallback.
Vst2::VstIntPtr Vst2Host::callback (Vst2::AEffect* e, int32_t opcode, int32_t index, Vst2::VstIntPtr value, void* ptr, float opt)
{
    auto* host = current();
    if (host == nullptr)
        return hostCallback (e, opcode, index, value, ptr, opt);
    // Once effClose has returned the instance is gone: a host would read freed memory here.
    if (host->closed.load())
    {
        ADD_FAILURE() << "the plug-in called its host (opcode " << opcode << ") after its close";
        return 0;
    }
    const auto notified = [host] (const char* notification, Vst2::VstIntPtr result)
    {
        host->watch.note (notification);
        host->answers.heard (notification);
        return result;
    };
    switch (opcode)
    {
        case hostAutomate:
        {
            {
                // The inner block drops the lock before the answer runs, as the answer may read
                // shownValue(), which takes the same lock.
                const std::lock_guard<std::mutex> lock (host->mutex);
                host->shown[index] = opt;
            }
            return notified ("audioMasterAutomate", 0);
        }
        case hostUpdateDisplay: ++host->updates; return notified ("audioMasterUpdateDisplay", 1);
        case hostIOChanged:
        {
            // Told that they changed, a host reads the latency again.
            host->latency.store (e->initialDelay);
            ++host->ioChangeCount;
            return notified ("audioMasterIOChanged", 0);
        }
        // Goes past `notified`, whose watch and answers take locks and build strings, work that
        // does not belong inside an audio block.
        case hostProcessEvents:
        {
            // Taken as a host takes them, from inside the block: nothing here allocates.
            const auto* events = static_cast<const RawEvents*> (ptr);
            if (events == nullptr || events->numEvents <= 0)
                return 0;
            host->handedEvents += events->numEvents;
            const auto* list = static_cast<void* const*> (events->events);
            // Only the last event of a batch is kept, while handedEvents counts them all. Both
            // kinds begin with the same header, so type and deltaFrames can be read before the
            // kind is known.
            const auto* last = static_cast<const RawMidiEvent*> (list[events->numEvents - 1]);
            auto& handed = host->lastHanded;
            handed = {};
            handed.type = last->type;
            handed.deltaFrames = last->deltaFrames;
            if (last->type == sysexEventType)
            {
                const auto* sysex = static_cast<const RawSysexEvent*> (list[events->numEvents - 1]);
                // `size` keeps the full length although the copy stops at the buffer's end, so it
                // can be larger than the number of bytes held.
                handed.size = (int) sysex->dumpBytes;
                std::memcpy (handed.bytes, sysex->dump, (size_t) std::min<intptr_t> (sysex->dumpBytes, sizeof (handed.bytes)));
            }
            else
            {
                // The whole four-byte field is taken, even for shorter MIDI messages.
                handed.size = 4;
                std::memcpy (handed.bytes, last->midiData, 4);
            }
            return 0;
        }
        case hostBeginEdit: return notified ("audioMasterBeginEdit", 0);
        case hostEndEdit: return notified ("audioMasterEndEdit", 0);
        default: return hostCallback (e, opcode, index, value, ptr, opt);
    }
}

//==============================================================================
Steinberg::tresult PLUGIN_API MemoryStream::queryInterface (const Steinberg::TUID iid, void** obj)
{
    if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream_iid)
        || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
    {
        *obj = this;
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

// Hands out what is left, at most numBytes: with 10 bytes and the position at 8, a request for 4
// gives 2. At or past the end it gives 0 and still returns kResultOk, so a reader has to look at
// numBytesRead.
Steinberg::tresult PLUGIN_API MemoryStream::read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead)
{
    const auto n =
        (size_t) std::max<Steinberg::int64> (0, std::min<Steinberg::int64> (numBytes, (Steinberg::int64) data.size() - position));
    if (n > 0)
        std::memcpy (buffer, data.data() + position, n);
    position += (Steinberg::int64) n;
    if (numBytesRead != nullptr)
        *numBytesRead = (Steinberg::int32) n;
    return Steinberg::kResultOk;
}

// Overwrites from the position and grows only by what is missing: with 10 bytes and the position
// at 8, writing 4 makes 12. After a seek past the end, the gap is filled with zeros.
Steinberg::tresult PLUGIN_API MemoryStream::write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten)
{
    // A negative count would turn into a huge size in the casts below.
    if (numBytes < 0)
        return Steinberg::kInvalidArgument;
    if ((size_t) position + (size_t) numBytes > data.size())
        data.resize ((size_t) position + (size_t) numBytes);
    std::memcpy (data.data() + position, buffer, (size_t) numBytes);
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return Steinberg::kResultOk;
}

// Moving past the end is allowed; moving before the start is refused and leaves the position as it
// was. With 10 bytes, -4 from the end gives 6.
Steinberg::tresult PLUGIN_API MemoryStream::seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result)
{
    const Steinberg::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) data.size();
    if (base + pos < 0)
        return Steinberg::kInvalidArgument;
    position = base + pos;
    if (result != nullptr)
        *result = position;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API MemoryStream::tell (Steinberg::int64* pos)
{
    if (pos != nullptr)
        *pos = position;
    return Steinberg::kResultOk;
}

// Separates the program-change parameter from the rest. The ids keep the controller's order, but
// the program parameter and those whose info cannot be read are left out, so a position in the
// list need not equal the controller's index.
Vst3Parameters listParameters (Steinberg::Vst::IEditController& controller)
{
    using namespace Steinberg;
    Vst3Parameters listed;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) != kResultOk)
            continue;
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            listed.programId = info.id, listed.programSteps = info.stepCount;
        else
            listed.ids.push_back (info.id);
    }
    return listed;
}

// Counts the UTF-16 units up to the terminator and converts them; null gives an empty string.
std::string toUtf8 (const Steinberg::Vst::TChar* s)
{
    size_t count = 0;
    while (s != nullptr && s[count] != 0)
        ++count;
    return platform::utf16ToUtf8 (reinterpret_cast<const char16_t*> (s), count);
}

//==============================================================================
Vst3Host::Vst3Host (const std::string& bundle)
    : instance (bundle), component (instance.isReady() ? instance.component : nullptr),
      controller (instance.isReady() ? instance.controller : nullptr)
{
    using namespace Steinberg;
    if (controller == nullptr)
        return;
    // Installed before any state is exchanged, so that what the controller reports meanwhile
    // already reaches this host.
    handlerAnswer = controller->setComponentHandler (this);
    controller->queryInterface (Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units));

    auto listed = listParameters (*controller);
    parameterIds = std::move (listed.ids);
    programId = listed.programId;
    programSteps = listed.programSteps;

    // The host puts the controller in step with the component, then plays.
    setState (getState());
    component->queryInterface (audioProcessorIid, reinterpret_cast<void**> (&processor));
    if (processor != nullptr)
    {
        // Given while the component is still inactive, and with the 512-sample blocks that
        // processSilence uses.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        processor->setupProcessing (setup);
        active = component->setActive (true) == kResultOk;
    }
    // Read once more after activation, since handing over the state reads the values only when
    // readsValuesAfterHandingState is set.
    readEveryValue();
}

// No answer may be using the controller or the component when they are released.
Vst3Host::~Vst3Host()
{
    answers.stop();
    close();
}

// Works from the outside in: the editor, which needs the controller, then processing, then this
// host's own references, then the instance. Pointers are nulled on the way, so the destructor can
// follow an explicit close.
void Vst3Host::close()
{
    closeEditor();
    if (component != nullptr && active)
        component->setActive (false);
    active = false;
    if (processor != nullptr)
        processor->release();
    processor = nullptr;
    if (units != nullptr)
        units->release();
    units = nullptr;
    // The controller is told to forget the handler, which is this object, before it is let go.
    if (controller != nullptr)
        controller->setComponentHandler (nullptr);
    instance.close();
    component = nullptr;
    controller = nullptr;
}

// A host shows the value it sets at once. The lock ends before the call, because a controller may
// answer with performEdit on this same thread, which takes it again.
void Vst3Host::setParamNormalized (Steinberg::Vst::ParamID id, double value)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        shown[id] = value;
    }
    const HostCallWatch::Inside inside ("setParamNormalized");
    controller->setParamNormalized (id, value);
}

// Returns false without processing when there is no processor or the component did not activate.
bool Vst3Host::render (int blocks, bool offline, Steinberg::Vst::IParameterChanges* changes)
{
    const HostCallWatch::Inside inside ("process");
    return processor != nullptr && active && processSilence (*processor, blocks, offline, changes);
}

std::vector<uint8_t> Vst3Host::getState()
{
    MemoryStream stream;
    const HostCallWatch::Inside inside ("getState");
    component->getState (&stream);
    return stream.data;
}

// The component is restored first and the controller then gets the same bytes, the order VST3 lays
// down. The two halves can also be called singly.
void Vst3Host::setState (const std::vector<uint8_t>& state)
{
    restoreComponent (state);
    handStateToController (state);
}

void Vst3Host::handStateToController (const std::vector<uint8_t>& state)
{
    {
        // The inner block ends the guard before the values are read, so that reading is not taken
        // for part of setComponentState.
        MemoryStream stream (state);
        const HostCallWatch::Inside inside ("setComponentState");
        controller->setComponentState (&stream);
    }
    // When this is off, the shown values move only through the controller's own notifications.
    if (readsValuesAfterHandingState)
        readEveryValue();
}

void Vst3Host::restoreComponent (const std::vector<uint8_t>& state)
{
    MemoryStream stream (state);
    const HostCallWatch::Inside inside ("setState");
    component->setState (&stream);
}

// Looks only in the first program list, and gives an empty name when there are no units or the
// index is refused.
std::string Vst3Host::programName (int index)
{
    Steinberg::Vst::ProgramListInfo list {};
    Steinberg::Vst::String128 name {};
    if (units == nullptr || units->getProgramListInfo (0, list) != Steinberg::kResultOk
        || units->getProgramName (list.id, index, name) != Steinberg::kResultOk)
        return {};
    return toUtf8 (name);
}

int Vst3Host::programCount()
{
    Steinberg::Vst::ProgramListInfo list {};
    return units != nullptr && units->getProgramListInfo (0, list) == Steinberg::kResultOk ? list.programCount : 0;
}

// `position` counts along parameterIds and is not a parameter id; it has to be below the length of
// that list.
double Vst3Host::shownValue (size_t position)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return shown[parameterIds[position]];
}

// Keeps a view that already exists. Creating and attaching are separate steps, so a test can act
// between them.
bool Vst3Host::createView()
{
    if (view == nullptr)
        view = controller->createView ("editor");
    return view != nullptr;
}

// The frame is set first because the view looks for the run loop through it. A view that fails to
// attach is kept, and closeEditor() releases it.
bool Vst3Host::attachView (unsigned long window)
{
    auto* v = view.load();
    if (v == nullptr)
        return false;
    const HostCallWatch::Inside inside ("attached");
    v->setFrame (this);
    attachedView = v->attached (reinterpret_cast<void*> (window), "X11EmbedWindowID") == Steinberg::kResultOk;
    return attachedView;
}

void Vst3Host::closeEditor()
{
    // The pointer is taken out in one atomic step, so the view is released once even if the editor
    // is closed again meanwhile.
    auto* v = view.exchange (nullptr);
    if (v == nullptr)
        return;
    // removed() is owed only to a view that did attach, and comes while the frame is still there
    // for unregistering handlers.
    if (attachedView)
        v->removed();
    attachedView = false;
    v->setFrame (nullptr);
    v->release();
}

bool Vst3Host::editorSize (Steinberg::ViewRect& size)
{
    auto* v = view.load();
    const HostCallWatch::Inside inside ("getSize");
    return v != nullptr && v->getSize (&size) == Steinberg::kResultTrue;
}

// Handlers and timers still on the loop; above 0 after the editor has closed, the plug-in left
// some behind.
size_t Vst3Host::runLoopRegistrations()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return eventHandlers.size() + timers.size();
}

double Vst3Host::readValue (Steinberg::Vst::ParamID id)
{
    const HostCallWatch::Inside inside ("getParamNormalized");
    return controller->getParamNormalized (id);
}

std::string Vst3Host::valueText (Steinberg::Vst::ParamID id, double value)
{
    const HostCallWatch::Inside inside ("getParamStringByValue");
    Steinberg::Vst::String128 text {};
    return controller->getParamStringByValue (id, value, text) == Steinberg::kResultOk ? toUtf8 (text) : std::string();
}

double Vst3Host::plainValue (Steinberg::Vst::ParamID id, double value)
{
    const HostCallWatch::Inside inside ("normalizedParamToPlain");
    return controller->normalizedParamToPlain (id, value);
}

// One turn of the host's loop: wait for descriptors, then fire the timers that are due. Both lists
// are copied under the lock and called without it, since a handler may register or unregister.
// With no descriptors the poll still waits out timeoutMs, and a timer can be late by that much.
void Vst3Host::runLoop (int timeoutMs)
{
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        handlers = eventHandlers;
    }
    std::vector<pollfd> fds;
    for (const auto& h : handlers)
        fds.push_back ({ h.second, POLLIN, 0 });
    ::poll (fds.data(), (nfds_t) fds.size(), timeoutMs);
    for (size_t i = 0; i < fds.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (handlers[i]))
            handlers[i].first->onFDIsSet (fds[i].fd);

    const auto now = std::chrono::steady_clock::now();
    std::vector<Steinberg::Linux::ITimerHandler*> due;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The next time counts from now, so missed ticks are not made up: with an interval of 10
        // ms, a timer due at 100 and served at 135 fires once and is next due at 145.
        for (auto& t : timers)
            if (now >= t.next)
                due.push_back (t.handler), t.next = now + t.interval;
    }
    // A handler called before may have closed the instance whose timer is next.
    for (auto* t : due)
        if (isTimerRegistered (t))
            t->onTimer();
}

// This host has several interface bases, so each id gets the pointer to its own one. FUnknown is
// answered through IComponentHandler each time, which gives the object one identity.
Steinberg::tresult PLUGIN_API Vst3Host::queryInterface (const Steinberg::TUID iid, void** obj)
{
    using namespace Steinberg;
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
        *obj = static_cast<Vst::IComponentHandler*> (this);
    else if (FUnknownPrivate::iidEqual (iid, IPlugFrame_iid))
        *obj = static_cast<IPlugFrame*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid))
        *obj = static_cast<Linux::IRunLoop*> (this);
    else
        *obj = nullptr;
    return *obj != nullptr ? kResultOk : kNoInterface;
}

Steinberg::tresult PLUGIN_API Vst3Host::beginEdit (Steinberg::Vst::ParamID)
{
    watch.note ("beginEdit");
    answers.heard ("beginEdit");
    return Steinberg::kResultOk;
}

// The shown value is stored, and the lock dropped, before the answer runs, so an answer that reads
// shownValue() sees the new value and does not block.
Steinberg::tresult PLUGIN_API Vst3Host::performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
{
    watch.note ("performEdit");
    ++editCount;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        shown[id] = value;
    }
    answers.heard ("performEdit");
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Host::endEdit (Steinberg::Vst::ParamID)
{
    watch.note ("endEdit");
    answers.heard ("endEdit");
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Host::restartComponent (Steinberg::int32 flags)
{
    watch.note ("restartComponent");
    ++restartCount;
    // Told that values changed, the host reads them again before the answer runs; other flags are
    // only counted.
    if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
        readEveryValue();
    answers.heard ("restartComponent");
    return Steinberg::kResultOk;
}

// Agrees to the size asked for and confirms it through onSize before returning.
Steinberg::tresult PLUGIN_API Vst3Host::resizeView (Steinberg::IPlugView* v, Steinberg::ViewRect* size)
{
    return v != nullptr && size != nullptr ? v->onSize (size) : Steinberg::kInvalidArgument;
}

Steinberg::tresult PLUGIN_API Vst3Host::registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd)
{
    const std::lock_guard<std::mutex> lock (mutex);
    eventHandlers.emplace_back (handler, fd);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Host::unregisterEventHandler (Steinberg::Linux::IEventHandler* handler)
{
    const std::lock_guard<std::mutex> lock (mutex);
    eventHandlers.erase (
        std::remove_if (eventHandlers.begin(), eventHandlers.end(), [handler] (const auto& h) { return h.first == handler; }),
        eventHandlers.end());
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Host::registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto interval = std::chrono::milliseconds (ms);
    // The first call is due one full interval after registering, not at once.
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Host::unregisterTimer (Steinberg::Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> lock (mutex);
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }), timers.end());
    return Steinberg::kResultOk;
}

// Covers the ids in parameterIds, so the program-change parameter is not among the values shown.
void Vst3Host::readEveryValue()
{
    const std::lock_guard<std::mutex> lock (mutex);
    for (const auto id : parameterIds)
        shown[id] = controller->getParamNormalized (id);
}

// Handler and descriptor must both match, because one handler may be registered with several
// descriptors.
bool Vst3Host::isRegistered (const std::pair<Steinberg::Linux::IEventHandler*, int>& handler)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::find (eventHandlers.begin(), eventHandlers.end(), handler) != eventHandlers.end();
}

// Compares pointers without following them, so it can be asked about a handler that has since been
// deleted.
bool Vst3Host::isTimerRegistered (Steinberg::Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
}
} // namespace rawhost
