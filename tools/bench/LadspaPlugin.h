/*
 * Loads a shared library at run time, finds one plug-in in it by label and wraps a single instance
 * so that a benchmark can drive it. The order of calls is load, connect, run, with setControl
 * allowed at any point after load. connect must precede the first run, because it supplies the
 * audio buffers and activates the instance. The plug-in reads its control values through pointers
 * into a vector of the wrapper, so changing one needs no call into the library.
 */
#pragma once

// A minimal LADSPA host for the peer benchmark: the plug-in ABI is a C table of a few function
// pointers, declared here from its public description (no SDK header needed).

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ladspa
{
using Handle = void*;

struct RangeHint
{
    int hints;
    float lower, upper;
};

// The library hands out pointers to its own tables of this layout, so the order and types of the
// fields must match the ABI exactly. activate and deactivate may be null and are tested before
// use.
struct Descriptor
{
    unsigned long uniqueId;
    const char* label;
    int properties;
    const char *name, *maker, *copyright;
    unsigned long portCount;
    const int* portDescriptors;
    const char* const* portNames;
    const RangeHint* portRangeHints;
    void* implementationData;
    Handle (*instantiate) (const Descriptor*, unsigned long sampleRate);
    void (*connectPort) (Handle, unsigned long port, float* data);
    void (*activate) (Handle);
    void (*run) (Handle, unsigned long frames);
    void (*runAdding) (Handle, unsigned long frames);
    void (*setRunAddingGain) (Handle, float gain);
    void (*deactivate) (Handle);
    void (*cleanup) (Handle);
};

// Port descriptor bits.
constexpr int portInput = 0x1, portOutput = 0x2, portControl = 0x4, portAudio = 0x8;

// One instance of the plug-in labelled `label` in the library at `path`, activated, its control
// ports owned here (set by name) and its first audio input and output connected to caller buffers.
class Plugin
{
public:
    static std::unique_ptr<Plugin> load (const char* path, const char* label, unsigned long sampleRate, std::string& error)
    {
        void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return nullptr;
        }
        using Entry = const Descriptor* (*) (unsigned long);
        auto entry = reinterpret_cast<Entry> (dlsym (library, "ladspa_descriptor"));
        const Descriptor* d = nullptr;
        // entry returns null past its last index, so the search ends with d at the match or null.
        // A library without the entry point also leaves d null and gives the same error.
        for (unsigned long i = 0; entry != nullptr && (d = entry (i)) != nullptr; ++i)
            if (std::strcmp (d->label, label) == 0)
                break;
        if (d == nullptr)
        {
            error = std::string ("no plug-in labelled ") + label + " in " + path;
            dlclose (library);
            return nullptr;
        }
        // The object owns the library from here on: the early returns below need no dlclose, since
        // the destructor does it and skips cleanup while handle is null.
        std::unique_ptr<Plugin> p (new Plugin (library, d));
        p->handle = d->instantiate (d, sampleRate);
        if (p->handle == nullptr)
        {
            error = std::string (label) + " did not instantiate";
            return nullptr;
        }
        // A control port is tied to the element of controls at its own port index. The vector has
        // one element per port and is never resized, so those addresses stay valid.
        for (unsigned long i = 0; i < d->portCount; ++i)
        {
            const int kind = d->portDescriptors[i];
            if ((kind & portControl) != 0)
                d->connectPort (p->handle, i, &p->controls[i]);
            else if ((kind & portAudio) != 0 && (kind & portInput) != 0 && p->audioIn < 0)
                p->audioIn = (long) i;
            else if ((kind & portAudio) != 0 && (kind & portOutput) != 0 && p->audioOut < 0)
                p->audioOut = (long) i;
        }
        if (p->audioIn < 0 || p->audioOut < 0)
        {
            error = std::string (label) + " has no audio input and output";
            return nullptr;
        }
        return p;
    }

    ~Plugin()
    {
        if (handle != nullptr)
        {
            if (active && descriptor->deactivate != nullptr)
                descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        // Comes last because deactivate and cleanup are code inside the library.
        dlclose (library);
    }

    // False when the plug-in has no control port of that name.
    bool setControl (const char* name, float value)
    {
        for (unsigned long i = 0; i < descriptor->portCount; ++i)
            if ((descriptor->portDescriptors[i] & portControl) != 0 && std::strcmp (descriptor->portNames[i], name) == 0)
            {
                controls[i] = value;
                return true;
            }
        return false;
    }

    void connect (float* in, float* out)
    {
        // A later call with other buffers moves the ports without activating again.
        descriptor->connectPort (handle, (unsigned long) audioIn, in);
        descriptor->connectPort (handle, (unsigned long) audioOut, out);
        if (! active && descriptor->activate != nullptr)
            descriptor->activate (handle);
        active = true;
    }

    void run (int frames) { descriptor->run (handle, (unsigned long) frames); }

    const Descriptor& getDescriptor() const { return *descriptor; }

private:
    // Controls start at 0, not at a value taken from the range hints.
    Plugin (void* lib, const Descriptor* d) : library (lib), descriptor (d), controls (d->portCount, 0.0f) {}

    void* library;
    const Descriptor* descriptor;
    Handle handle = nullptr;
    std::vector<float> controls;
    long audioIn = -1, audioOut = -1;
    bool active = false;
};
} // namespace ladspa
