#pragma once

#include <cstdint>

class Kalix;

// One macro control of a patch's edit map: a name, a text format and up to 24 targets (global
// parameters or parameters of single elements). Applying a value fans it out to the targets
// relative to the values the patch stored when the map was built.
struct EditMapEntry
{
    static constexpr int maxTargets = 24;
    static constexpr int emptySlot = -2; // in a builder's target list: no element
    static constexpr int globalTarget = -1;

    enum Kind
    {
        proportional = 0,
        crossFade = 2
    };

    // Parameters a builder may ask for that mean a different effect position on each kind of
    // effect the entry targets; a target without such a parameter is left out.
    enum EffectDependentParameter
    {
        modFxDepth = 1000,
        modFxTweak = 1001,
        distortionBias = 1002,
        distortionOut = 1003,
        firstEffectDependent = modFxDepth
    };

    // How a builder asks for its entry (the type argument of build).
    enum BuildType
    {
        elementEntry = 0,
        knobEntry = 1,
        crossFadeEntry = 2
    };

    struct Target
    {
        float base = 0.0f;    // the target's stored value when the map was built
        float current = 0.0f; // the value last sent
        int32_t element = 0;  // -1: a global parameter, else the 0-based element
        int32_t parameter = 0;
    };

    float value = 0.0f;
    float centre = 0.0f;
    Target targets[maxTargets] {};
    int32_t targetCount = 0;
    char name[64] {};
    float rangeMin = 0.0f, rangeMax = 0.0f;
    float curve = 0.0f; // negative: range mode; otherwise a scale factor around the centre
    int32_t kind = proportional;
    int32_t enabled = 0;
    int32_t textFormat = 0;

    // targetList: 0-based element indices, -1 for the global parameters, -2 for an empty slot;
    // all 24 are scanned. name may be null.
    void build (Kalix& engine, int format, const int targetList[maxTargets], int parameter, int type, const char* entryName,
                int altParameter, float minimum, float maximum, float curveOrNegative);
    void apply (float x, Kalix& engine);
};
