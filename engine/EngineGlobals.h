#pragma once

// The engine's global parameters (part 0 of Kalix::setParameter), by the index patches, phrase
// records and the instrument store. Named are the globals with a meaning of their own and the
// stored-only ones with texts of their own; the others are stored, nothing reads them and they
// show as a percentage.
// The arpeggiator's settings: setting n is global EngineGlobal::ArpeggiatorFirst + n.
namespace ArpeggiatorSetting
{
enum : int
{
    On = 0,
    Hold = 1,
    Mode = 2,
    Octaves = 3,
    PatternLength = 4,
    TriggerMode = 5,
    Rate = 6,
    Gate = 7,
    Swing = 8,
    PhraseBank = 9, // the phrase selection: the engine's, only stored by the arpeggiator
    PhraseItem = 10,
    Transpose = 11,
    SplitNote = 12,
    SpareNote = 13, // 13-15 are only stored
    Spare1 = 14,
    Spare2 = 15,
    ScaleRoot = 16,
    Count = 17
};
} // namespace ArpeggiatorSetting

// The fields of an arpeggiator step: field f of step s is global
// EngineGlobal::ArpeggiatorStepFirst + ArpeggiatorStepField::Count × s + f.
namespace ArpeggiatorStepField
{
enum : int
{
    Note = 0,
    Velocity = 1,
    Gate = 2,
    ControlA = 3,
    ControlB = 4,
    Count = 5
};
} // namespace ArpeggiatorStepField

namespace EngineGlobal
{
enum : int
{
    NotesOff = 0,
    StoredSizeChoice = 1, // stored only; shows "ECO", "Default" or "XXL"
    StoredSwitch1 = 2,    // stored only; shows "ON" or "OFF"
    VoiceStartMode = 3,
    Knob1 = 14,
    Knob2 = 15,
    ArpeggiatorFirst = 17, // 17-25 and 28-33 are the arpeggiator's settings 0-8 and 11-16
    ArpeggiatorOn = ArpeggiatorFirst + ArpeggiatorSetting::On,
    ArpeggiatorHold = ArpeggiatorFirst + ArpeggiatorSetting::Hold,
    ArpeggiatorMode = ArpeggiatorFirst + ArpeggiatorSetting::Mode,
    ArpeggiatorOctaves = ArpeggiatorFirst + ArpeggiatorSetting::Octaves,
    ArpeggiatorPatternLength = ArpeggiatorFirst + ArpeggiatorSetting::PatternLength,
    ArpeggiatorTriggerMode = ArpeggiatorFirst + ArpeggiatorSetting::TriggerMode,
    ArpeggiatorRate = ArpeggiatorFirst + ArpeggiatorSetting::Rate,
    ArpeggiatorGate = ArpeggiatorFirst + ArpeggiatorSetting::Gate,
    ArpeggiatorSwing = ArpeggiatorFirst + ArpeggiatorSetting::Swing,
    PhraseBank = ArpeggiatorFirst + ArpeggiatorSetting::PhraseBank,
    PhraseSelect = ArpeggiatorFirst + ArpeggiatorSetting::PhraseItem,
    ArpeggiatorTranspose = ArpeggiatorFirst + ArpeggiatorSetting::Transpose,
    ArpeggiatorSplitNote = ArpeggiatorFirst + ArpeggiatorSetting::SplitNote,
    ArpeggiatorSpareNote = ArpeggiatorFirst + ArpeggiatorSetting::SpareNote,
    ArpeggiatorScaleRoot = ArpeggiatorFirst + ArpeggiatorSetting::ScaleRoot,
    ArpeggiatorLast = ArpeggiatorScaleRoot,
    KeyCurveFirst = 49,      // 49-51
    VelocityCurveFirst = 52, // 52-54
    Transpose = 55,
    MasterTune = 56,
    MonoModeSwitch = 57,
    VoiceLimit = 58,
    MasterLevel = 59,
    FxFeed = 60,
    EffectReturnBus = 61,
    InsertsFirst = 62,
    SendLevel1 = 63, // 63-66
    Volume = 67,
    Model = 68,
    SustainDrop = 69,
    LfoSync = 70,
    VelocityMapShift = 71,
    SampleRangeModel = 72, // 72, 75 and 84 choose the sample range the elements' sample modes use
    BendRangeUp = 73,
    BendRangeDown = 74,
    SampleRangeHold = 75,
    TuningABank = 76,
    TuningAItem = 77,
    TuningAShift = 78,
    TuningBBank = 80,
    TuningBItem = 81,
    TuningBShift = 82,
    TuningBDepth = 83,
    SampleRangeSize = 84,
    Lfo1Shape = 85,
    Lfo1Mode = 86,
    Lfo1Rate = 87,
    Lfo1Phase = 88,
    Lfo2Shape = 89,
    Lfo2Mode = 90,
    Lfo2Rate = 91,
    Lfo2Phase = 92,
    Knob3 = 103,
    Knob4 = 105,
    Knob5 = 107,
    Knob6 = 109,
    KnobRoutingFirst = 126, // 126-141, read by the edit-map builders
    KnobRoutingSlots = 16,
    WaveRangeMin = 139,
    WaveRangeMax = 140,
    WaveRangeOn = 141,
    Controller5Value = 148, // stored only: where controller 5 goes (Kalix::resetControllerMap)
    StoredCount = 149,      // stored only; shows a count of 1-64, or "-" for none
    StoredSwitch2 = 150,    // stored only; shows "ON" or "OFF"
    StoredNote = 151,       // stored only; shows a note name
    MonoModeOverride = 152,
    MasterTuneFine = 153,
    DrawbarPercussion = 154,
    ArpeggiatorStepFirst = 172, // 16 steps of 5 fields: 172-251
    ArpeggiatorSteps = 16,
    ArpeggiatorStepFields = ArpeggiatorStepField::Count,
    ArpeggiatorStepLast = ArpeggiatorStepFirst + ArpeggiatorSteps * ArpeggiatorStepFields - 1,
};

// The six knobs' globals, knob 1 first.
constexpr int knobs[6] = { Knob1, Knob2, Knob3, Knob4, Knob5, Knob6 };
} // namespace EngineGlobal
