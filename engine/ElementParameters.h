#pragma once

// Element parameter numbers (parts 1-64 of Kalix::setParameter). Slots 0-255 are stored in every
// element; slots 17-48 are a page whose meaning depends on the element's type. External numbers
// from 256 on select a page by type: pageIndex (type, slot).
namespace ElementParameter
{
enum : int
{
    Mute = 0,
    ElementType = 1,
    ReceiveKnobMix = 2,
    EcoMode = 3,
    Knob1Mode = 4,
    Knob2Mode = 5,
    // Each knob drives two destinations, each with a depth: 6-9 knob 1, 10-13 knob 2.
    Knob1Destination1 = 6,
    Knob1Depth1 = 7,
    Knob1Destination2 = 8,
    Knob1Depth2 = 9,
    Knob2Destination1 = 10,
    Knob2Depth1 = 11,
    Knob2Destination2 = 12,
    Knob2Depth2 = 13,
    Knob1 = 14,
    Knob2 = 15,
    KnobDestinationFirst = 16, // a knob destination is 16 + 0..235; 16 itself means none

    PageFirst = 17,
    PageLast = 48,
    PageSlots = 32,
    // Slot 18 selects a bank and 19 an item in it on every page that loads one (the effect page:
    // 19 the effect); 1.0 in 19 selects nothing (the effect page: the pass-through effect).
    PageBankSelect = 18,
    PageItemSelect = 19,

    KeyRangeLow = 49,
    KeyRangeHigh = 50,
    KeyRangeFade = 51,
    VelocityLow = 52,
    VelocityHigh = 53,
    VelocityFade = 54,
    TriggerCondition = 55,
    MuteCondition = 56,
    MonoMode = 57,
    MaxVoices = 58,
    EnvelopeMode = 59,
    UnisonVoices = 60,
    UnisonDetune = 61,
    UnisonPan = 62,
    NoteDelay = 63,
    DelayTime = 64,
    VelocityToDelay = 65,
    RandomDelay = 66,
    StartPoint = 67,
    VelocityToStart = 68,
    RandomStart = 69,
    Octave = 70,
    Semitones = 71,
    Cents = 72,
    PitchKeytrack = 73,
    RandomPitch = 74,
    ReceivePitchBend = 75,
    Glide = 76,
    GlideType = 77,
    GlideTime = 78,
    VelocityToGlideTime = 79,
    AttackBend = 80,
    VelocityToBendDepth = 81,
    ReleaseBend = 82,
    LegatoRetrigger = 83,
    MonoReleaseRetrigger = 84,
    Lfo3Wave = 85,
    Lfo3Sync = 86,
    Lfo3Rate = 87,
    Lfo3Phase = 88,
    // The modulation envelope: levels 1, 2, 3, sustain and 5 at 89, 91, 93, 95, 97, the times
    // between them at 90, 92, 94, 96.
    ModEnvLevel1 = 89,
    ModEnvTime1 = 90,
    ModEnvLevel2 = 91,
    ModEnvTime2 = 92,
    ModEnvLevel3 = 93,
    ModEnvTime3 = 94,
    ModEnvSustain = 95,
    ModEnvRelease = 96,
    ModEnvLevel5 = 97,
    Wave = 98,
    KeyToWave = 99,
    VelocityToWave = 100,
    RandomWave = 101,
    Wave2 = 102, // the analog page's second oscillator wave; an edit map's alternative to Wave
    FilterMode = 103,
    Resonance = 104,
    VelocityToResonance = 105,
    Cutoff = 106,
    CutoffKeytrack = 107,
    VelocityToCutoff = 108,
    RandomCutoff = 109,
    FilterEnvDepth = 110,
    FilterAttack = 111,
    FilterDecay = 112,
    FilterSustain = 113,
    FilterFade = 114,
    FilterRelease = 115,
    FilterDecayCurve = 116,
    FilterVelocityToLevel = 117,
    FilterVelocityToAttack = 118,
    FilterVelocityToDecay = 119,
    FilterDecayKeytrack = 120,
    FilterVelocityToRelease = 121, // set from FilterVelocityToDecay
    FilterReleaseKeytrack = 122,   // set from FilterDecayKeytrack
    TempoToEnvRates = 123,
    VoiceMuteFadeout = 124,
    NoteOnClick = 125,
    AmpAttack = 126,
    AmpDecay = 127,
    AmpSustain = 128,
    AmpFade = 129,
    AmpRelease = 130,
    AmpDecayCurve = 131,
    AmpVelocityToLevel = 132,
    AmpVelocityToAttack = 133,
    AmpVelocityToDecay = 134,
    AmpDecayKeytrack = 135,
    AmpVelocityToRelease = 136, // derived from AmpVelocityToDecay, never stored
    AmpReleaseKeytrack = 137,
    ReceiveVelocity = 138,
    OutputLevel = 139,
    OutputPan = 140,
    PanKeytrack = 141,
    RandomPan = 142,
    AlternatingPan = 143,
    Priority = 144,
    KnobSource1 = 145,
    KnobSource2 = 146,
    ReceiveAftertouch = 147,
    UndampedAbove = 148,
    ReceiveModWheel = 149,
    BendTime = 150,
    EnvelopeCurve = 153,
    GlitchLength = 154,
    GlitchMode = 155,

    // Ten modulation slots of five fields each: 172-221.
    ModSlotFirst = 172,
    ModSlotLast = 221,
    ModSlotFields = 5,
    ModSlotSource = 0, // field offsets within a slot
    ModSlotModifier = 1,
    ModSlotParameter = 2,
    ModSlotDestination = 3,
    ModSlotDepth = 4,

    // The voice clip and the two voice equalisers: 222-236.
    VoiceClipOn = 222,
    VoiceClipDrive = 223,
    VoiceClipSymmetry = 224,
    VoiceClipKnee = 225,
    VoiceClipMode = 226,
    VoiceEq1On = 227,
    VoiceEq1Frequency = 228,
    VoiceEq1Gain = 229,
    VoiceEq1Q = 230,
    VoiceEq1MasterGain = 231,
    VoiceEq2On = 232,
    VoiceEq2Frequency = 233,
    VoiceEq2Gain = 234,
    VoiceEq2Q = 235,
    VoiceEq2MasterGain = 236,
    NamedLast = 236, // slots above have no name and no meaning of their own

    // Page slots of the effect type (0).
    EffectPageSelect = 19,
    EffectPageAuxOut = 20,
    EffectPageSend1 = 21,          // 21-24
    EffectPageParameterFirst = 25, // the effect's twelve positions: 25-36
    EffectPageParameterLast = 36,

    // Page slots of the drawbar type (1).
    DrawbarBank = 18,
    DrawbarSet = 19,
    PercussionTrigger = 20,
    Percussion = 21,
    PercussionLevel = 22,
    PercussionDecay = 23,
    PercussionHarmonic = 24,
    DrawbarFirst = 25, // nine drawbars, 25-33, in the page's footage order
    DrawbarLast = 33,
    KeyClick = 34,
    ClickLength = 35,
    OffClick = 36,

    // Page slots of the sample type (2).
    SampleMode = 17,
    SampleBank = 18,
    SampleWave = 19,
    ForceMono = 20,
    WaveToFormant = 21,
    Formant = 22,
    SampleVelocity = 23,
    SampleRandom = 24,
    LegatoMaxUp = 25,
    LegatoMaxDown = 26,
    LegatoToStart = 28,
    LegatoToAttack = 29,
    LegatoToFilterAttack = 30,
    SampleVelocityOffset = 33,
    SampleVelocityScale = 34,
    SampleVelocityRandom = 35,
    StereoWidth = 36,

    // Page slots of the wavetable type (3); 22, 23, 28 and 29 mean the same on the analog page.
    WavetableBank = 18,
    WavetableWave = 19,
    WavetableOctaves = 20,
    WavetableSync = 21,
    WaveSemitones = 22,
    WaveCents = 23,
    WavetableAliasing = 24,
    Osc3Wave = 28,
    Osc3Mix = 29,
    OscillatorCount = 30,
    Spread = 31,
    Detune = 32,
    Focus = 33,
    Voicing = 34,
    RandomPhase = 35,

    // Page slots of the FM type (4): operator 1 at 17-24, operator 2 at 25-32.
    FmCoarse1 = 17,
    FmFine1 = 18,
    FmThruMix = 19,
    FmDepth1 = 20,
    FmVelocitySensitivity1 = 21,
    FmLowScale1 = 22,
    FmBreakpoint1 = 23,
    FmHighScale1 = 24,
    FmCoarse2 = 25,
    FmFine2 = 26,
    FmKeytrack = 27,
    FmDepth2 = 28,
    FmVelocitySensitivity2 = 29,
    FmLowScale2 = 30,
    FmBreakpoint2 = 31,
    FmHighScale2 = 32,
    FmEnvRate = 33,
    FmEnvLevel = 34,
    FmCarrier = 35,
    FmVelocityToDecay = 36,

    // Page slots of the analog type (5).
    AnalogFilter = 17,
    Osc1Phase = 18,
    Osc1Wave = 19,
    Highpass = 20,
    Osc1Mix = 21,
    MinPulseWidth = 24,
    Osc2Semitones = 25,
    Osc2Cents = 26,
    Osc2Wave = 27,
    SubOsc = 30,
    Noise = 31,
    Osc3FilterMod = 32,
    Osc2Mix = 33,
    AnalogWavetable = 34,
    AnalogAliasing = 36,
    Osc3Mute = 37,

    // External numbers of the effect page.
    EffectSelect = 275, // effect index = int(v × 128.9); 1.0 selects the pass-through effect
    EffectAuxOut = 276,
    EffectSend1 = 277,          // 277-280
    EffectParameterFirst = 281, // the effect's twelve positions: 281-292
};

// The external number of page slot `slot` (17-48) of element type `type`.
constexpr int pageIndex (int type, int slot) { return 256 + PageSlots * type + slot; }

// Field `field` of modulation slot `slot` (0-9).
constexpr int modSlotField (int slot, int field) { return ModSlotFirst + ModSlotFields * slot + field; }

static_assert (pageIndex (0, EffectPageSelect) == EffectSelect && pageIndex (0, EffectPageParameterFirst) == EffectParameterFirst);
} // namespace ElementParameter

// Values of a modulation slot's modifier field: 0-28 take a second source, the rest shape the
// source by the slot's parameter.
namespace ModulationModifier
{
enum : int
{
    firstShaping = 29,
    add = 29,
    multiply,
    drive,
    clipPlus,
    clipMinus,
    rectPlus,
    rectMinus,
    curve,
    sine,
    exp,
    log,
    switchOver,
    quant1,
    quant2,
    sampleHold,
    drift,
    sineAmp,
    sineFreq,
    linRamp,
    delayRamp,
    expRamp,
    logRamp,
    triEnv,
    gateEnv,
    logLag,
    linLag,
    peakHold,
    diffHold,
    crossFade,
    last = crossFade
};
} // namespace ModulationModifier
