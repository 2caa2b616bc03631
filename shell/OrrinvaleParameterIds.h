#pragma once

// The instrument's host parameter indices, its routing groups and the host-visible groups.
// Hosts, saved states and presets address parameters by these numbers, so they never change.
namespace OrrinvaleParameter
{
enum Index : int
{
    tape = 0,
    clean = 1,
    keyOn = 2,
    keyOnVol = 3,
    keyOff = 4,
    keyOffVol = 5,
    formant = 6,
    age = 7,
    sampleStart = 8,
    cutoff = 9,
    attack = 10,
    release = 11,
    velocityToAmp = 12,
    mwVibrato = 13,
    atVibrato = 14,
    vibratoSpeed = 15,
    flavor = 16,
    flavorTimbre = 17,
    flavorTimbreDepth = 18,
    flavorVinylDist = 19,
    flavorVinylNoise = 20,
    flavorFlutter = 21,
    compressor = 22,
    compThreshold = 23,
    compRatio = 24,
    compAttack = 25,
    compMakeup = 26,
    eq = 27,
    eqLow = 28,
    eqLowMid = 29,
    eqHighMid = 30,
    eqHigh = 31,
    delay = 32,
    delTime = 33,
    delLRRatio = 34,
    delFeedback = 35,
    delResoLPFreq = 36,
    delResoBellFreq = 37,
    delResoBellGain = 38,
    delMix = 39,
    springReverb = 40,
    reverbPreDelay = 41,
    reverbTime = 42,
    reverbLowCut = 43,
    reverbDiffusion = 44,
    reverbWidth = 45,
    reverbMix = 46,
    samplePoly = 47,
    level = 48,

    count = 49,
    firstReapplied = keyOn // a tape patch load re-applies the values from here on
};

// Where a parameter goes: a global, the tape choice, the edit map, or one part of the patch.
enum Route : int
{
    globalRoute = 0,
    tapeRoute = -1,
    editMapRoute = -2,
    keyOnPart = -3,
    keyOffPart = -4,
    springReverbPart = -5,
    delayPart = -6,
    eqPart = -7,
    flavorPart = -8,
    compressorPart = -9
};

constexpr int numParts = 7;

constexpr bool isPartRoute (int route) noexcept { return route <= keyOnPart && route >= compressorPart; }

// The slot of a part route in the instrument's part table.
constexpr int partSlot (int route) noexcept { return keyOnPart - route; }

// The groups hosts show.
enum HostGroup : int
{
    modelGroup = 0,
    flavorGroup,
    compressorGroup,
    eqGroup,
    delayGroup,
    springReverbGroup,
    globalGroup,
    numHostGroups
};
} // namespace OrrinvaleParameter
