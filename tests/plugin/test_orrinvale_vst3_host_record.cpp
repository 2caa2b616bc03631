// What a VST3 host reads of the built instrument, through the bundle's raw entry points, against a
// record kept beside the tests (references/vst3-host-view.txt, one fact a line): the factory and
// its classes, the interfaces each object answers to, the buses and their speaker arrangements,
// every parameter, the units and the program list, the MIDI mapping, the states. A host keeps
// these in its sessions and caches (class ids, parameter ids, the state), so a change to any of
// them is a change users meet, and shows in the record's diff. saved/vst3-component-state.bin is a
// component state the instrument saved, which must load and save again byte for byte.
//
// The record changes only on purpose: ORRINVALE_REWRITE_VST3_RECORD=1 writes it again from what
// the host reads, ORRINVALE_REWRITE_VST3_SAVED_STATE=1 the saved state (tests/README.md).
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/support/CommaLocale.h"
#include "platform/NumberText.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstautomationstate.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstmidilearn.h>
#include <pluginterfaces/vst/ivstnoteexpression.h>
#include <pluginterfaces/vst/ivstparameterfunctionname.h>
#include <pluginterfaces/vst/ivstphysicalui.h>
#include <pluginterfaces/vst/ivstprefetchablesupport.h>
#include <pluginterfaces/vst/ivstrepresentation.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;

// Runs while the program's statics are set up, before any test starts, so the environment is in
// place for every test here. GoogleTest takes ownership of the object and deletes it itself;
// deleting it through this pointer would free it twice.
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

// The same paths are read by the comparisons and written under the rewrite switches, so a rewrite
// replaces the very file that the next run compares against.
const std::string recordPath = std::string (ORRINVALE_HOST_RECORDS) + "/vst3-host-view.txt";
const std::string savedStatePath = std::string (ORRINVALE_SAVED_STATES) + "/vst3-component-state.bin";

// The text must be exactly "1": an unset or empty variable, "0" or "true" all leave the switch
// off, so no reference file is overwritten by a loosely set variable.
bool asked (const char* variable)
{
    const char* value = std::getenv (variable);
    return value != nullptr && std::strcmp (value, "1") == 0;
}

// A file that cannot be opened gives an empty vector, just as an empty file does, so callers must
// check for emptiness before they use the bytes.
std::vector<uint8_t> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // Stream buffer iterators hand over raw bytes. Formatted stream iterators would skip
    // whitespace, and so drop any state byte that happens to have the value of a space or a
    // newline.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// True means the text reached the file: a failed open sets the stream's fail state, which the
// later write and flush leave set, so one check at the end covers all three.
bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush has to come before the check. Otherwise an error such as a full disk would appear
    // only when the destructor closes the file, where nobody could see it.
    return static_cast<bool> (out.flush());
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, so the comparison
// ignores whether the file ends in one. Blank lines in the middle are kept.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

//==============================================================================
// How the record writes what it read. Nothing here follows the locale: numbers go through
// platform::formatText, which writes '.' whatever the process's locale.

std::string quoted (const std::string& text)
{
    // The quotes make an empty field and leading or trailing spaces visible in a diff. Control
    // characters are escaped, which keeps a value on one line: a tab becomes \x09 and a newline
    // \x0A. Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
    std::string out = "\"";
    for (const char c : text)
    {
        // The cast in the control character test matters where char is signed: there a UTF-8 byte
        // such as 0xC3 is negative, and without the cast it would count as below 0x20 and be
        // escaped.
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if ((unsigned char) c < 0x20 || c == 0x7f)
            out += platform::formatString ("\\x%02X", (unsigned) (unsigned char) c);
        else
            out += c;
    }
    return out + "\"";
}

// A fixed-size char8 field of the interfaces, up to its terminator.
template <size_t size>
std::string fieldText (const char8 (&field)[size])
{
    // A field filled to its last character may have no terminator, so the length search is bounded
    // by the array's size instead of running on into the next member.
    return quoted (std::string (field, strnlen (field, size)));
}

// The UTF-16 counterpart of the overload above; the element type of the field picks between them,
// so the recording functions call fieldText alike for both kinds.
template <size_t size>
std::string fieldText (const char16 (&field)[size])
{
    // The copy is one unit longer than the field and starts zeroed, so the text ends in a
    // terminator even when the field uses all its units.
    char16 copy[size + 1] {};
    std::copy (std::begin (field), std::end (field), copy);
    return quoted (rawhost::toUtf8 (copy));
}

// Seventeen significant digits are enough to tell any two doubles apart, so a change in the last
// bit shows in the record. The price is long forms: 0.1 is written as 0.10000000000000001.
std::string number (double value) { return platform::formatString ("%.17g", value); }
// Callers cast to int64 explicitly, because a plain int32 converts equally well to double and to
// int64 and the call would be ambiguous.
std::string number (int64 value) { return platform::formatString ("%lld", (long long) value); }

// Two upper-case digits a byte, in memory order and without separators: the bytes 0x0A and 0xFF
// give 0AFF. A count of zero gives an empty string.
std::string hex (const uint8_t* bytes, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += platform::formatString ("%02X", (unsigned) bytes[i]);
    return out;
}

// As a parameter the array decays to a pointer, so the length is taken from the type TUID, which
// is 16 bytes. Taking sizeof the parameter would give the size of a pointer and cut the id short.
std::string uid (const TUID id) { return hex (reinterpret_cast<const uint8_t*> (id), sizeof (TUID)); }

// A parameter id in decimal and hex, and as its four characters where they are all letters or
// digits (the ids made from a four-letter code).
std::string parameterId (Vst::ParamID id)
{
    // The id 0x566F6C31 is written as 1450142769 0x566F6C31 'Vol1', while the id 5 stays 5
    // 0x00000005, since its bytes are not letters or digits.
    std::string out = platform::formatString ("%u 0x%08X", (unsigned) id, (unsigned) id);
    char code[4];
    // Shifts of 24, 16, 8 and 0 take the highest byte first, so the characters come out in reading
    // order whatever the machine's byte order.
    for (int i = 0; i < 4; ++i)
        code[i] = (char) ((id >> (8 * (3 - i))) & 0xff);
    // The ranges are spelled out because std::isalnum follows the locale and is undefined for
    // negative char values, which arbitrary id bytes can produce.
    if (std::all_of (code, code + 4, [] (char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
        out += " '" + std::string (code, 4) + "'";
    return out;
}

// One bit of a flags field and the name the record gives it. Tables of these are passed to
// flagsText, which writes the names in the order of the table.
struct FlagName
{
    uint32 bit;
    const char* name;
};

// Writes the whole value first, then the names, then what has no name. With A for bit 1 and B for
// bit 4, the value 0xD becomes "0xD A B unnamed 0x8".
std::string flagsText (uint32 flags, std::initializer_list<FlagName> names)
{
    std::string out = platform::formatString ("0x%X", (unsigned) flags);
    // Each bit is cleared once it is named, so what remains in flags after the loop is exactly the
    // bits the table does not know. A flag new to the instrument therefore still shows.
    for (const auto& f : names)
        if ((flags & f.bit) != 0)
            out += std::string (" ") + f.name, flags &= ~f.bit;
    if (flags != 0)
        out += platform::formatString (" unnamed 0x%X", (unsigned) flags);
    return out;
}

// The SDK gives these codes other numbers when it is built COM-compatible, so the names keep the
// record independent of that choice. kResultTrue has the same value as kResultOk and is written
// under that name. A code outside the table is written as a decimal number.
std::string result (tresult r)
{
    static const std::map<tresult, const char*> names { { kResultOk, "kResultOk" },
                                                        { kResultFalse, "kResultFalse" },
                                                        { kNoInterface, "kNoInterface" },
                                                        { kInvalidArgument, "kInvalidArgument" },
                                                        { kNotImplemented, "kNotImplemented" },
                                                        { kInternalError, "kInternalError" },
                                                        { kNotInitialized, "kNotInitialized" },
                                                        { kOutOfMemory, "kOutOfMemory" } };
    const auto found = names.find (r);
    return found != names.end() ? found->second : number ((int64) r);
}

// Collects the facts as text in the order they are added. The comparison goes line by line, so
// moving a call to add changes the record just as a changed value does.
class Record
{
public:
    // Neither part may contain a newline, or one fact would become two lines; texts from the
    // instrument go through fieldText, which escapes them.
    void add (const std::string& key, const std::string& value) { text += key + ": " + value + "\n"; }

    // Bytes as hex, 32 a line, after their count.
    void addBytes (const std::string& key, const std::vector<uint8_t>& bytes)
    {
        // The count is written even for no bytes, so an empty state still leaves one line, ending
        // in 0.
        add (key + ".size", number ((int64) bytes.size()));
        // The key carries the decimal offset of the line's first byte. Seventy bytes give lines
        // .0000, .0032 and .0064, the last with the remaining six. A changed byte thus marks one
        // line in the diff and not the whole state.
        for (size_t at = 0; at < bytes.size(); at += 32)
            add (key + platform::formatString (".%04zu", at), hex (bytes.data() + at, std::min<size_t> (32, bytes.size() - at)));
    }

    // These heading lines are part of what is compared, as nothing skips lines that begin with
    // '#': editing them means writing the record again. They also mean a record is never empty,
    // which lets an empty string stand for a failed read.
    std::string text = "# What a VST3 host reads of the built instrument, one fact a line (tests/plugin/"
                       "test_orrinvale_vst3_host_record.cpp).\n"
                       "# Written only on purpose: ORRINVALE_REWRITE_VST3_RECORD=1 (tests/README.md).\n";
};

// The interfaces a host may ask an object for; the record says which it answers to.
struct Interface
{
    const char* name;
    // A reference and not a copy, so the id it names has to outlive the entry.
    const TUID& iid;
};

// The order here is the order of the lines in the record. Adding an entry adds one line for the
// component and one for the controller, so the record must be written again. The last test walks
// the same table.
const Interface probedInterfaces[] = {
    { "IPluginBase", IPluginBase_iid },
    { "IComponent", Vst::IComponent_iid },
    { "IAudioProcessor", Vst::IAudioProcessor_iid },
    { "IAudioPresentationLatency", Vst::IAudioPresentationLatency_iid },
    { "IProcessContextRequirements", Vst::IProcessContextRequirements_iid },
    { "IConnectionPoint", Vst::IConnectionPoint_iid },
    { "IPrefetchableSupport", Vst::IPrefetchableSupport_iid },
    { "IEditController", Vst::IEditController_iid },
    { "IEditController2", Vst::IEditController2_iid },
    { "IEditControllerHostEditing", Vst::IEditControllerHostEditing_iid },
    { "IMidiMapping", Vst::IMidiMapping_iid },
    { "IMidiLearn", Vst::IMidiLearn_iid },
    { "IUnitInfo", Vst::IUnitInfo_iid },
    { "IUnitData", Vst::IUnitData_iid },
    { "IProgramListData", Vst::IProgramListData_iid },
    { "INoteExpressionController", Vst::INoteExpressionController_iid },
    { "INoteExpressionPhysicalUIMapping", Vst::INoteExpressionPhysicalUIMapping_iid },
    { "IKeyswitchController", Vst::IKeyswitchController_iid },
    { "IInfoListener", Vst::ChannelContext::IInfoListener_iid },
    { "IAutomationState", Vst::IAutomationState_iid },
    { "IParameterFunctionName", Vst::IParameterFunctionName_iid },
    { "IXmlRepresentationController", Vst::IXmlRepresentationController_iid },
    { "IPlugViewContentScaleSupport", IPlugViewContentScaleSupport_iid },
};

// Returns null for a null object or a refused interface. Otherwise the pointer carries a reference
// that queryInterface added, and the caller must release it.
template <typename Wanted>
Wanted* ask (FUnknown* object, const TUID iid)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface (iid, &found) != kResultOk)
        return nullptr;
    // The cast from void* checks nothing: Wanted has to be the interface that iid names or a base
    // it begins with. FUnknown fits them all, as each of these interfaces derives from it.
    return static_cast<Wanted*> (found);
}

void recordInterfaces (Record& record, const std::string& prefix, FUnknown* object)
{
    for (const auto& i : probedInterfaces)
    {
        // Asking for the specific id but holding the answer as FUnknown is enough here, since
        // nothing is called on it but release.
        auto* found = ask<FUnknown> (object, i.iid);
        record.add (prefix + ".interface." + i.name, found != nullptr ? "yes" : "no");
        if (found != nullptr)
            found->release();
    }
}

// Describes each class through every version of the factory interface it answers to, because a
// host may read any of them and they could disagree.
void recordFactory (Record& record, IPluginFactory& factory)
{
    // The structures here start zeroed, so if a call fails its fields are recorded as zeros and
    // empty texts instead of whatever was on the stack, and the record stays repeatable.
    PFactoryInfo info {};
    record.add ("factory.getFactoryInfo", result (factory.getFactoryInfo (&info)));
    record.add ("factory.vendor", fieldText (info.vendor));
    record.add ("factory.url", fieldText (info.url));
    record.add ("factory.email", fieldText (info.email));
    record.add ("factory.flags", flagsText ((uint32) info.flags, { { PFactoryInfo::kClassesDiscardable, "kClassesDiscardable" },
                                                                   { PFactoryInfo::kLicenseCheck, "kLicenseCheck" },
                                                                   { PFactoryInfo::kComponentNonDiscardable, "kComponentNonDiscardable" },
                                                                   { PFactoryInfo::kUnicode, "kUnicode" } }));

    // Both pointers hold references of their own, which are released at the end of the function.
    // An early return added in between would have to release them too.
    auto* factory2 = ask<IPluginFactory2> (&factory, IPluginFactory2_iid);
    auto* factory3 = ask<IPluginFactory3> (&factory, IPluginFactory3_iid);
    record.add ("factory.interface.IPluginFactory2", factory2 != nullptr ? "yes" : "no");
    record.add ("factory.interface.IPluginFactory3", factory3 != nullptr ? "yes" : "no");

    // Shared by the two later class descriptions, so the same bit gets the same name in both.
    const auto classFlags = [] (uint32 flags) {
        return flagsText (flags, { { Vst::kDistributable, "kDistributable" }, { Vst::kSimpleModeSupported, "kSimpleModeSupported" } });
    };

    const int32 count = factory.countClasses();
    record.add ("factory.classes", number ((int64) count));
    for (int32 i = 0; i < count; ++i)
    {
        // Classes are keyed by their index in the factory, so a change in their order shows even
        // when the classes themselves are the same.
        const auto key = "class." + number ((int64) i);
        PClassInfo plain {};
        record.add (key + ".getClassInfo", result (factory.getClassInfo (i, &plain)));
        record.add (key + ".cid", uid (plain.cid));
        record.add (key + ".cardinality", number ((int64) plain.cardinality));
        record.add (key + ".category", fieldText (plain.category));
        record.add (key + ".name", fieldText (plain.name));

        if (factory2 != nullptr)
        {
            PClassInfo2 info2 {};
            record.add (key + ".info2.getClassInfo2", result (factory2->getClassInfo2 (i, &info2)));
            record.add (key + ".info2.cid", uid (info2.cid));
            record.add (key + ".info2.cardinality", number ((int64) info2.cardinality));
            record.add (key + ".info2.category", fieldText (info2.category));
            record.add (key + ".info2.name", fieldText (info2.name));
            record.add (key + ".info2.classFlags", classFlags (info2.classFlags));
            record.add (key + ".info2.subCategories", fieldText (info2.subCategories));
            record.add (key + ".info2.vendor", fieldText (info2.vendor));
            record.add (key + ".info2.version", fieldText (info2.version));
            record.add (key + ".info2.sdkVersion", fieldText (info2.sdkVersion));
        }
        if (factory3 != nullptr)
        {
            // The name, vendor and versions are UTF-16 here while the category and subcategories
            // are still char8, so both fieldText overloads are used in this block.
            PClassInfoW infoW {};
            record.add (key + ".infoW.getClassInfoUnicode", result (factory3->getClassInfoUnicode (i, &infoW)));
            record.add (key + ".infoW.cid", uid (infoW.cid));
            record.add (key + ".infoW.cardinality", number ((int64) infoW.cardinality));
            record.add (key + ".infoW.category", fieldText (infoW.category));
            record.add (key + ".infoW.name", fieldText (infoW.name));
            record.add (key + ".infoW.classFlags", classFlags (infoW.classFlags));
            record.add (key + ".infoW.subCategories", fieldText (infoW.subCategories));
            record.add (key + ".infoW.vendor", fieldText (infoW.vendor));
            record.add (key + ".infoW.version", fieldText (infoW.version));
            record.add (key + ".infoW.sdkVersion", fieldText (infoW.sdkVersion));
        }
    }
    if (factory2 != nullptr)
        factory2->release();
    if (factory3 != nullptr)
        factory3->release();
}

// Goes through audio inputs, audio outputs, event inputs and event outputs in that order, and
// writes a count for each even when it is zero. A null processor drops just the lines on speaker
// arrangements.
void recordBuses (Record& record, Vst::IComponent& component, Vst::IAudioProcessor* processor)
{
    for (const auto media : { Vst::kAudio, Vst::kEvent })
        for (const auto direction : { Vst::kInput, Vst::kOutput })
        {
            // Together with the index below this gives keys such as
            // bus.audio.output.0.channelCount.
            const std::string key =
                std::string ("bus.") + (media == Vst::kAudio ? "audio" : "event") + (direction == Vst::kInput ? ".input" : ".output");
            const int32 count = component.getBusCount (media, direction);
            record.add (key + ".count", number ((int64) count));
            for (int32 i = 0; i < count; ++i)
            {
                const auto bus = key + "." + number ((int64) i);
                Vst::BusInfo info {};
                record.add (bus + ".getBusInfo", result (component.getBusInfo (media, direction, i, info)));
                record.add (bus + ".mediaType", number ((int64) info.mediaType));
                record.add (bus + ".direction", number ((int64) info.direction));
                record.add (bus + ".channelCount", number ((int64) info.channelCount));
                record.add (bus + ".name", fieldText (info.name));
                // A type other than main or aux is written as its number, so an unexpected one is
                // still recorded.
                record.add (bus + ".busType", info.busType == Vst::kMain  ? "kMain"
                                              : info.busType == Vst::kAux ? "kAux"
                                                                          : number ((int64) info.busType));
                record.add (bus + ".flags", flagsText (info.flags, { { Vst::BusInfo::kDefaultActive, "kDefaultActive" },
                                                                     { Vst::BusInfo::kIsControlVoltage, "kIsControlVoltage" } }));
                // Event buses have no speakers, so the processor is asked about audio buses alone.
                if (media == Vst::kAudio && processor != nullptr)
                {
                    Vst::SpeakerArrangement arrangement = 0;
                    record.add (bus + ".getBusArrangement", result (processor->getBusArrangement (direction, i, arrangement)));
                    // The arrangement is a mask with one bit a speaker: left and right together,
                    // the stereo pair, are 0x3.
                    record.add (bus + ".arrangement", platform::formatString ("0x%llX", (unsigned long long) arrangement));
                }
            }
        }
}

// The order of the questions is part of the record: the latency is read before processing is set
// up and the tail after it. Either answer may depend on the setup, so moving a line can change
// what is read.
void recordProcessor (Record& record, Vst::IAudioProcessor& processor)
{
    record.add ("processor.canProcessSampleSize.32", result (processor.canProcessSampleSize (Vst::kSample32)));
    record.add ("processor.canProcessSampleSize.64", result (processor.canProcessSampleSize (Vst::kSample64)));
    record.add ("processor.latencySamples", number ((int64) processor.getLatencySamples()));
    // A fixed setup of 32-bit samples, 512 samples a block at most and 48000 Hz, so the answers do
    // not vary with the machine. The format wants this call made while the component is inactive.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
    record.add ("processor.setupProcessing.48000.512", result (processor.setupProcessing (setup)));
    record.add ("processor.tailSamples", number ((int64) processor.getTailSamples()));
    // Without the interface no line is written here; the component's interface lines already say
    // "no".
    if (auto* requirements = ask<Vst::IProcessContextRequirements> (&processor, Vst::IProcessContextRequirements_iid))
    {
        record.add ("processor.processContextRequirements",
                    platform::formatString ("0x%X", (unsigned) requirements->getProcessContextRequirements()));
        requirements->release();
    }
}

// Each parameter's value as the controller shows it now, and its text.
void recordValues (Record& record, const std::string& prefix, Vst::IEditController& controller)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        // The answer goes unrecorded here, as recordParameters writes the answer to this same
        // question for each index.
        controller.getParameterInfo (i, info);
        const auto key = prefix + "." + number ((int64) i);
        const double value = controller.getParamNormalized (info.id);
        record.add (key + ".value", number (value));
        Vst::String128 text {};
        // The text is asked for the value just read, so the two lines of a parameter describe the
        // same moment.
        const auto answer = controller.getParamStringByValue (info.id, value, text);
        // A text is written in quotes and a refusal as a bare result name, so the two cannot be
        // confused.
        record.add (key + ".text", answer == kResultOk ? fieldText (text) : result (answer));
    }
}

// Keys go by index and not by id, so a parameter inserted in the middle shifts the keys of all
// that follow, and the diff shows it as a change to each of them.
void recordParameters (Record& record, Vst::IEditController& controller)
{
    const int32 count = controller.getParameterCount();
    record.add ("controller.parameters", number ((int64) count));
    for (int32 i = 0; i < count; ++i)
    {
        const auto key = "parameter." + number ((int64) i);
        Vst::ParameterInfo info {};
        record.add (key + ".getParameterInfo", result (controller.getParameterInfo (i, info)));
        record.add (key + ".id", parameterId (info.id));
        record.add (key + ".title", fieldText (info.title));
        record.add (key + ".shortTitle", fieldText (info.shortTitle));
        record.add (key + ".units", fieldText (info.units));
        record.add (key + ".stepCount", number ((int64) info.stepCount));
        record.add (key + ".defaultNormalizedValue", number (info.defaultNormalizedValue));
        record.add (key + ".unitId", number ((int64) info.unitId));
        record.add (key + ".flags", flagsText ((uint32) info.flags, { { Vst::ParameterInfo::kCanAutomate, "kCanAutomate" },
                                                                      { Vst::ParameterInfo::kIsReadOnly, "kIsReadOnly" },
                                                                      { Vst::ParameterInfo::kIsWrapAround, "kIsWrapAround" },
                                                                      { Vst::ParameterInfo::kIsList, "kIsList" },
                                                                      { Vst::ParameterInfo::kIsHidden, "kIsHidden" },
                                                                      { Vst::ParameterInfo::kIsProgramChange, "kIsProgramChange" },
                                                                      { Vst::ParameterInfo::kIsBypass, "kIsBypass" } }));
    }
    // Must run before any state is restored, for these are the values a fresh instance shows;
    // readWhatAHostReads calls recordValues again, under another prefix, after the restore.
    recordValues (record, "parameter.initial", controller);
}

// Writes the units and then the program lists. A unit names its list by programListId, which
// corresponds to a list's id below and not to its index. A controller without the interface adds
// no lines here.
void recordUnits (Record& record, Vst::IEditController& controller)
{
    auto* units = ask<Vst::IUnitInfo> (&controller, Vst::IUnitInfo_iid);
    if (units == nullptr)
        return;
    const int32 unitCount = units->getUnitCount();
    record.add ("units.count", number ((int64) unitCount));
    for (int32 i = 0; i < unitCount; ++i)
    {
        const auto key = "unit." + number ((int64) i);
        Vst::UnitInfo info {};
        record.add (key + ".getUnitInfo", result (units->getUnitInfo (i, info)));
        record.add (key + ".id", number ((int64) info.id));
        record.add (key + ".parentUnitId", number ((int64) info.parentUnitId));
        record.add (key + ".name", fieldText (info.name));
        record.add (key + ".programListId", number ((int64) info.programListId));
    }
    record.add ("units.selectedUnit", number ((int64) units->getSelectedUnit()));

    const int32 listCount = units->getProgramListCount();
    record.add ("programLists.count", number ((int64) listCount));
    for (int32 i = 0; i < listCount; ++i)
    {
        const auto key = "programList." + number ((int64) i);
        Vst::ProgramListInfo info {};
        record.add (key + ".getProgramListInfo", result (units->getProgramListInfo (i, info)));
        record.add (key + ".id", number ((int64) info.id));
        record.add (key + ".name", fieldText (info.name));
        record.add (key + ".programCount", number ((int64) info.programCount));
        // If the list's description could not be read, the zeroed programCount keeps this loop
        // from running.
        for (int32 p = 0; p < info.programCount; ++p)
        {
            Vst::String128 name {};
            // Names are asked for by the list's id and the program's index, so the list index i
            // would be the wrong first argument whenever the two differ.
            const auto answer = units->getProgramName (info.id, p, name);
            record.add (key + ".program." + number ((int64) p) + ".name", answer == kResultOk ? fieldText (name) : result (answer));
            record.add (key + ".program." + number ((int64) p) + ".hasProgramPitchNames",
                        result (units->hasProgramPitchNames (info.id, p)));
        }
    }
    units->release();
}

// Every assignment that answers kResultTrue, one bus and one channel past those the component
// declares, so that one answered there shows too.
void recordMidiMapping (Record& record, Vst::IEditController& controller, int32 eventInputs)
{
    auto* mapping = ask<Vst::IMidiMapping> (&controller, Vst::IMidiMapping_iid);
    if (mapping == nullptr)
        return;
    constexpr int16 channels = 16;
    int assigned = 0;
    // The bounds are inclusive on purpose, to reach the extra bus and channel. With one event
    // input it asks about buses 0 and 1, channels 0 to 16 and controllers 0 to 132, which makes 2
    // x 17 x 133 = 4522 questions.
    for (int32 bus = 0; bus <= eventInputs; ++bus)
        for (int16 channel = 0; channel <= channels; ++channel)
            for (int32 cc = 0; cc <= Vst::kCtrlQuarterFrame; ++cc)
            {
                // Reset for each question, so an assignment that answers yes without setting an id
                // is recorded as kNoParamId and not as the id found before it.
                Vst::ParamID id = Vst::kNoParamId;
                if (mapping->getMidiControllerAssignment (bus, channel, (Vst::CtrlNumber) cc, id) != kResultTrue)
                    continue;
                ++assigned;
                record.add (platform::formatString ("midiMapping.bus.%d.channel.%d.controller.%d", (int) bus, (int) channel, (int) cc),
                            parameterId (id));
            }
    // The total is written even when it is zero, which tells a controller that maps nothing from
    // one without the interface.
    record.add ("midiMapping.assigned", number ((int64) assigned));
    mapping->release();
}

// The answer of getState is dropped: a component that fails and writes nothing gives an empty
// vector, which the record shows as size 0.
std::vector<uint8_t> stateOf (Vst::IComponent& component)
{
    rawhost::MemoryStream stream;
    component.getState (&stream);
    return stream.data;
}

// The answer is passed out separately because an empty state is ambiguous by itself: the
// controller may have succeeded with nothing to save, or may not support the call.
std::vector<uint8_t> stateOf (Vst::IEditController& controller, tresult& answer)
{
    rawhost::MemoryStream stream;
    answer = controller.getState (&stream);
    return stream.data;
}

// Reads everything the record holds from the bundle, as a host does, in a module of its own.
std::string readWhatAHostReads (const std::vector<uint8_t>& savedState)
{
    Record record;
    // Declared before the pair, so it is destroyed after it: the component and the controller are
    // gone before the factory and its module are let go. Swapping the two would run the objects'
    // release in a library that may no longer be loaded.
    rawhost::HeldVst3Factory held (ORRINVALE_VST3);
    if (held.factory == nullptr)
    {
        // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in
        // a function that returns a string. The empty result then tells the caller that the read
        // failed.
        ADD_FAILURE() << "no factory: " << held.module.library.getError();
        return {};
    }
    recordFactory (record, *held.factory);

    rawhost::Vst3Pair pair (held.factory);
    if (! pair.isReady())
    {
        ADD_FAILURE() << pair.error;
        return {};
    }
    // These references borrow from the pair and are not released here.
    auto& component = *pair.component;
    auto& controller = *pair.controller;

    TUID controllerClass {};
    record.add ("component.getControllerClassId", result (component.getControllerClassId (controllerClass)));
    record.add ("component.controllerClassId", uid (controllerClass));
    recordInterfaces (record, "component", &component);
    recordInterfaces (record, "controller", &controller);

    // This is a reference beyond those of the pair, released at the end of the function, while the
    // pair still holds the component.
    auto* processor = ask<Vst::IAudioProcessor> (&component, Vst::IAudioProcessor_iid);
    recordBuses (record, component, processor);
    if (processor != nullptr)
        recordProcessor (record, *processor);

    // The parameters, units, mapping and initial states are all read before the saved state goes
    // in below. After that point the instance is no longer a fresh one, so lines about a new
    // instance belong above it.
    recordParameters (record, controller);
    recordUnits (record, controller);
    // The mapping is asked of the controller, but the number of event inputs is known to the
    // component, so it is passed along.
    recordMidiMapping (record, controller, component.getBusCount (Vst::kEvent, Vst::kInput));

    // What a fresh instance saves, and what its controller saves beside it.
    record.addBytes ("state.initial.component", stateOf (component));
    tresult controllerAnswer = kResultOk;
    const auto controllerState = stateOf (controller, controllerAnswer);
    record.add ("state.initial.controller.getState", result (controllerAnswer));
    record.addBytes ("state.initial.controller", controllerState);

    // A session reopened: the saved state restored, then handed to the controller, whose values a
    // host then shows.
    {
        // The component and the controller each get a stream of their own, because reading moves
        // the position: a shared one would leave the controller to start where the component
        // stopped.
        rawhost::MemoryStream stream (savedState);
        record.add ("state.saved.component.setState", result (component.setState (&stream)));
    }
    {
        rawhost::MemoryStream stream (savedState);
        record.add ("state.saved.controller.setComponentState", result (controller.setComponentState (&stream)));
    }
    recordValues (record, "state.saved.parameter", controller);

    if (processor != nullptr)
        processor->release();
    return record.text;
}

// The lines of `actual` that differ from `expected`, as a unified diff would mark them (without
// context): the test's message when the record no longer holds.
std::string differences (const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    // Longest common subsequence over the lines; the records are a few thousand lines.
    const size_t n = expected.size(), m = actual.size();
    // common[i][j] is the length of the longest common subsequence of expected from line i and
    // actual from line j. The extra row and column of zeros stand for an exhausted side. The table
    // takes four bytes a cell, so two records of 3000 lines need about 36 MB.
    std::vector<std::vector<uint32_t>> common (n + 1, std::vector<uint32_t> (m + 1, 0));
    // Filled from the end, since each cell needs the ones below and to the right. Testing before
    // decrementing lets the unsigned index reach 0 without wrapping round.
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1 : std::max (common[i + 1][j], common[i][j + 1]);
    std::string out;
    int shown = 0;
    // Limits the changed lines in the message; equal lines are passed over without counting.
    constexpr int maxShown = 60;
    size_t i = 0, j = 0;
    while ((i < n || j < m) && shown < maxShown)
    {
        // Equal lines advance both sides; otherwise the side whose removal keeps more in common is
        // written, a recorded line first on a tie. For A B C against A X C this gives "- B" and
        // then "+ X". The test of j == m has to precede the table lookup, which would otherwise
        // read past the last column.
        if (i < n && j < m && expected[i] == actual[j])
            ++i, ++j;
        else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1]))
            out += "- " + expected[i++] + "\n", ++shown;
        else
            out += "+ " + actual[j++] + "\n", ++shown;
    }
    if (shown == maxShown)
        out += "... (more)\n";
    return out;
}

// Compares what was read with the record, line by line.
void expectAsRecorded (const std::string& actual)
{
    const auto recorded = readFile (recordPath);
    // The assertion leaves this function alone and not the calling test, so a caller that adds
    // steps after it must not count on the record having been found.
    ASSERT_FALSE (recorded.empty()) << "no record at " << recordPath << "; ORRINVALE_REWRITE_VST3_RECORD=1 writes it";
    const auto expectedLines = linesOf (std::string (recorded.begin(), recorded.end()));
    const auto actualLines = linesOf (actual);
    // A plain truth check is used because EXPECT_EQ would print both records in full. The message
    // is evaluated just when the check fails, so the large table in differences costs nothing on a
    // pass.
    EXPECT_TRUE (expectedLines == actualLines)
        << "what a VST3 host reads differs from " << recordPath << " (- recorded, + read now):\n"
        << differences (expectedLines, actualLines)
        << "If the change is meant, write the record again with ORRINVALE_REWRITE_VST3_RECORD=1 and review its diff.";
}
} // namespace

// Every fact a host reads matches the record, which a change to the factory, the classes, the
// buses, the parameters, the programs, the MIDI mapping or the states breaks line by line.
TEST (OrrinvaleVst3HostRecord, WhatAHostReadsIsAsRecorded)
{
    // The saved state is an input to the read and not merely something to compare, so the test
    // stops without it, even when the record is to be rewritten.
    const auto saved = readFile (savedStatePath);
    ASSERT_FALSE (saved.empty()) << "no saved state at " << savedStatePath;
    const auto actual = readWhatAHostReads (saved);
    // Comes before the rewrite, so a read that failed cannot replace the record with an empty
    // file.
    ASSERT_FALSE (actual.empty());
    if (asked ("ORRINVALE_REWRITE_VST3_RECORD"))
    {
        ASSERT_TRUE (writeFile (recordPath, actual)) << recordPath;
        // Skipping also leaves the test, so a run that rewrites the record is reported as skipped
        // and not as a comparison that passed.
        GTEST_SKIP() << "wrote " << recordPath << ": review its diff before committing it";
    }
    expectAsRecorded (actual);
}

// A host in a user's comma locale reads the same: neither the record's numbers nor the
// instrument's texts (the MIDI controller parameters' among them) follow LC_NUMERIC.
TEST (OrrinvaleVst3HostRecord, WhatAHostReadsIsAsRecordedInACommaLocale)
{
    const auto saved = readFile (savedStatePath);
    ASSERT_FALSE (saved.empty()) << "no saved state at " << savedStatePath;

    // Stays in scope to the end of the test, so the instrument is loaded, read and compared under
    // this locale. A number written with it would appear as 0,25 and differ from the recorded
    // 0.25.
    const testsupport::CommaLocale comma;
    // Without this check, a machine that lacks such a locale would pass while testing nothing new.
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    expectAsRecorded (readWhatAHostReads (saved));
}

// A session saved with the instrument reopens unchanged: the component state it saved (program 2
// picked, then two values set by the host's automation) loads, and saves again byte for byte, the
// controller shows its values, and the controller's own state stays empty as it was.
TEST (OrrinvaleVst3HostRecord, ASavedComponentStateLoadsAndSavesAgainByteForByte)
{
    constexpr int savedProgram = 2;
    // Positions in the parameter list, not parameter ids. The same positions index the values
    // stored in the state and the ids the controller lists, so the test relies on all three having
    // the same order.
    constexpr int firstEdited = 3, secondEdited = 7;
    // 0.25 is exact in binary and 0.8 is not, so the second value also catches a loss of precision
    // on the way through the state.
    constexpr float firstValue = 0.25f, secondValue = 0.8f;

    if (asked ("ORRINVALE_REWRITE_VST3_SAVED_STATE"))
    {
        rawhost::Vst3Host host (ORRINVALE_VST3);
        ASSERT_TRUE (host.isReady());
        host.selectProgram (savedProgram);
        rawhost::ParameterChanges changes;
        changes.add (host.parameterIds[firstEdited], firstValue);
        changes.add (host.parameterIds[secondEdited], secondValue);
        // Parameter changes travel to a VST3 processor with a block to process, so this call has
        // to come before the state is taken, or the two edits would not be in it.
        ASSERT_TRUE (host.render (1, false, &changes));
        const auto state = host.getState();
        ASSERT_TRUE (writeFile (savedStatePath, std::string (state.begin(), state.end()))) << savedStatePath;
        // The checks below do not run in this case; a second run without the switch tests the file
        // just written.
        GTEST_SKIP() << "wrote " << savedStatePath;
    }

    const auto saved = readFile (savedStatePath);
    ASSERT_FALSE (saved.empty()) << "no saved state at " << savedStatePath;
    // What the state holds, read from its bytes: so the restore below has something to change.
    const juce::MemoryBlock block (saved.data(), saved.size());
    EXPECT_EQ (statechunk::programIndex (block), savedProgram);
    const auto values = statechunk::payloadValues (block);
    // Asserted and not merely expected, because the next lines index into the vector.
    ASSERT_EQ (values.size(), (size_t) statechunk::numParameters);
    // Compared without a tolerance: the state has to hold the very float that was set.
    EXPECT_EQ (values[firstEdited], firstValue);
    EXPECT_EQ (values[secondEdited], secondValue);

    rawhost::Vst3Instance instance (ORRINVALE_VST3);
    ASSERT_TRUE (instance.isReady()) << instance.error;
    ASSERT_NE (stateOf (*instance.component), saved) << "a fresh instance already saves this state: the restore would prove nothing";

    rawhost::MemoryStream restore (saved);
    // The answer is asserted first, so a refused state is reported as that and not as a mismatch
    // of bytes.
    ASSERT_EQ (instance.component->setState (&restore), kResultOk);
    EXPECT_EQ (stateOf (*instance.component), saved);

    // The host hands the state to the controller (which answers as the record says) and shows the
    // values restored; the controller keeps no state of its own.
    rawhost::MemoryStream handed (saved);
    instance.controller->setComponentState (&handed);
    tresult answer = kResultOk;
    EXPECT_TRUE (stateOf (*instance.controller, answer).empty());
    const auto ids = rawhost::listParameters (*instance.controller).ids;
    // The highest index used below is 7, so at least eight parameters are needed.
    ASSERT_GT (ids.size(), (size_t) secondEdited);
    // The controller answers in double. Narrowing to float is needed for 0.8f, which widens to
    // about 0.800000012 and would not equal a double of 0.8; it also absorbs rounding beyond float
    // precision.
    EXPECT_EQ ((float) instance.controller->getParamNormalized (ids[firstEdited]), firstValue);
    EXPECT_EQ ((float) instance.controller->getParamNormalized (ids[secondEdited]), secondValue);
}

// Every interface the component and the controller answer is that object: asked for FUnknown it
// gives the object's own, and it counts the object's references. Besides the format's interfaces,
// the id of a readiness interface the component once answered for tests, an object of its own that
// counted nothing (tests now ask through an entry of the module that no host reads).
TEST (OrrinvaleVst3HostRecord, EveryInterfaceAnObjectAnswersIsThatObject)
{
    // Static because the Interface entry below keeps a reference to it and not a copy.
    static const TUID formerReadinessIid = INLINE_UID (0x6b1e2f40, 0x9a3c4d51, 0xb7e80c2d, 0x5f4a3e19);
    // A copy, so the extra id is tried in this test and adds no line to the record.
    std::vector<Interface> interfaces (std::begin (probedInterfaces), std::end (probedInterfaces));
    interfaces.push_back ({ "a readiness interface for tests", formerReadinessIid });

    rawhost::Vst3Instance instance (ORRINVALE_VST3);
    ASSERT_TRUE (instance.isReady()) << instance.error;
    // The casts give both pointers one type, which the braced list needs in order to be looped
    // over.
    for (auto* object : { static_cast<FUnknown*> (instance.component), static_cast<FUnknown*> (instance.controller) })
    {
        // By the rule for queryInterface, an object gives the same FUnknown pointer each time it
        // is asked, so comparing these pointers tells whether two interfaces belong to one object.
        auto* identity = ask<FUnknown> (object, FUnknown_iid);
        ASSERT_NE (identity, nullptr);
        for (const auto& i : interfaces)
        {
            SCOPED_TRACE (i.name);
            auto* found = ask<FUnknown> (object, i.iid);
            if (found == nullptr)
                continue;
            auto* itsIdentity = ask<FUnknown> (found, FUnknown_iid);
            EXPECT_EQ (itsIdentity, identity) << "not the object";
            // addRef returns the new count and the release puts it back. If the object stands at
            // 5, both ways must report 6. An interface that counts nothing and answers a constant
            // 1 would give 1 against 6. This relies on nothing else taking or dropping a reference
            // in between.
            const auto countedThere = found->addRef();
            found->release();
            const auto countedHere = object->addRef();
            object->release();
            EXPECT_EQ (countedThere, countedHere) << "its references are not the object's";
            // Null when the interface refused FUnknown, which the identity check above has already
            // reported.
            if (itsIdentity != nullptr)
                itsIdentity->release();
            // Gives back the reference ask took, so the count is the same again when the next
            // interface is tried.
            found->release();
        }
        identity->release();
    }
}
