// Patch records: checking, loading and unloading them, and the engine's name fields.

#include "engine/KalixPatch.h"

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "engine/Kalix.h"
#include "helpers/KalixHelpers.h"
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"

#include <cstdlib>
#include <cstring>

namespace
{
namespace fmt = ContentBankFormat;
namespace pf = PatchFormat;

// Accepts either of two spellings of the mark. The length is tested before the bytes are touched,
// so a size of 0 is refused even with a null pointer.
bool hasMagicAt (const uint8_t* bytes, int64_t size, int64_t offset) noexcept
{
    if (offset + 4 > size)
        return false;
    const uint8_t* m = bytes + offset;
    return std::memcmp (m, "StSS", 4) == 0 || std::memcmp (m, "SStS", 4) == 0;
}

// A fixed-size text field as a terminated string; a field that fills its space without a
// terminator is taken whole.
void copyField (char* dst, const uint8_t* field, int fieldBytes) noexcept
{
    // dst needs room for fieldBytes + 1 characters, the last one for the terminator.
    int n = 0;
    while (n < fieldBytes && field[n] != 0)
        ++n;
    std::memcpy (dst, field, (size_t) n);
    dst[n] = 0;
}

// Cuts the text to fit and always terminates it; a null text gives an empty string. dstSize must
// be at least 1.
void copyTruncated (char* dst, int dstSize, const char* text) noexcept
{
    int n = 0;
    if (text != nullptr)
        while (n < dstSize - 1 && text[n] != 0)
            ++n;
    if (n > 0)
        std::memcpy (dst, text, (size_t) n);
    dst[n] = 0;
}

// The model a record's global 68 selects, or the current one when the stored value is skipped.
int modelAfterLoad (float stored, int currentModel, int fallbackModel) noexcept
{
    // Written as a negated range test so that NaN, which fails every comparison, also counts as
    // skipped. The globals loop in loadPatch skips values by the same rule, and the two must stay
    // alike.
    if (! (stored >= 0.0f && stored <= 1.0f))
        return currentModel;
    // Gives models 0 to 20; a stored 0.35 gives 7. Model 15 is replaced by the fallback.
    const int m = kalix::truncToInt (20.9f * stored);
    return m == 15 ? fallbackModel : m;
}
} // namespace

//==============================================================================
void Kalix::setNameField (int which, const char* text)
{
    switch (which)
    {
        case 0: copyTruncated (patchName, (int) sizeof (patchName), text); return;
        case -9: copyTruncated (patchTexts[0], (int) sizeof (patchTexts[0]), text); return;
        case -10: copyTruncated (patchTexts[1], (int) sizeof (patchTexts[1]), text); return;
        case -7: copyTruncated (patchTexts[2], (int) sizeof (patchTexts[2]), text); return;
        case -8: copyTruncated (patchTexts[3], (int) sizeof (patchTexts[3]), text); return;
        default: break;
    }
    if (which >= -6 && which <= -1)
        copyTruncated (knobNames[which + 6], (int) sizeof (knobNames[0]), text);
    else if (which >= 1 && which <= numElements)
        copyTruncated (elements[which - 1]->name, (int) sizeof (elements[0]->name), text);
}

void Kalix::setContentFlag (bool unloadFirst)
{
    if (content != nullptr)
        content->setUnloadFirst (unloadFirst);
}

//==============================================================================
bool Kalix::loadPatch (const PatchRecord* record, bool guardNotes)
{
    if (guardNotes)
    {
        if (content != nullptr)
            content->setLoadPending (true);
        // Set again at every exit, so that the countdown runs from the end of the load and not
        // from its start.
        patchLoadCountdown = 6;
    }

    // Check the whole record before anything changes: the format puts the clearing steps before
    // the magic test, but clearing for a record that is then refused would throw away every
    // effect and sample of the patch that is playing.
    auto* bytes = record != nullptr ? static_cast<uint8_t*> (record->data) : nullptr;
    uint8_t* base = nullptr;
    int32_t version = 0, count = 0;
    if (record != nullptr)
    {
        // Null data or a size that is not positive counts as an empty record, which then fails the
        // magic test.
        const int64_t size = bytes != nullptr && record->size > 0 ? record->size : 0;
        int64_t start = -1;
        if (hasMagicAt (bytes, size, 0))
            start = 0;
        else if (hasMagicAt (bytes, size, pf::prefixBytes))
            start = pf::prefixBytes;

        // The whole header must be inside the data before any of its fields is read.
        bool accepted = start >= 0 && start + pf::headerBytes <= size;
        if (accepted)
        {
            base = bytes + start;
            version = fmt::readI32 (base + pf::versionOffset);
            count = fmt::readI32 (base + pf::elementCountOffset);
            // The model is worked out ahead from the record, because the permitted element count
            // depends on it and no global may change yet.
            const int newModel = modelAfterLoad (fmt::readF32 (base + pf::globalsOffset + 4 * 68), model, fallbackModel);
            const int limit = newModel == 7 ? 35 : (newModel == 16 ? 37 : numElements);
            // The order matters: the count is known to be between 0 and the limit before it is
            // multiplied, and the product is taken in 64 bits. For models 7 and 16 the limit also
            // bounds the index into their slot maps.
            accepted = version <= pf::lastAcceptedVersion && count >= 0 && count <= limit
                       && (int64_t) count * pf::elementRecordBytes <= size - start - pf::headerBytes;
        }
        if (! accepted)
        {
            if (guardNotes)
                patchLoadCountdown = 6;
            return false;
        }
    }

    // Emptied before any parameter changes and built again once everything is loaded.
    clearEditMap();
    for (int part = 1; part <= numElements; ++part)
        setParameter (part, ElementParameter::PageItemSelect, 1.0f);
    phraseScene = 0;
    lastPhraseEntry = 0;

    if (record == nullptr)
    {
        elementsInUse = 0;
        std::memset (patchName, 0, sizeof (patchName));
        std::memset (patchTexts, 0, sizeof (patchTexts));
        std::memset (knobNames, 0, sizeof (knobNames));
        for (auto& e : elements)
            e->name[0] = 0;
        // The arpeggiator must let go of the phrase before its memory is given up below.
        handPhraseToArpeggiator (nullptr, 0); // no patch, no phrase: nothing it reads is freed
        if (phraseData[0] != nullptr)
        {
            // With content present the memory is handed over for later disposal; only without it
            // is it freed at once.
            if (content != nullptr)
                content->disposeLater (phraseData[0]);
            else
                std::free (phraseData[0]);
            phraseData[0] = nullptr;
            phraseBytes[0] = 0;
        }
        patchWord = 0;
        if (guardNotes)
            patchLoadCountdown = 6;
        return true;
    }

    patchWord = fmt::readI32 (base + pf::attributeOffset);
    // One buffer serves every text field, so text2Bytes has to remain the longest of the field
    // sizes.
    char text[pf::text2Bytes + 1];
    copyField (text, base + pf::nameOffset, pf::nameBytes);
    setNameField (0, text);
    for (int k = 0; k < 6; ++k)
    {
        copyField (text, base + pf::knobNamesOffset + k * pf::knobNameBytes, pf::knobNameBytes);
        setNameField (k - 6, text);
    }
    // The field numbers do not follow the order of the record: texts 1 to 4 go to -9, -10, -7 and
    // -8, which are patchTexts 0 to 3.
    copyField (text, base + pf::text2Offset, pf::text2Bytes);
    setNameField (-10, text);
    copyField (text, base + pf::text1Offset, pf::text1Bytes);
    setNameField (-9, text);
    copyField (text, base + pf::text3Offset, pf::text3Bytes);
    setNameField (-7, text);
    copyField (text, base + pf::text4Offset, pf::text4Bytes);
    setNameField (-8, text);

    for (int i = 0; i < pf::numStoredGlobals; ++i)
    {
        uint8_t* field = base + pf::globalsOffset + 4 * i;
        float v = fmt::readF32 (field);
        if (! (v >= 0.0f && v <= 1.0f))
            continue; // out of range (or NaN): the global keeps its value
        if ((i == 24 && version < pf::version24Fixed) || (i == EngineGlobal::SampleRangeSize && v > 0.99f))
        {
            v = 0.5f;
            // The correction is also written back to the record, so its data agrees with what the
            // engine was given.
            fmt::writeF32 (field, v);
        }
        setParameter (0, i, v);
    }

    // Must come after the globals loop, since global 68 in the record selects the model.
    const bool fixedPlacement = model == 7 || model == 16;
    if (! fixedPlacement)
        elementsInUse = count;

    for (int k = 1; k <= count; ++k)
    {
        // Models 7 and 16 put the k-th record at a part given by their slot map; in the others
        // record k is simply part k.
        const int part = model == 7 ? pf::slotMap52[k - 1] : (model == 16 ? pf::slotMap50[k - 1] : k);
        const uint8_t* element = base + pf::headerBytes + (int64_t) (k - 1) * pf::elementRecordBytes;
        copyField (text, element, pf::elementNameBytes);
        setNameField (part, text);
        for (int j = 0; j < KalixElement::numParameters; ++j)
            setParameter (part, j, fmt::readF32 (element + pf::elementValuesOffset + 4 * j));
    }

    if (! fixedPlacement)
    {
        // Parts beyond the record's count may still hold the previous patch, so they are muted,
        // their selections reset and their names emptied. With a count of 3 this starts at part 4.
        for (int part = count + 1; part <= numElements; ++part)
        {
            setParameter (part, ElementParameter::Mute, 1.0f);
            setParameter (part, ElementParameter::PageBankSelect, 1.0f);
            setParameter (part, ElementParameter::PageItemSelect, 1.0f);
            elements[part - 1]->name[0] = 0;
        }
    }

    // The knobs were first set before the elements were loaded. Setting them again to their own
    // values lets them act on the new elements.
    for (int g : EngineGlobal::knobs)
        setParameter (0, g, globals[g]);
    // These two start from the middle after every load, whatever the globals loop gave them.
    setParameter (0, EngineGlobal::MasterTuneFine, 0.5f);
    setParameter (0, EngineGlobal::DrawbarPercussion, 0.5f);

    buildEditMap();
    expression = 1.0f;

    if (guardNotes)
        patchLoadCountdown = 6;
    return true;
}
