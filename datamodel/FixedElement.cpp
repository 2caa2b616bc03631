/*
 * Turns definition texts into constant elements, and implements an integer selector backed by a
 * local storage. A text is cut into tokens, checked against a fixed pattern of keywords and
 * unquoted; an element is made only if all of it fits. The selector works on its own copy of the
 * value: it reads the storage when one is attached and writes back when that storage is replaced
 * or removed, or when the selector is destroyed.
 */
#include "datamodel/FixedElement.h"

namespace
{
// Cuts at every space outside single quotes; quotes stay in the tokens.
juce::StringArray tokenise (const juce::String& text)
{
    // The text name 'Low Cut' value 3 gives four tokens: name, 'Low Cut', value and 3. A doubled
    // or trailing space adds an empty token, which counts towards the 18 that parse expects.
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;

    juce::String current;
    bool quoted = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\'')
            quoted = ! quoted;

        if (c == ' ' && ! quoted)
        {
            tokens.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }
    tokens.add (current);
    return tokens;
}

juce::String unquote (const juce::String& token)
{
    auto t = token.trimStart();
    if (! (t.startsWithChar ('\'') || t.startsWithChar ('"')))
        return token;

    t = t.substring (1);
    if (t.endsWithChar ('\'') || t.endsWithChar ('"'))
        t = t.dropLastCharacters (1);
    return t;
}
} // namespace

std::optional<FixedElement::Definition> FixedElement::parse (const juce::String& text)
{
    const auto tokens = tokenise (text);
    if (tokens.size() != 18)
        return std::nullopt;

    static const std::pair<int, const char*> keywords[] = { { 0, "displayRange" },    { 3, "valueRange" },    { 6, "fineIncrement" },
                                                            { 8, "coarseIncrement" }, { 10, "defaultValue" }, { 12, "displayString" },
                                                            { 14, "name" },           { 16, "value" } };
    for (auto& [index, keyword] : keywords)
        if (tokens[index] != keyword)
            return std::nullopt;

    // Text that is no number reads as 0, so only the count and the keywords can make parse fail.
    auto number = [&] (int i) { return tokens[i].getDoubleValue(); };

    Definition s;
    s.displayRange = { number (1), number (2) };
    s.valueRange = { number (4), number (5) };
    s.fineIncrement = number (7);
    s.coarseIncrement = number (9);
    s.defaultValue = number (11);
    s.displayString = unquote (tokens[13]);
    s.name = unquote (tokens[15]);
    s.value = number (17);
    return s;
}

std::shared_ptr<NumericDataModelElement> FixedDataModel::createElement (const juce::String& definition)
{
    if (auto s = FixedElement::parse (definition))
        return std::make_shared<FixedElement> (*s);
    return {};
}

//==============================================================================
LocalElement::LocalElement (juce::String storageKey, uint32_t numPositions, uint32_t defaultPosition)
    : name (std::move (storageKey)), count (numPositions), defaultIndex (defaultPosition), current (defaultPosition)
{
    storage.connectOldNew (this, &LocalElement::storageChanged, static_cast<TypedSignalListener<void>*> (this));
}

LocalElement::~LocalElement()
{
    if (auto s = storage.get())
        s->set (name, (int) current);
}

juce::Range<double> LocalElement::getValueRange()
{
    // count - 1 as an unsigned 32-bit number, as the storage format has it.
    return { 0.0, (double) (uint32_t) (count - 1u) };
}

void LocalElement::setValue (double value)
{
    // NaN fails both comparisons below, so it must be replaced before the conversion to unsigned.
    // With count 4, both 2.5 and 9 become 3.
    if (std::isnan (value))
        value = 0.0;

    const double top = (double) (uint32_t) (count - 1u);
    const double clamped = value > top ? top : (value < 0.0 ? 0.0 : value);
    current = (uint32_t) roundHalfAwayFromZero (clamped);
    notify (&ElementListener::valueChanged);
}

void LocalElement::storageChanged (std::shared_ptr<LocalStorageInterface> oldStorage, std::shared_ptr<LocalStorageInterface> newStorage)
{
    // The current value must be saved before the new storage overwrites it.
    if (oldStorage != nullptr)
        oldStorage->set (name, (int) current);

    if (newStorage != nullptr)
    {
        const auto stored = newStorage->get (name);
        current = stored.has_value() ? (uint32_t) *stored : defaultIndex;
        // A negative stored number wraps to a large one in the cast, so this test catches it too:
        // with count 4, -1 becomes 4294967295 and gives defaultIndex.
        if (current >= count)
            current = defaultIndex;
    }
    else
    {
        current = defaultIndex;
    }

    // Swapping one storage for another leaves isValid() as it was, so only the value is announced.
    if (oldStorage != nullptr && newStorage != nullptr)
        notify (&ElementListener::valueChanged);
    else
        notify (&ElementListener::validityChanged);
}
