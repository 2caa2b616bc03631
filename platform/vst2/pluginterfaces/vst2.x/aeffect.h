/*
 * Gives the names that fst's header numbers or sizes differently the values and layouts exchanged
 * through the VST2 ABI. It works in a fixed order: macros turn each such name into a prefixed one,
 * fst.h is read under those macros, the macros are removed, and the plain names are then declared
 * as enums and structs. What is not renamed keeps fst's own declaration. Replacing a further name
 * therefore takes three matching edits: a define before the include, an undef after it, and a
 * declaration below. The size checks at the end stop the build when a layout drifts. The guard
 * works per translation unit, so the declarations belong to the namespace around the first
 * include.
 */
#pragma once

// The VST2 ABI as JUCE's VST2 client wrapper and VST2 hosting expect it, built on Debian's
// fst-dev header. fst leaves some identifiers at placeholder values (100000 + line, or 0
// for flags) and gets a few layouts short; those are renamed out of the way while fst is
// read, then declared here with the values and layouts that hosts and plug-ins exchange.
//
// JUCE includes this file inside its own namespace, so it must not include any standard
// header itself.

// Placeholders of fst that are replaced below.
#define audioMasterIdle fst_placeholder_audioMasterIdle
// The preprocessor replaces whole identifiers only, so a longer name that merely starts with one
// of these is untouched. fst's enumerator still comes into being, under the prefixed name, which
// leaves the plain name free for the enum further down.
#define audioMasterPinConnected fst_placeholder_audioMasterPinConnected
#define audioMasterSetTime fst_placeholder_audioMasterSetTime
#define audioMasterGetNumAutomatableParameters fst_placeholder_audioMasterGetNumAutomatableParameters
#define audioMasterGetParameterQuantization fst_placeholder_audioMasterGetParameterQuantization
#define audioMasterIOChanged fst_placeholder_audioMasterIOChanged
#define audioMasterNeedIdle fst_placeholder_audioMasterNeedIdle
#define audioMasterGetInputLatency fst_placeholder_audioMasterGetInputLatency
#define audioMasterGetOutputLatency fst_placeholder_audioMasterGetOutputLatency
#define audioMasterGetPreviousPlug fst_placeholder_audioMasterGetPreviousPlug
#define audioMasterGetNextPlug fst_placeholder_audioMasterGetNextPlug
#define audioMasterWillReplaceOrAccumulate fst_placeholder_audioMasterWillReplaceOrAccumulate
#define audioMasterGetAutomationState fst_placeholder_audioMasterGetAutomationState
#define audioMasterOfflineStart fst_placeholder_audioMasterOfflineStart
#define audioMasterOfflineRead fst_placeholder_audioMasterOfflineRead
#define audioMasterOfflineWrite fst_placeholder_audioMasterOfflineWrite
#define audioMasterOfflineGetCurrentPass fst_placeholder_audioMasterOfflineGetCurrentPass
#define audioMasterOfflineGetCurrentMetaPass fst_placeholder_audioMasterOfflineGetCurrentMetaPass
#define audioMasterSetOutputSampleRate fst_placeholder_audioMasterSetOutputSampleRate
#define audioMasterGetOutputSpeakerArrangement fst_placeholder_audioMasterGetOutputSpeakerArrangement
#define audioMasterVendorSpecific fst_placeholder_audioMasterVendorSpecific
#define audioMasterSetIcon fst_placeholder_audioMasterSetIcon
#define audioMasterGetLanguage fst_placeholder_audioMasterGetLanguage
#define audioMasterOpenWindow fst_placeholder_audioMasterOpenWindow
#define audioMasterCloseWindow fst_placeholder_audioMasterCloseWindow
#define audioMasterGetDirectory fst_placeholder_audioMasterGetDirectory
#define audioMasterUpdateDisplay fst_placeholder_audioMasterUpdateDisplay
#define audioMasterOpenFileSelector fst_placeholder_audioMasterOpenFileSelector
#define audioMasterCloseFileSelector fst_placeholder_audioMasterCloseFileSelector
#define audioMasterEditFile fst_placeholder_audioMasterEditFile
#define audioMasterGetChunkFile fst_placeholder_audioMasterGetChunkFile
#define audioMasterGetInputSpeakerArrangement fst_placeholder_audioMasterGetInputSpeakerArrangement
// This one is a type name, not an opcode: it frees the tag for the enum declared below, which
// would otherwise clash with an enum of the same name.
#define AudioMasterOpcodesX fst_placeholder_AudioMasterOpcodesX

// Macros ignore namespaces, so each of these has to be undefined right after the include. If one
// stayed defined, the enum below would declare the prefixed name a second time, and code including
// this header would have its own uses rewritten too.
#define effEditDraw fst_placeholder_effEditDraw
#define effEditMouse fst_placeholder_effEditMouse
#define effEditTop fst_placeholder_effEditTop
#define effEditSleep fst_placeholder_effEditSleep
#define effConnectInput fst_placeholder_effConnectInput
#define effConnectOutput fst_placeholder_effConnectOutput
#define effSetBypass fst_placeholder_effSetBypass
#define effGetTailSize fst_placeholder_effGetTailSize
#define effIdle fst_placeholder_effIdle
#define effKeysRequired fst_placeholder_effKeysRequired
#define effBeginSetProgram fst_placeholder_effBeginSetProgram
#define effEndSetProgram fst_placeholder_effEndSetProgram
#define effGetNumMidiInputChannels fst_placeholder_effGetNumMidiInputChannels
#define effGetNumMidiOutputChannels fst_placeholder_effGetNumMidiOutputChannels

// A flag whose value is 0 fails silently: OR-ing it into a flags field changes nothing, and
// testing for it with & is false whatever the field holds. These therefore need real bits even
// though code using the zero values would compile.
#define kVstAutomationReading fst_placeholder_kVstAutomationReading
#define kVstAutomationWriting fst_placeholder_kVstAutomationWriting
#define kVstPinIsActive fst_placeholder_kVstPinIsActive
#define kVstPinIsStereo fst_placeholder_kVstPinIsStereo
#define kVstPinUseSpeaker fst_placeholder_kVstPinUseSpeaker

#define kVstSmpte24fps fst_placeholder_kVstSmpte24fps
#define kVstSmpte25fps fst_placeholder_kVstSmpte25fps
#define kVstSmpte2997fps fst_placeholder_kVstSmpte2997fps
#define kVstSmpte30fps fst_placeholder_kVstSmpte30fps
#define kVstSmpte2997dfps fst_placeholder_kVstSmpte2997dfps
#define kVstSmpte30dfps fst_placeholder_kVstSmpte30dfps
#define kVstSmpteFilm16mm fst_placeholder_kVstSmpteFilm16mm
#define kVstSmpteFilm35mm fst_placeholder_kVstSmpteFilm35mm
#define kVstSmpte239fps fst_placeholder_kVstSmpte239fps
#define kVstSmpte249fps fst_placeholder_kVstSmpte249fps
#define kVstSmpte599fps fst_placeholder_kVstSmpte599fps
#define kVstSmpte60fps fst_placeholder_kVstSmpte60fps
#define VstSmpteFrameRate fst_placeholder_VstSmpteFrameRate

// A number made from a source line changes whenever lines move in fst, so two binaries built from
// different copies would disagree on it. Arrangement types pass between host and plug-in as plain
// integers, which needs fixed values.
#define kSpeakerArrStereoSurround fst_placeholder_kSpeakerArrStereoSurround
#define kSpeakerArrStereoCenter fst_placeholder_kSpeakerArrStereoCenter
#define kSpeakerArrStereoSide fst_placeholder_kSpeakerArrStereoSide
#define kSpeakerArrStereoCLfe fst_placeholder_kSpeakerArrStereoCLfe
#define kSpeakerArr30Cine fst_placeholder_kSpeakerArr30Cine
#define kSpeakerArr30Music fst_placeholder_kSpeakerArr30Music
#define kSpeakerArr31Cine fst_placeholder_kSpeakerArr31Cine
#define kSpeakerArr31Music fst_placeholder_kSpeakerArr31Music
#define kSpeakerArr40Cine fst_placeholder_kSpeakerArr40Cine
#define kSpeakerArr40Music fst_placeholder_kSpeakerArr40Music
#define kSpeakerArr41Cine fst_placeholder_kSpeakerArr41Cine
#define kSpeakerArr41Music fst_placeholder_kSpeakerArr41Music
#define kSpeakerArr50 fst_placeholder_kSpeakerArr50
#define kSpeakerArr51 fst_placeholder_kSpeakerArr51
#define kSpeakerArr60Cine fst_placeholder_kSpeakerArr60Cine
#define kSpeakerArr60Music fst_placeholder_kSpeakerArr60Music
#define kSpeakerArr61Cine fst_placeholder_kSpeakerArr61Cine
#define kSpeakerArr61Music fst_placeholder_kSpeakerArr61Music
#define kSpeakerArr70Cine fst_placeholder_kSpeakerArr70Cine
#define kSpeakerArr70Music fst_placeholder_kSpeakerArr70Music
#define kSpeakerArr71Cine fst_placeholder_kSpeakerArr71Cine
#define kSpeakerArr71Music fst_placeholder_kSpeakerArr71Music
#define kSpeakerArr80Cine fst_placeholder_kSpeakerArr80Cine
#define kSpeakerArr80Music fst_placeholder_kSpeakerArr80Music
#define kSpeakerArr81Cine fst_placeholder_kSpeakerArr81Cine
#define kSpeakerArr81Music fst_placeholder_kSpeakerArr81Music

#define kSpeakerC fst_placeholder_kSpeakerC
#define kSpeakerLfe fst_placeholder_kSpeakerLfe
#define kSpeakerLs fst_placeholder_kSpeakerLs
#define kSpeakerRs fst_placeholder_kSpeakerRs
#define kSpeakerLc fst_placeholder_kSpeakerLc
#define kSpeakerRc fst_placeholder_kSpeakerRc
#define kSpeakerS fst_placeholder_kSpeakerS
#define kSpeakerSl fst_placeholder_kSpeakerSl
#define kSpeakerSr fst_placeholder_kSpeakerSr
#define kSpeakerTm fst_placeholder_kSpeakerTm
#define kSpeakerTfl fst_placeholder_kSpeakerTfl
#define kSpeakerTfc fst_placeholder_kSpeakerTfc
#define kSpeakerTfr fst_placeholder_kSpeakerTfr
#define kSpeakerTrl fst_placeholder_kSpeakerTrl
#define kSpeakerTrc fst_placeholder_kSpeakerTrc
#define kSpeakerTrr fst_placeholder_kSpeakerTrr
#define kSpeakerLfe2 fst_placeholder_kSpeakerLfe2
#define kSpeakerUndefined fst_placeholder_kSpeakerUndefined

// Sizes and layouts mended below.
#define kVstMaxLabelLen fst_replaced_kVstMaxLabelLen
// Arrays that fst sizes with these constants keep fst's sizes, because its declarations are read
// with the prefixed constants. The values declared below affect only code that comes after them.
#define kVstMaxShortLabelLen fst_replaced_kVstMaxShortLabelLen
#define kVstMaxVendorStrLen fst_replaced_kVstMaxVendorStrLen
#define kVstMaxProductStrLen fst_replaced_kVstMaxProductStrLen
// From here on whole types are renamed. Any fst declaration that mentions one of them refers to
// the prefixed type, which the compiler treats as unrelated to the struct of the plain name below,
// so pointers to the two do not convert without a cast.
#define VstPinProperties fst_replaced_VstPinProperties
#define VstTimeInfo fst_replaced_VstTimeInfo
// VstSpeakerProperties is not renamed: the replacement arrangement below uses fst's struct as its
// array element, and a size check at the end covers it.
#define VstSpeakerArrangement fst_replaced_VstSpeakerArrangement

// fst names its effect struct AEffect only when asked to; JUCE forward-declares it by that name.
#ifndef FST2VST
#define FST2VST 1
#endif

// fst marks what it has not verified with #warning (no pragma silences those in g++ 12):
// targets that include this file compile with -Wno-cpp (the orrinvale_vst2_abi target).
#include <pluginterfaces/fst/fst.h>

#undef audioMasterIdle
#undef audioMasterPinConnected
#undef audioMasterSetTime
#undef audioMasterGetNumAutomatableParameters
#undef audioMasterGetParameterQuantization
#undef audioMasterIOChanged
#undef audioMasterNeedIdle
#undef audioMasterGetInputLatency
#undef audioMasterGetOutputLatency
#undef audioMasterGetPreviousPlug
#undef audioMasterGetNextPlug
#undef audioMasterWillReplaceOrAccumulate
#undef audioMasterGetAutomationState
#undef audioMasterOfflineStart
#undef audioMasterOfflineRead
#undef audioMasterOfflineWrite
#undef audioMasterOfflineGetCurrentPass
#undef audioMasterOfflineGetCurrentMetaPass
#undef audioMasterSetOutputSampleRate
#undef audioMasterGetOutputSpeakerArrangement
#undef audioMasterVendorSpecific
#undef audioMasterSetIcon
#undef audioMasterGetLanguage
#undef audioMasterOpenWindow
#undef audioMasterCloseWindow
#undef audioMasterGetDirectory
#undef audioMasterUpdateDisplay
#undef audioMasterOpenFileSelector
#undef audioMasterCloseFileSelector
#undef audioMasterEditFile
#undef audioMasterGetChunkFile
#undef audioMasterGetInputSpeakerArrangement
#undef AudioMasterOpcodesX

#undef effEditDraw
#undef effEditMouse
#undef effEditTop
#undef effEditSleep
#undef effConnectInput
#undef effConnectOutput
#undef effSetBypass
#undef effGetTailSize
#undef effIdle
#undef effKeysRequired
#undef effBeginSetProgram
#undef effEndSetProgram
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels

#undef kVstAutomationReading
#undef kVstAutomationWriting
#undef kVstPinIsActive
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker

#undef kVstSmpte24fps
#undef kVstSmpte25fps
#undef kVstSmpte2997fps
#undef kVstSmpte30fps
#undef kVstSmpte2997dfps
#undef kVstSmpte30dfps
#undef kVstSmpteFilm16mm
#undef kVstSmpteFilm35mm
#undef kVstSmpte239fps
#undef kVstSmpte249fps
#undef kVstSmpte599fps
#undef kVstSmpte60fps
#undef VstSmpteFrameRate

#undef kSpeakerArrStereoSurround
#undef kSpeakerArrStereoCenter
#undef kSpeakerArrStereoSide
#undef kSpeakerArrStereoCLfe
#undef kSpeakerArr30Cine
#undef kSpeakerArr30Music
#undef kSpeakerArr31Cine
#undef kSpeakerArr31Music
#undef kSpeakerArr40Cine
#undef kSpeakerArr40Music
#undef kSpeakerArr41Cine
#undef kSpeakerArr41Music
#undef kSpeakerArr50
#undef kSpeakerArr51
#undef kSpeakerArr60Cine
#undef kSpeakerArr60Music
#undef kSpeakerArr61Cine
#undef kSpeakerArr61Music
#undef kSpeakerArr70Cine
#undef kSpeakerArr70Music
#undef kSpeakerArr71Cine
#undef kSpeakerArr71Music
#undef kSpeakerArr80Cine
#undef kSpeakerArr80Music
#undef kSpeakerArr81Cine
#undef kSpeakerArr81Music

#undef kSpeakerC
#undef kSpeakerLfe
#undef kSpeakerLs
#undef kSpeakerRs
#undef kSpeakerLc
#undef kSpeakerRc
#undef kSpeakerS
#undef kSpeakerSl
#undef kSpeakerSr
#undef kSpeakerTm
#undef kSpeakerTfl
#undef kSpeakerTfc
#undef kSpeakerTfr
#undef kSpeakerTrl
#undef kSpeakerTrc
#undef kSpeakerTrr
#undef kSpeakerLfe2
#undef kSpeakerUndefined

#undef kVstMaxLabelLen
#undef kVstMaxShortLabelLen
#undef kVstMaxVendorStrLen
#undef kVstMaxProductStrLen
#undef VstPinProperties
#undef VstTimeInfo
#undef VstSpeakerArrangement

//==============================================================================
// Host opcodes (the plug-in calls the host callback with these). The type carries every
// opcode that fst numbers wrongly; fst's own correct ones stay in its enum.
enum AudioMasterOpcodesX
{
    // The integer is what crosses between separately compiled binaries, so these values must not
    // be renumbered. Each has an explicit initialiser, so adding or moving an entry cannot shift
    // the ones after it; the gaps are numbers this enum does not declare.
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterSetTime = 9,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    // The input query is 49 while its output counterpart is 31, so neither number can be worked
    // out from the other.
    audioMasterGetInputSpeakerArrangement = 49
};

// Plug-in opcodes (the host calls the plug-in's dispatcher with these).
enum
{
    // Opcodes in this direction have a number space of their own, overlapping the host's: 20 is
    // effEditTop when sent to the plug-in and audioMasterGetPreviousPlug when sent to the host.
    // The compiler cannot catch a mix-up once the value has become an integer.
    effEditDraw = 16,
    effEditMouse = 17,
    effEditTop = 20,
    effEditSleep = 21,
    effConnectInput = 31,
    effConnectOutput = 32,
    effSetBypass = 44,
    effGetTailSize = 52,
    effIdle = 53,
    effKeysRequired = 57,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79
};

// VstTimeInfo::flags bits that fst leaves at zero.
enum
{
    // Writing is the lower bit, 64, and reading the higher, 128; a host doing both sets 192. They
    // share the field with bits that fst defines, so set them with | and test them with &, never
    // by comparing the whole field.
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7
};

// VstPinProperties::flags.
enum
{
    // The bits combine: an active pin that is also stereo has flags 1 | 2 = 3.
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    // Marks arrangementType as meaningful; without this bit a reader has no reason to rely on that
    // field.
    kVstPinUseSpeaker = 1 << 2
};

// VstTimeInfo::smpteFrameRate.
enum VstSmpteFrameRate
{
    // Zero is a real rate here, so a zero-filled VstTimeInfo reads as 24 fps. The rate field alone
    // cannot show whether anyone has set it.
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    // The numbering jumps from 7 to 10. A table indexed by these values needs 14 entries, and code
    // reading one from a host has to cope with 8 and 9, which have no name here.
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13
};

// VstSpeakerArrangement::type (fst numbers Empty, Mono, Stereo, 102 and UserDefined itself).
enum
{
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter = 3,
    kSpeakerArrStereoSide = 4,
    kSpeakerArrStereoCLfe = 5,
    // From 6 to 13 the entries come in pairs, Cine even and Music the next odd number: 40Cine is
    // 10 and 40Music is 11.
    kSpeakerArr30Cine = 6,
    kSpeakerArr30Music = 7,
    kSpeakerArr31Cine = 8,
    kSpeakerArr31Music = 9,
    kSpeakerArr40Cine = 10,
    kSpeakerArr40Music = 11,
    kSpeakerArr41Cine = 12,
    kSpeakerArr41Music = 13,
    // 50 and 51 have no Cine and Music forms and take one number each, 14 and 15. The pairs resume
    // at 16, again with Cine even.
    kSpeakerArr50 = 14,
    kSpeakerArr51 = 15,
    kSpeakerArr60Cine = 16,
    kSpeakerArr60Music = 17,
    kSpeakerArr61Cine = 18,
    kSpeakerArr61Music = 19,
    kSpeakerArr70Cine = 20,
    kSpeakerArr70Music = 21,
    kSpeakerArr71Cine = 22,
    kSpeakerArr71Music = 23,
    kSpeakerArr80Cine = 24,
    kSpeakerArr80Music = 25,
    kSpeakerArr81Cine = 26,
    kSpeakerArr81Music = 27
};

// VstSpeakerProperties::type (fst numbers M, L and R itself).
enum
{
    kSpeakerC = 3,
    kSpeakerLfe = 4,
    kSpeakerLs = 5,
    kSpeakerRs = 6,
    kSpeakerLc = 7,
    kSpeakerRc = 8,
    kSpeakerS = 9,
    kSpeakerSl = 10,
    kSpeakerSr = 11,
    kSpeakerTm = 12,
    kSpeakerTfl = 13,
    kSpeakerTfc = 14,
    kSpeakerTfr = 15,
    kSpeakerTrl = 16,
    kSpeakerTrc = 17,
    kSpeakerTrr = 18,
    kSpeakerLfe2 = 19,
    // The largest signed 32-bit value, so it fits a VstInt32 field and stays far from the
    // positions numbered up to 19.
    kSpeakerUndefined = 0x7fffffff
};

//==============================================================================
// String sizes. The host's buffers for its vendor and product strings hold 64 bytes.
// The two pin-label limits count characters without the terminator: JUCE's wrapper copies
// "limit + 1" bytes into the label fields, which hold 64 and 8 bytes.
enum
{
    // Unlike the label limits below, this is the full buffer size: 64 bytes leave room for 63
    // characters and the terminator.
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    // 63 + 1 fills label exactly. With 64 here, the wrapper's copy would be 65 bytes long and its
    // last byte would land in flags, the next field of VstPinProperties.
    kVstMaxLabelLen = 63,
    // 7 + 1 fills shortLabel's 8 bytes; a larger limit would run on into future.
    kVstMaxShortLabelLen = 7
};

// effGetInputProperties / effGetOutputProperties fill this; hosts allocate all 128 bytes.
struct VstPinProperties
{
    // The offsets are part of the ABI: label at 0, flags at 64, arrangementType at 68, shortLabel
    // at 72 and future at 80, ending at 128.
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    // Pads the struct to its full size. A field added before it has to take its bytes from here,
    // or the size check below fails.
    char future[48];
};

// audioMasterGetTime returns this (88 bytes).
struct VstTimeInfo
{
    // The eight doubles come first and take bytes 0 to 63, so the 32-bit fields follow without
    // padding between them.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    // Holds a VstSmpteFrameRate value but is declared as VstInt32, so the size a compiler picks
    // for the enum cannot alter the layout.
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    // At offset 84, the last four bytes. The automation bits above go here beside fst's own, which
    // tell the reader which of the other fields hold valid data.
    VstInt32 flags;
};

// Arrangements carry room for eight speakers in the struct itself; larger ones are
// allocated with the extra speakers after it (JUCE sizes them that way).
struct VstSpeakerArrangement
{
    VstInt32 type;
    // Together with type this makes an 8-byte header before the speakers. The count can exceed
    // eight, but only where the memory behind the struct was allocated for it.
    VstInt32 numChannels;
    // An arrangement of n speakers needs 8 + n * 112 bytes. Ten take 1128, against 904 for the
    // struct alone, so indices 8 and 9 lie beyond sizeof and exist only in a larger allocation.
    // Copying such an arrangement by plain assignment would lose them.
    VstSpeakerProperties speakers[8];
};

// These checks compare total sizes only. Swapping two fields of the same type would still pass, so
// field order has to be kept by hand.
static_assert (sizeof (VstPinProperties) == 128, "VST2 pin properties are 128 bytes");
// Eight doubles and six 32-bit integers: 64 + 24 = 88, a multiple of 8, so no padding is added at
// the end.
static_assert (sizeof (VstTimeInfo) == 88, "VST2 time info is 88 bytes");
// This is fst's own struct, and its size is the stride of the speakers array: a different size
// would move every speaker after the first.
static_assert (sizeof (VstSpeakerProperties) == 112, "VST2 speaker properties are 112 bytes");
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * 112, "VST2 speaker arrangement holds eight speakers");
// Also fst's own declaration, checked here so that a header with another layout stops the build
// instead of misreading events at run time.
static_assert (sizeof (VstMidiEvent) == 32, "VST2 MIDI events are 32 bytes");
