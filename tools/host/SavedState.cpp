/*
 * Turns saved plug-in state bytes into the pieces a plug-in takes, and VST3 pieces back into the
 * form JUCE's hosting reads. The opening four bytes choose the form: readVst3 hands over to
 * readHosted or readPreset, or takes the bytes raw, then checks the JUCE trailer of the component
 * that came out; readVst2 tells a bank or program file from a bare chunk. Problems travel as text,
 * empty meaning success. The result may be partly filled when text comes back, so look at the text
 * first. Nothing is kept between calls.
 */
#include "tools/host/SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace orrinvale::host::savedstate
{

namespace
{
// JUCE's binary XML (AudioProcessor::copyXmlToBinary) opens with this word, little-endian.
constexpr char hostedMagic[] = { 'V', 'C', '2', '!' };

// A VST3 preset: "VST3", version (int32), class id (32 hex digits), offset of the chunk list
// (int64); at that offset "List", the count (int32) and per chunk its id, offset and size (int64s).
// Numbers are little-endian.
constexpr std::size_t presetHeaderBytes = 4 + 4 + 32 + 8, presetClassIdAt = 8, presetClassIdBytes = 32, presetListOffsetAt = 40;
constexpr std::size_t presetListHeaderBytes = 8, presetListEntryBytes = 4 + 8 + 8;

// JUCE's trailer after a plug-in's component state: a zero word, its private data, the data's
// size (int64, little-endian), then this text without its terminator.
constexpr char jucePrivateDataTag[] = "JUCEPrivateData";
// sizeof counts the terminator, which the trailer does not store, so 15 bytes remain.
constexpr std::size_t jucePrivateDataTagBytes = sizeof (jucePrivateDataTag) - 1;

// A bank or program file: big-endian numbers after "CcnK". The chunk's size comes after the
// common fields and either 128 reserved bytes (a bank) or a 28-byte program name (a program).
constexpr std::size_t fxCommonBytes = 7 * 4, fxKindAt = 8, fxIdAt = 16;
// A bank's size field is at 28 + 128 = 156 and a program's at 28 + 28 = 56; the chunk itself
// starts four bytes later, at 160 or 60.
constexpr std::size_t fxBankChunkSizeAt = fxCommonBytes + 128, fxProgramChunkSizeAt = fxCommonBytes + 28;

// The size is tested first, so memcmp never reads past a short or empty block.
bool startsWith (const void* data, std::size_t size, const char* tag, std::size_t tagBytes)
{
    return size >= tagBytes && std::memcmp (data, tag, tagBytes) == 0;
}

// These readers check no bounds: the caller must know the bytes are there. The signed result lets
// a size with its top bit set show as negative, which fits() refuses.
std::int64_t littleEndian64 (const char* at) { return (std::int64_t) juce::ByteOrder::littleEndianInt64 (at); }
std::int32_t littleEndian32 (const char* at) { return (std::int32_t) juce::ByteOrder::littleEndianInt (at); }
std::int32_t bigEndian32 (const char* at) { return (std::int32_t) juce::ByteOrder::bigEndianInt (at); }

// Whether [offset, offset + length) lies within `size` bytes, without overflow.
bool fits (std::int64_t offset, std::int64_t length, std::size_t size)
{
    // The length is compared with what is left after the offset, because offset + length could
    // overflow. The subtraction cannot wrap, as offset <= size is already known. Offset 40 and
    // length 10 in 48 bytes fail: 10 > 8.
    return offset >= 0 && length >= 0 && (std::uint64_t) offset <= size && (std::uint64_t) length <= size - (std::uint64_t) offset;
}

juce::String bytesText (std::size_t n) { return juce::String ((juce::int64) n) + (n == 1 ? " byte" : " bytes"); }

// Undoes toHostedVst3State. The component is required and must not be empty; the controller is
// optional, but one that is present and does not decode fails the whole state.
juce::String readHosted (const char* bytes, std::size_t size, Vst3State& state)
{
    // The size parameter is an int, so a larger size is capped rather than cast to a negative
    // number.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        return "it opens as a state this host saved, but its XML is damaged or not a VST3 plug-in's state";
    const auto* component = xml->getChildByName ("IComponent");
    if (component == nullptr || ! state.component.fromBase64Encoding (component->getAllSubText()) || state.component.isEmpty())
        return "it is a state this host saved, but it holds no component state";
    if (const auto* controller = xml->getChildByName ("IEditController"))
    {
        if (! state.controller.fromBase64Encoding (controller->getAllSubText()))
            return "it is a state this host saved, but its controller state is damaged";
        state.hasController = true;
    }
    return {};
}

// Each check makes the next read possible: the header's length, the class, the place of the list,
// the room for its entries, then each chunk's range.
juce::String readPreset (const char* bytes, std::size_t size, const juce::String& classId, Vst3State& state)
{
    if (size < presetHeaderBytes)
        return "it opens as a VST3 preset but ends within its header (" + bytesText (size) + ")";
    const auto savedClass = juce::String (juce::CharPointer_UTF8 (bytes + presetClassIdAt), presetClassIdBytes);
    // An empty classId skips this check. Case is ignored because hex digits may be written either
    // way.
    if (classId.isNotEmpty() && ! savedClass.equalsIgnoreCase (classId))
        return "it is a VST3 preset of another plug-in (class " + savedClass + "; this one is " + classId + ")";

    const auto listAt = littleEndian64 (bytes + presetListOffsetAt);
    // The list may not start inside the header, and its eight bytes must fit before memcmp looks
    // at the first four.
    if (listAt < (std::int64_t) presetHeaderBytes || ! fits (listAt, presetListHeaderBytes, size)
        || std::memcmp (bytes + listAt, "List", 4) != 0)
        return "it is a VST3 preset whose chunk list is not where its header says (" + juce::String (listAt) + " of " + bytesText (size)
               + ")";
    const auto count = littleEndian32 (bytes + listAt + 4);
    // The product is taken in 64 bits, where even the largest int32 count times 20 cannot
    // overflow. A list at 148 with 2 chunks has entries from 156 and needs 40 bytes, so the file
    // must hold at least 196.
    if (count < 0
        || ! fits (listAt + (std::int64_t) presetListHeaderBytes, (std::int64_t) count * (std::int64_t) presetListEntryBytes, size))
        return "it is a VST3 preset whose chunk list is damaged (" + juce::String (count) + " chunks)";

    bool hasComponent = false;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const char* entry = bytes + listAt + (std::int64_t) presetListHeaderBytes + (std::int64_t) i * (std::int64_t) presetListEntryBytes;
        const auto offset = littleEndian64 (entry + 4), length = littleEndian64 (entry + 12);
        const auto id = juce::String (juce::CharPointer_UTF8 (entry), 4);
        // Checked for every entry, also those whose id is not used below, so one chunk out of
        // range refuses the preset.
        if (! fits (offset, length, size))
            return "it is a VST3 preset whose chunk '" + id + "' lies outside the file (" + juce::String (offset) + " + "
                   + juce::String (length) + " of " + bytesText (size) + ")";
        // The first chunk of each id counts and later duplicates are passed over. An empty first
        // 'Comp' still counts, and is refused after the loop.
        if (id == "Comp" && ! hasComponent)
        {
            state.component.replaceAll (bytes + offset, (std::size_t) length);
            hasComponent = true;
        }
        else if (id == "Cont" && ! state.hasController)
        {
            state.controller.replaceAll (bytes + offset, (std::size_t) length);
            state.hasController = true;
        }
    }
    if (! hasComponent || state.component.isEmpty())
        return "it is a VST3 preset that holds no component state";
    return {};
}

// The bytes JUCE's trailer takes at the end of a component state: none where it ends without one,
// -1 where the trailer is damaged (why in `problem`).
std::int64_t juceTrailerBytes (const juce::MemoryBlock& component, juce::String& problem)
{
    // The trailer is read backwards from the end, since only its tag has a known place. In a
    // 100-byte state with 5 private bytes the tag is at 85, the size at 77, the data at 72 and the
    // zero word at 64, so the trailer takes 36 bytes.
    const auto* bytes = static_cast<const char*> (component.getData());
    const auto size = component.getSize();
    if (size < jucePrivateDataTagBytes
        || std::memcmp (bytes + size - jucePrivateDataTagBytes, jucePrivateDataTag, jucePrivateDataTagBytes) != 0)
        return 0;
    // The smallest trailer, with no private data: 15 + 2 * 8 = 31 bytes.
    constexpr auto trailerBytes = jucePrivateDataTagBytes + 2 * sizeof (std::int64_t);
    if (size < trailerBytes)
    {
        problem = "its JUCE trailer is cut short (" + bytesText (size) + ")";
        return -1;
    }
    const auto privateBytes = littleEndian64 (bytes + size - jucePrivateDataTagBytes - sizeof (std::int64_t));
    // The subtraction cannot wrap after the check above. This bound also keeps the zero word, read
    // next, inside the block.
    if (privateBytes < 0 || (std::uint64_t) privateBytes > size - trailerBytes)
    {
        problem = "its JUCE trailer is damaged (private data of " + juce::String (privateBytes) + " bytes in a state of " + bytesText (size)
                  + ")";
        return -1;
    }
    if (littleEndian64 (bytes + size - trailerBytes - (std::size_t) privateBytes) != 0)
    {
        problem = "its JUCE trailer is damaged (the word before the private data is not zero)";
        return -1;
    }
    return (std::int64_t) trailerBytes + privateBytes;
}
} // namespace

// Only the preset form is compared with classId; the other two are read without it.
juce::String readVst3 (const void* data, std::size_t size, const juce::String& classId, Vst3State& state)
{
    // Clears what an earlier read left, so hasController cannot stay true for a state without a
    // controller.
    state = {};
    const auto* bytes = static_cast<const char*> (data);
    juce::String problem;
    if (startsWith (data, size, hostedMagic, sizeof (hostedMagic)))
        problem = readHosted (bytes, size, state);
    else if (startsWith (data, size, "VST3", 4))
        problem = readPreset (bytes, size, classId, state);
    else
        state.component.replaceAll (data, size);

    // The component is checked whichever form it came from. The byte count is dropped: no trailer
    // and a whole one are both fine, and only a damaged one sets the problem.
    if (problem.isEmpty())
        juceTrailerBytes (state.component, problem);
    return problem;
}

juce::MemoryBlock withoutJuceTrailer (const juce::MemoryBlock& component)
{
    juce::String problem;
    const auto trailer = juceTrailerBytes (component, problem);
    // Both 0 (no trailer) and -1 (a damaged one) give back the whole component, and the reason for
    // the damage is dropped.
    if (trailer <= 0)
        return component;
    return { component.getData(), component.getSize() - (std::size_t) trailer };
}

// Writes the element names that readHosted looks for, so the two must change together.
juce::MemoryBlock toHostedVst3State (const Vst3State& state)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (state.component.toBase64Encoding());
    // An absent controller gets no element, so that reading the state back leaves hasController
    // false.
    if (state.hasController)
        xml.createNewChildElement ("IEditController")->addTextElement (state.controller.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (xml, hosted);
    return hosted;
}

// The reason for a failure is dropped. A damaged controller also gives an empty block, even though
// the component before it was read.
juce::MemoryBlock componentOfHostedVst3State (const juce::MemoryBlock& hosted)
{
    Vst3State state;
    if (! startsWith (hosted.getData(), hosted.getSize(), hostedMagic, sizeof (hostedMagic))
        || readHosted (static_cast<const char*> (hosted.getData()), hosted.getSize(), state).isNotEmpty())
        return {};
    return state.component;
}

// Bytes without the "CcnK" tag are taken whole as a bank chunk, as isProgram stays false, and no
// id is compared.
juce::String readVst2 (const void* data, std::size_t size, int uniqueId, Vst2Chunk& chunk)
{
    chunk = {};
    const auto* bytes = static_cast<const char*> (data);
    if (! startsWith (data, size, "CcnK", 4))
    {
        chunk.chunk.replaceAll (data, size);
        return {};
    }

    if (size < fxCommonBytes)
        return "it opens as a bank or program file but ends within its header (" + bytesText (size) + ")";
    const auto kind = juce::String (juce::CharPointer_UTF8 (bytes + fxKindAt), 4);
    if (kind == "FxBk" || kind == "FxCk")
        return "it is a " + juce::String (kind == "FxBk" ? "bank" : "program") + " of parameter values ('" + kind
               + "'); this host reads plug-ins' chunks ('FBCh', 'FPCh')";
    if (kind != "FBCh" && kind != "FPCh")
        return "it opens as a bank or program file but is of no kind this host reads (" + describeVst2Id (bigEndian32 (bytes + fxKindAt))
               + ")";
    const auto savedId = bigEndian32 (bytes + fxIdAt);
    // Ids are compared as signed numbers on both sides, so one with its top bit set still matches.
    if (savedId != uniqueId)
        return "it is a " + juce::String (kind == "FBCh" ? "bank" : "program") + " of another plug-in (id " + describeVst2Id (savedId)
               + "; this one is " + describeVst2Id (uniqueId) + ")";

    chunk.isProgram = kind == "FPCh";
    // A program chunk of 1000 bytes starts at 60, so the file needs at least 1060 bytes; bytes
    // after the chunk are ignored.
    const auto sizeAt = chunk.isProgram ? fxProgramChunkSizeAt : fxBankChunkSizeAt;
    const auto chunkAt = sizeAt + 4;
    if (size < chunkAt)
        return "it is a " + juce::String (chunk.isProgram ? "program" : "bank") + " file that ends within its header (" + bytesText (size)
               + ")";
    const auto chunkBytes = bigEndian32 (bytes + sizeAt);
    // The size is signed, so one with its top bit set is negative and fits() refuses it.
    if (! fits ((std::int64_t) chunkAt, chunkBytes, size))
        return "it is a " + juce::String (chunk.isProgram ? "program" : "bank") + " file whose chunk of " + juce::String (chunkBytes)
               + " bytes does not fit in its " + bytesText (size);
    if (chunkBytes == 0)
        return "it is a " + juce::String (chunk.isProgram ? "program" : "bank") + " file with an empty chunk";
    chunk.chunk.replaceAll (bytes + chunkAt, (std::size_t) chunkBytes);
    return {};
}

// Takes the highest byte first: 0x4F727269 gives 'Orri', while 5 has zero bytes and is shown as
// the number.
juce::String describeVst2Id (int uniqueId)
{
    char text[5] = {};
    // Unsigned, so that shifting an id with its top bit set brings in zeros.
    const auto id = (std::uint32_t) uniqueId;
    bool printable = true;
    for (int i = 0; i < 4; ++i)
    {
        text[i] = (char) (id >> (8 * (3 - i)));
        printable = printable && text[i] >= 0x20 && text[i] < 0x7f;
    }
    return printable ? "'" + juce::String (text) + "'" : juce::String (uniqueId);
}
} // namespace orrinvale::host::savedstate
