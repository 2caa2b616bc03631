/*
 * Resolves element names that carry modifiers, such as "Hold/Invert/x", into chains of wrapping
 * elements. A name passes through the string-replacing model to the collating model, whose lookups
 * match it against the known forms. Most modifier models then resolve the rest of the name through
 * getElement again, so modifiers can be nested until a name without one reaches the inner model.
 * The models refer to each other by plain reference or pointer, which fixes the order in which
 * they are built and destroyed. A page supplies alternative texts and local storage through
 * initialise, and elements that already exist are updated in place.
 */
#include "datamodel/StandardModifiersDataModel.h"

#include <cstring>
#include <limits>

namespace
{
constexpr int holdIntervalMs = 50;

// A null element still makes a handle. In the lookups below, such a handle means that the form
// matched but gave no element, whereas nullopt means that the name is not of that form.
ElementHandle handleOf (std::shared_ptr<NumericDataModelElement> e) { return ElementHandle (std::move (e), nullptr); }
} // namespace

// Reads the digits at the end of a segment, with a minus sign directly in front of them: "page12"
// gives 12 and "a-3" gives -3. Without trailing digits the result is 0, which callers cannot tell
// from a written 0.
int64_t StandardModifiersDataModel::readTrailingNumber (const juce::String& segment)
{
    int start = segment.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (segment[start - 1]))
        --start;
    if (start == segment.length())
        return 0;

    const bool negative = start > 0 && segment[start - 1] == '-';
    uint64_t magnitude = 0;
    constexpr uint64_t limit = (uint64_t) std::numeric_limits<int64_t>::max();
    for (int i = start; i < segment.length(); ++i)
    {
        const auto digit = (uint64_t) (segment[i] - '0');
        // Tests before multiplying, so the magnitude cannot pass the int64_t maximum. After
        // 922337203685477580 a digit 7 still fits exactly, while 8 stops the loop at the limit.
        // The negative result then also stays in range, at one above the minimum.
        if (magnitude > (limit - digit) / 10)
        {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -(int64_t) magnitude : (int64_t) magnitude;
}

//==============================================================================
// Modifiers of one kind over the element of the rest of the name.
template <typename ElementType>
class StandardModifiersDataModel::ModifierDataModel : public SimpleDataModel<juce::String>
{
public:
    // The resolver passed in is the owning StandardModifiersDataModel, so looking up the rest of a
    // name can meet further modifiers.
    explicit ModifierDataModel (NumericDataModel<juce::String>& resolver) : inner (resolver) {}

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const juce::String& rest) override
    {
        // A name whose rest cannot be resolved gets no wrapper, so one unknown part makes the
        // whole chain null.
        if (auto e = inner.getElement (rest))
            return make (std::move (e));
        return {};
    }

    // Separate from createElement so that HoldingDataModel can pass its clock along and still
    // share the lookup and the null check.
    virtual std::shared_ptr<NumericDataModelElement> make (std::shared_ptr<NumericDataModelElement> e)
    {
        return std::make_shared<ElementType> (std::move (e));
    }

    NumericDataModel<juce::String>& inner;
};

// Holding elements, and the one timer that decays all of their peaks while any is observed.
class StandardModifiersDataModel::HoldingDataModel : public ModifierDataModel<HoldingElement>, private juce::Timer
{
public:
    HoldingDataModel (NumericDataModel<juce::String>& resolver, HoldingElement::Clock c)
        : ModifierDataModel<HoldingElement> (resolver), clock (std::move (c))
    {
        // The timer runs only while hasListeners is true, so holding elements that nobody observes
        // cost no periodic work.
        hasListeners.connect (static_cast<TypedSignalListener<void>*> (this),
                              [this] (bool observed)
                              {
                                  if (observed)
                                      startTimer (holdIntervalMs);
                                  else
                                      stopTimer();
                              });
    }

    // Stops the callbacks while the clock and the elements that they use still exist.
    ~HoldingDataModel() override { stopTimer(); }

    bool timerRunning() const { return isTimerRunning(); }

protected:
    std::shared_ptr<NumericDataModelElement> make (std::shared_ptr<NumericDataModelElement> e) override
    {
        return std::make_shared<HoldingElement> (std::move (e), clock);
    }

private:
    void timerCallback() override
    {
        forEachLiveElement (
            [] (const juce::String&, const std::shared_ptr<NumericDataModelElement>& e)
            {
                if (auto* h = dynamic_cast<HoldingElement*> (e.get()))
                    h->updateHold();
            });
    }

    const HoldingElement::Clock clock;
};

class StandardModifiersDataModel::MaxMinDataModel : public SimpleDataModel<MaxMinHandles<juce::String>>
{
public:
    explicit MaxMinDataModel (NumericDataModel<juce::String>& resolver) : inner (resolver) {}

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const MaxMinHandles<juce::String>& key) override
    {
        // Both operands have to resolve. If the first does not, the second is not looked up at
        // all.
        auto a = inner.getElement (key.first);
        if (a == nullptr)
            return {};
        auto b = inner.getElement (key.second);
        if (b == nullptr)
            return {};
        return std::make_shared<MaxMinElement> (std::move (a), std::move (b), key.isMax);
    }

private:
    NumericDataModel<juce::String>& inner;
};

class StandardModifiersDataModel::IndexedEnablingDataModel : public SimpleDataModel<IndexedEnablingDataModelIndexType<juce::String>>
{
public:
    explicit IndexedEnablingDataModel (NumericDataModel<juce::String>& resolver) : inner (resolver) {}

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const IndexedEnablingDataModelIndexType<juce::String>& key) override
    {
        // The name lookup that builds these keys lets through only counts of at least 2 and
        // indices from 0 to count - 1, so the conversion to size_t cannot meet a negative number.
        if (auto e = inner.getElement (key.name))
            return std::make_shared<IndexedEnablingElement> (key.index, (size_t) key.count, std::move (e));
        return {};
    }

private:
    NumericDataModel<juce::String>& inner;
};

// Page-local choices; every live element follows the page's storage.
class StandardModifiersDataModel::LocalDataModel : public SimpleDataModel<LocalDataModelIndex>
{
public:
    LocalDataModel()
    {
        // Live elements are handed a new storage here, and those made later take the current one
        // in createElement. Both are needed, since elements may be requested before or after a
        // page sets its storage.
        storage.connect (static_cast<TypedSignalListener<void>*> (this),
                         [this] (const std::shared_ptr<LocalStorageInterface>& s)
                         {
                             forEachLiveElement (
                                 [&s] (const LocalDataModelIndex&, const std::shared_ptr<NumericDataModelElement>& e)
                                 {
                                     if (auto* local = dynamic_cast<LocalElement*> (e.get()))
                                         local->storage.set (s);
                                 });
                         });
    }

    Property<std::shared_ptr<LocalStorageInterface>> storage;

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const LocalDataModelIndex& key) override
    {
        // The count becomes part of the element's name, so "Local/3/Filter" gives "Filter - 3" and
        // the same name with another count gives a different one.
        auto e = std::make_shared<LocalElement> (key.name + " - " + juce::String (key.count), (uint32_t) key.count, 0u);
        e->storage.set (storage.get());
        return e;
    }
};

// Wraps every answer of the collating model, under its full name, with the page's
// alternative texts for that name.
class StandardModifiersDataModel::StringReplacingDataModel : public SimpleDataModel<juce::String>
{
public:
    explicit StringReplacingDataModel (NumericDataModel<juce::String>& collatingModel) : inner (collatingModel) {}

    void initialise (const std::map<juce::String, std::vector<juce::String>>* replacements)
    {
        forEachLiveElement ([] (const juce::String&, const std::shared_ptr<NumericDataModelElement>& e)
                            { static_cast<AlternativeStringReplacingElement&> (*e).clearAlternatives(); });

        if (replacements == nullptr)
            return;

        for (auto& [name, list] : *replacements)
        {
            replacementStrings[name] = list;
            // Only wrappers in use can be updated now; for the others, createElement looks the
            // list up when the name is first requested. The cast relies on createElement making no
            // other type.
            if (auto e = findLiveElement (name))
                static_cast<AlternativeStringReplacingElement&> (*e).setAlternatives (list);
        }
    }

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const juce::String& name) override
    {
        // The search in replacementStrings uses the full name, modifiers included, so "Invert/x"
        // and "x" can have different texts.
        auto answer = inner.getElement (name);
        if (answer == nullptr)
            return {};
        auto wrapper = std::make_shared<AlternativeStringReplacingElement> (std::move (answer));
        auto found = replacementStrings.find (name);
        if (found != replacementStrings.end())
            wrapper->setAlternatives (found->second);
        return wrapper;
    }

private:
    NumericDataModel<juce::String>& inner;
    std::unordered_map<juce::String, std::vector<juce::String>> replacementStrings;
};

//==============================================================================
namespace
{
// "Max[first, second]": the two names, or nothing when the syntax does not fit.
std::optional<std::pair<juce::String, juce::String>> splitMaxMin (const juce::String& name, const char* prefix)
{
    // For "Max[a, b]" the opening is "Max[" and the body "a, b", which splits at 1 into "a" and
    // "b". The separator has to occur exactly once, so an operand may carry a prefix, as in
    // "Max[Hold/a, b]", but cannot contain another ", ".
    const juce::String opening = juce::String (prefix) + "[";
    if (! name.startsWith (opening) || ! name.endsWithChar (']') || name.length() < opening.length() + 1)
        return std::nullopt;
    const auto body = name.substring (opening.length(), name.length() - 1);
    const auto at = body.indexOf (", ");
    if (at < 0 || body.indexOf (at + 2, ", ") >= 0)
        return std::nullopt;
    return std::make_pair (body.substring (0, at), body.substring (at + 2));
}
} // namespace

StandardModifiersDataModel::StandardModifiersDataModel (NumericDataModel<juce::String>* innerModel, HoldingElement::Clock clock)
{
    // The models only store the reference to this object here. getElement must not be called
    // before the constructor ends, because stringReplacing, which it uses, is created last.
    holding = std::make_unique<HoldingDataModel> (*this, std::move (clock));
    inverting = std::make_unique<ModifierDataModel<InvertingElement>> (*this);
    asDB = std::make_unique<ModifierDataModel<AsDBElement>> (*this);
    maxMin = std::make_unique<MaxMinDataModel> (*this);
    fixed = std::make_unique<FixedDataModel>();
    nonZero = std::make_unique<ModifierDataModel<NonZeroElement>> (*this);
    indexedEnabling = std::make_unique<IndexedEnablingDataModel> (*this);
    fineIncrement = std::make_unique<ModifierDataModel<FineIncrementElement>> (*this);
    local = std::make_unique<LocalDataModel>();

    using Lookup = CollatingDataModel<juce::String>::Lookup;
    auto prefixed = [] (const char* prefix, NumericDataModel<juce::String>* model) -> Lookup
    {
        // Captures the prefix as a pointer, which is fine for the string literals passed below but
        // would dangle for a temporary. For "Invert/Hold/x" the inverting model is asked for
        // "Hold/x".
        return [prefix, model] (const juce::String& name) -> std::optional<ElementHandle>
        {
            if (! name.startsWith (prefix))
                return std::nullopt;
            return handleOf (model->getElement (name.substring ((int) std::strlen (prefix))));
        };
    };
    auto maxOrMin = [this] (const char* prefix, bool isMax) -> Lookup
    {
        return [this, prefix, isMax] (const juce::String& name) -> std::optional<ElementHandle>
        {
            auto parts = splitMaxMin (name, prefix);
            if (! parts)
                return std::nullopt;
            return handleOf (maxMin->getElement ({ parts->first, parts->second, isMax }));
        };
    };

    std::vector<Lookup> lookups;
    lookups.push_back (prefixed ("Hold/", holding.get()));
    lookups.push_back (prefixed ("Invert/", inverting.get()));
    lookups.push_back (prefixed ("AsDB/", asDB.get()));
    lookups.push_back (maxOrMin ("Max", true));
    lookups.push_back (maxOrMin ("Min", false));
    lookups.push_back (prefixed ("Fixed/", fixed.get()));
    lookups.push_back (prefixed ("NonZero/", nonZero.get()));
    lookups.push_back (prefixed ("DisableCoarseIncrement/", fineIncrement.get()));
    lookups.push_back (
        [this] (const juce::String& name) -> std::optional<ElementHandle>
        {
            static const juce::String prefix ("IndexedEnabling/");
            if (! name.startsWith (prefix))
                return std::nullopt;
            // In "IndexedEnabling/1/4/Hold/x" the rest is "1/4/Hold/x", which gives index 1, count
            // 4 and the inner name "Hold/x". Only the first two slashes separate fields, so the
            // inner name may contain more.
            const auto rest = name.substring (prefix.length());
            const auto firstSlash = rest.indexOfChar ('/');
            if (firstSlash < 0)
                return std::nullopt;
            const auto secondSlash = rest.indexOfChar (firstSlash + 1, '/');
            if (secondSlash < 0)
                return std::nullopt;
            const auto index = readTrailingNumber (rest.substring (0, firstSlash));
            const auto count = readTrailingNumber (rest.substring (firstSlash + 1, secondSlash));
            const auto inner = rest.substring (secondSlash + 1);
            // A count without digits reads as 0 and is refused here, but an index without digits
            // is taken as 0.
            if (inner.isEmpty() || index < 0 || count < 2 || index >= count)
                return std::nullopt;
            return handleOf (indexedEnabling->getElement ({ inner, index, count }));
        });
    lookups.push_back (
        [this] (const juce::String& name) -> std::optional<ElementHandle>
        {
            static const juce::String prefix ("Local/");
            if (! name.startsWith (prefix))
                return std::nullopt;
            const auto rest = name.substring (prefix.length());
            const auto slash = rest.indexOfChar ('/');
            if (slash < 0)
                return std::nullopt;
            // Limited to the int maximum before the cast below, which would otherwise change a
            // larger count into some other number.
            const auto count = std::min (readTrailingNumber (rest.substring (0, slash)), (int64_t) std::numeric_limits<int>::max());
            const auto inner = rest.substring (slash + 1);
            if (inner.isEmpty() || count < 1)
                return std::nullopt;
            return handleOf (local->getElement ({ inner, (int) count }));
        });
    // Comes last because it has no form to check and returns a handle for whatever name it is
    // given, even without an inner model.
    lookups.push_back ([innerModel] (const juce::String& name) -> std::optional<ElementHandle>
                       { return handleOf (innerModel != nullptr ? innerModel->getElement (name) : nullptr); });

    collating = std::make_unique<CollatingDataModel<juce::String>> (std::move (lookups));
    stringReplacing = std::make_unique<StringReplacingDataModel> (*collating);
}

StandardModifiersDataModel::~StandardModifiersDataModel()
{
    // In reverse order of construction.
    stringReplacing.reset();
    // Its lookups hold plain pointers to the models released below, so it has to go before them,
    // just as stringReplacing, which refers to it, goes first.
    collating.reset();
    local.reset();
    fineIncrement.reset();
    indexedEnabling.reset();
    nonZero.reset();
    fixed.reset();
    maxMin.reset();
    asDB.reset();
    inverting.reset();
    holding.reset();
}

std::shared_ptr<NumericDataModelElement> StandardModifiersDataModel::getElement (const juce::String& name)
{
    // Page files are outside input: a crafted name could nest prefixes without end.
    if (depth >= maxNestingDepth)
        return {};

    struct DepthGuard
    {
        // Counts the calls that are active at once, not the total: "Hold/Invert/x" can reach a
        // depth of three, and the two operands of a Max use the same level one after the other.
        // The destructor restores the count on every way out, exceptions included.
        explicit DepthGuard (int& d) : value (d) { ++value; }
        ~DepthGuard() { --value; }
        int& value;
    } guard (depth);

    return stringReplacing->getElement (name);
}

void StandardModifiersDataModel::initialise (StandardModifiersDataModelInitialisationInterface* page)
{
    std::shared_ptr<std::map<juce::String, std::vector<juce::String>>> replacements;
    std::shared_ptr<LocalStorageInterface> storage;
    if (page != nullptr)
    {
        replacements = page->getReplacementStrings();
        storage = page->getLocalStorage();
    }
    // The local shared pointer keeps the map alive during this call. The lists are copied, so the
    // map may go afterwards. Without a page, both calls pass null, which clears the alternatives
    // of live elements and detaches the local ones from their storage.
    stringReplacing->initialise (replacements.get());
    local->storage.set (storage);
}

bool StandardModifiersDataModel::isHoldTimerRunning() const { return holding->timerRunning(); }
