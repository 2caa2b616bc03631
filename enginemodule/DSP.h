#pragma once

#include "enginemodule/ParameterType.h"
#include "enginemodule/ProcessingContext.h"

#include <cstdint>

namespace Zel::Y7M
{
// Packs a four-character code with the first character in the most significant byte.
constexpr int32_t fourCharCode (const char (&code)[5]) noexcept
{
    return (int32_t) (((uint32_t) (uint8_t) code[0] << 24) | ((uint32_t) (uint8_t) code[1] << 16) | ((uint32_t) (uint8_t) code[2] << 8)
                      | (uint32_t) (uint8_t) code[3]);
}

// One parameter of a processor, as listed in its static table.
struct ParameterInfo
{
    int32_t index;
    const char* key;    // stable identifier for findParameter
    int32_t kind;       // 0, a section number, or a code such as 'text' / 'butn'
    float defaultValue; // normalised
    const char* displayName;
    const kzParameterType* type; // null for text-valued parameters
    const char* description;
    int32_t style;
    const char* styleText;
};

class kzDSP;

// Observer of one processor; kzDSP hands it over when the processor is destroyed.
class kzDSPListener
{
public:
    enum Event
    {
        processorReleased = 0,
        parameterSet = 1
    };

    virtual void parameterEvent (kzDSP* source, int32_t event, int32_t index, float value, void* extra, int32_t extra2) = 0;
    virtual int32_t queryListener() = 0;
    virtual void listenerReserved() {}
    // Called with 1 when the processor that owns the listener goes away.
    virtual void releaseListener (int32_t reason) = 0;

protected:
    ~kzDSPListener() = default;
};

class kzDSP_Parent
{
public:
    virtual ~kzDSP_Parent() = default;

    virtual bool hasChunk() const { return false; }
    virtual const void* getChunk (int32_t which, int32_t* count)
    {
        (void) which;
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    virtual int32_t getLatency() const { return 0; }
    // Links to other processors; none of ours are linked.
    virtual void connectInput (kzDSP_Parent*, uint32_t, float) {}
    virtual void disconnectInput (kzDSP_Parent*, uint32_t) {}
};

// Flags word shared by every process call.
enum ProcessFlags : uint32_t
{
    inputSilent = 1,  // set by the caller
    outputSilent = 2, // set by the processor when its tail has run out, cleared when it sounds again
    clearOutputs = 4  // the base process clears the outputs and this flag
};

// A processor with a table of normalised parameters.
class kzDSP : public kzDSP_Parent
{
public:
    kzDSP (uint64_t id, ProcessingContext* context) noexcept : id (id), context (context) {}
    ~kzDSP() override;

    // Tells the listener, then destroys the processor (which must have been created with new).
    virtual void release();
    // Stores a non-null context; subclasses derive their rate-dependent state here.
    virtual bool setContext (ProcessingContext* newContext);
    virtual void reset() {}
    virtual void process (float** inputs, float** outputs, int32_t numSamples, uint32_t* flags, int32_t offset);
    virtual void suspend() {}
    virtual bool canDo (const char* feature) { return supportsFeature (feature); }
    virtual bool supportsFeature (const char*) { return false; }
    virtual bool isRealtimeCapable() const { return true; }
    virtual int32_t getVersion() const { return 0; }
    virtual int32_t getCategory() const { return 0; }
    // The listener's answer, or 0 without a listener.
    virtual int32_t queryListener();
    virtual int32_t getParameterCount (bool all) const { return all ? parameterCount : reportedCount; }
    // Index of the parameter whose key matches exactly (case matters), searching from start and
    // wrapping around; -1 when there is none.
    virtual int32_t findParameter (const char* key, int32_t start) const;
    virtual void setParameter (int32_t index, float value);
    virtual int32_t getParameterKind (int32_t index) const;
    virtual float getParameter (int32_t index) const;
    virtual float getMeter (int32_t which, int32_t* count)
    {
        (void) which;
        if (count != nullptr)
            *count = 0;
        return 0.0f;
    }
    virtual int32_t getCurrentProgram() const { return -1; }
    // Every value back to its record's default.
    virtual void resetParameters();
    virtual bool acceptsParameterChanges() const { return true; }
    virtual bool isBypassed() const { return false; }
    virtual const ParameterInfo* getParameterInfo (int32_t index) const;
    virtual bool hasSideChain() const { return false; }

    // Installs the static table; the values start at its defaults. Called from constructors.
    void setParameterInfo (const ParameterInfo* table, int32_t reportedCount, int32_t parameterCount);

    // Installs the optional listener; the processor hands it back through releaseListener.
    void setListener (kzDSPListener* newListener) noexcept { listener = newListener; }

    uint64_t getId() const noexcept { return id; }
    ProcessingContext* getContext() const noexcept { return context; }

    kzDSP (const kzDSP&) = delete;
    kzDSP& operator= (const kzDSP&) = delete;

protected:
    bool isValidIndex (int32_t index) const noexcept { return index >= 0 && index < parameterCount; }

    uint64_t id;
    ProcessingContext* context;
    float* values = nullptr;
    const ParameterInfo* parameterInfo = nullptr;
    int32_t reportedCount = 0;
    int32_t parameterCount = 0;
    kzDSPListener* listener = nullptr;

private:
    int32_t valueCapacity = 0;
};

class Y7Surround
{
public:
    virtual ~Y7Surround() = default;
};

// An effect: a processor with a tail and a per-sample smoothing step derived from its context.
class Y7Effect : public kzDSP, public Y7Surround
{
public:
    Y7Effect (uint64_t id, ProcessingContext* context) noexcept;
    ~Y7Effect() override = default;

    bool setContext (ProcessingContext* newContext) override;

    int32_t getTailLength() const noexcept { return tailLength; }
    float getSmoothingStep() const noexcept { return smoothingStep; }

protected:
    void deriveFromContext (const ProcessingContext& source) noexcept;

    int32_t tailCounter = 0;
    int32_t tailLength = 0;
    float smoothingStep = 0.0f;
    float sampleRate = 0.0f;
    float inverseSampleRate = 0.0f;
};
} // namespace Zel::Y7M
