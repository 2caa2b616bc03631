/*
 * Implements a float parameter that keeps one real value and shows it to the host as a normalized
 * number, a step or text. Changes from the plug-in's side, whether normalized, stepped, textual or
 * real, end in setValue, which applies them directly or passes them to the automation delegate as
 * a request. The host's answer comes in through updateNormalizedValue, where the stored value is
 * written and reported back. Conversions go through the taper and text through the display, both
 * private clones. Nothing here locks, so callers must keep threads apart themselves.
 */
#pragma once

#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"
#include "aax_sdk/interfaces/AAX_IParameter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

// Only float parameters are used here; other value types are not supported.
template <typename T>
class AAX_CParameterValue : public AAX_IParameterValue
{
    // Checked when the template is instantiated, so another value type stops the build instead of
    // failing at run time.
    static_assert (std::is_same_v<T, float>, "only float parameters are supported");

public:
    // Identifiers keep at most this many characters less one.
    enum : size_t
    {
        // The size counts the terminating zero, which leaves 31 characters.
        eParemeterDefaultMaxIdentifierSize = 32
    };

    AAX_CParameterValue (const char* identifierIn, T valueIn) : value (valueIn)
    {
        // A null identifier counts as length 0 and gives an empty string.
        const size_t len = identifierIn != nullptr ? std::strlen (identifierIn) : 0;
        // Reports and continues: 31 characters pass, 32 are reported and then cut.
        AAX_REPORT_UNLESS (len < eParemeterDefaultMaxIdentifierSize);

        // A 40-character identifier gives min (40, 31) = 31. Two identifiers that differ only
        // after that point therefore become equal, and the registry refuses the second.
        const size_t kept = std::min (len, size_t (eParemeterDefaultMaxIdentifierSize - 1));

        // Skips memcpy for a null source, which it does not allow even for zero bytes.
        if (kept > 0)
            std::memcpy (id, identifierIn, kept);

        id[kept] = 0;
    }

    // The caller owns the copy. The identifier has already been cut, so copying does not report it
    // again.
    AAX_IParameterValue* clone() const override { return new AAX_CParameterValue (id, value); }
    // Points into this object and is valid only as long as it lives.
    const char* identifier() const override { return id; }

    // The getters for other types refuse and leave the output untouched; there is no conversion
    // from float.
    bool getValueAsBool (bool*) const override { return false; }
    bool getValueAsInt32 (int32_t*) const override { return false; }

    bool getValueAsFloat (float* out) const override
    {
        if (out == nullptr)
            return false;

        *out = value;
        return true;
    }

    bool getValueAsDouble (double*) const override { return false; }
    bool getValueAsString (AAX_IString*) const override { return false; }

    T get() const noexcept { return value; }
    void set (T newValue) noexcept { value = newValue; }

private:
    char id[eParemeterDefaultMaxIdentifierSize] {};
    T value;
};

// A parameter whose real value is a T; the taper delegate maps it to the host's 0..1 and back,
// the display delegate prints and reads it. With an automation delegate, changes made here are
// requests: the value changes only when the host's update arrives.
template <typename T>
class AAX_CParameter : public AAX_IParameter
{
    static_assert (std::is_same_v<T, float>, "only float parameters are supported");

public:
    // Clones both delegates, so the caller may pass temporaries. The default is stored as given,
    // while the current value goes through the taper: with a linear range of 0 to 10 and a default
    // of 12, the value becomes 10.
    AAX_CParameter (const char* identifierIn, const AAX_IString& nameIn, T defaultValueIn, const AAX_ITaperDelegate<T>& taperIn,
                    const AAX_IDisplayDelegate<T>& displayIn, bool automatableIn)
        : fullName (nameIn), isAutomatable (automatableIn), taper (taperIn.clone()), display (displayIn.clone()),
          value (identifierIn, T (0)), defaultValue (defaultValueIn)
    {
        numberOfSteps = AAX::continuousParameterSteps;
        // No automation delegate is set yet, so this writes the value at once instead of sending a
        // request.
        setValue (defaultValue);
    }

    ~AAX_CParameter() override
    {
        // The delegate must still exist here, since the parameter holds a plain pointer to it.
        if (automation != nullptr)
            automation->unregisterParameter (identifier());
    }

    // A copy would carry the same identifier, and its destructor would unregister the original
    // from the delegate.
    AAX_CParameter (const AAX_CParameter&) = delete;
    AAX_CParameter& operator= (const AAX_CParameter&) = delete;

    // A snapshot owned by the caller; it does not follow later changes.
    AAX_IParameterValue* cloneValue() const override { return new AAX_CParameterValue<T> (value.identifier(), value.get()); }
    const char* identifier() const override { return value.identifier(); }
    void setName (const AAX_CString& nameIn) override { fullName = nameIn; }
    const AAX_CString& name() const override { return fullName; }

    void addShortenedName (const AAX_IString& shortName) override
    {
        AAX_CString copy (shortName);
        // Keyed by length, so a second name of the same length replaces the first: after "Freq",
        // adding "Gain" leaves only "Gain".
        shortenedNames[copy.length()] = copy;
    }

    const AAX_CString& shortenedName (int32_t limit) const override
    {
        // The negative test must come before the cast, which would turn -1 into a huge limit. The
        // empty test keeps the code below from dereferencing the end of the map.
        if (limit < 0 || uint32_t (limit) >= fullName.length() || shortenedNames.empty())
            return fullName;

        // The longest that fits, else the shortest there is.
        auto fits = shortenedNames.upper_bound (uint32_t (limit));

        // Even the shortest name exceeds the limit, and it is returned uncut. With "Frq" and
        // "Freq" stored for "Frequency", limit 2 gives "Frq" and limit 6 gives "Freq".
        if (fits == shortenedNames.begin())
            return fits->second;

        return std::prev (fits)->second;
    }

    void clearShortenedNames() override { shortenedNames.clear(); }
    bool automatable() const override { return isAutomatable; }

    void setAutomationDelegate (AAX_IAutomationDelegate* delegate) override
    {
        // Leaves the old delegate before joining the new one. Passing null detaches the parameter,
        // after which setValue applies changes directly.
        if (automation != nullptr)
            automation->unregisterParameter (identifier());

        automation = delegate;

        if (automation != nullptr)
            automation->registerParameter (identifier());
    }

    void touch() override
    {
        if (automation != nullptr)
            automation->touchParameter (identifier());
    }

    void release() override
    {
        if (automation != nullptr)
            automation->releaseParameter (identifier());
    }

    // Takes the plug-in's road through setValue, so with automation it is a request; the host's
    // own value belongs in updateNormalizedValue.
    void setNormalizedValue (double normalizedValue) override { setValue (taper->normalizedToReal (normalizedValue)); }
    double getNormalizedValue() const override { return taper->realToNormalized (value.get()); }

    void setNormalizedDefaultValue (double normalizedDefault) override
    {
        // Changes the default alone, not the current value. The extra limiting matters for a taper
        // whose normalizedToReal does not limit its result.
        defaultValue = taper->constrainRealValue (taper->normalizedToReal (normalizedDefault));
    }

    double getNormalizedDefaultValue() const override { return taper->realToNormalized (defaultValue); }
    void setToDefaultValue() override { setValue (defaultValue); }

    void setNumberOfSteps (uint32_t numSteps) override
    {
        AAX_REPORT_UNLESS (0 < numSteps);

        // Zero is refused and the previous count stays.
        if (numSteps > 0)
            numberOfSteps = numSteps;
    }

    uint32_t getNumberOfSteps() const override { return numberOfSteps; }
    uint32_t getStepValue() const override { return uint32_t (getStepValueFromNormalizedValue (getNormalizedValue())); }

    double getNormalizedValueFromStep (int32_t step) const override
    {
        const uint32_t steps = getNumberOfSteps();

        // A single step would make the division below divide by zero.
        if (steps < 2)
            return 0.0;

        // Negative steps read as large unsigned ones and end at the top.
        const double x = (1.0 / double (steps - 1)) * double (uint32_t (step));
        // With 5 steps the spacing is 0.25, so step 2 gives 0.5, and step 9 gives 2.25, which is
        // limited to 1.
        return x < 0.0 ? 0.0 : std::min (1.0, x);
    }

    int32_t getStepValueFromNormalizedValue (double normalizedValue) const override
    {
        const uint32_t steps = getNumberOfSteps();

        if (steps < 2)
            return 0;

        const double d = double (steps - 1);
        // Adding 0.5 before the cast rounds to the nearest step. With 5 steps, 0.6 gives 2.9 and
        // so step 2, and 0.65 gives 3.1 and so step 3. The upper limit is needed at 1.0, where 4.5
        // is brought back to 4.
        const double x = std::clamp (normalizedValue / (1.0 / d) + 0.5, 0.0, d);
        return int32_t (x);
    }

    void setStepValue (int32_t step) override
    {
        // Without this return, a parameter with fewer than two steps would be sent to normalized
        // 0.
        if (getNumberOfSteps() < 2)
            return;

        setNormalizedValue (getNormalizedValueFromStep (step));
    }

    bool getValueString (int32_t limit, AAX_CString* valueString) const override
    {
        return display->valueToString (value.get(), limit, valueString);
    }
    bool getValueString (AAX_CString* valueString) const override { return display->valueToString (value.get(), valueString); }

    bool getNormalizedValueFromBool (bool, double*) const override { return false; }
    bool getNormalizedValueFromInt32 (int32_t, double*) const override { return false; }

    bool getNormalizedValueFromFloat (float realValue, double* normalizedValue) const override
    {
        if (normalizedValue == nullptr)
            return false;

        *normalizedValue = taper->realToNormalized (realValue);
        return true;
    }

    bool getNormalizedValueFromDouble (double, double*) const override { return false; }

    bool getNormalizedValueFromString (const AAX_CString& valueString, double* normalizedValue) const override
    {
        T read {};

        // A text that cannot be read leaves the caller's output alone, even if the display has
        // written to the local variable.
        if (normalizedValue == nullptr || ! display->stringToValue (valueString, &read))
            return false;

        *normalizedValue = taper->realToNormalized (read);
        return true;
    }

    bool getBoolFromNormalizedValue (double, bool*) const override { return false; }
    bool getInt32FromNormalizedValue (double, int32_t*) const override { return false; }

    bool getFloatFromNormalizedValue (double normalizedValue, float* realValue) const override
    {
        if (realValue == nullptr)
            return false;

        *realValue = taper->normalizedToReal (normalizedValue);
        return true;
    }

    bool getDoubleFromNormalizedValue (double, double*) const override { return false; }

    bool getStringFromNormalizedValue (double normalizedValue, int32_t limit, AAX_CString& valueString) const override
    {
        const T real = taper->normalizedToReal (normalizedValue);
        // The text is produced before the range test, so the string may be filled in even when the
        // result is false.
        return display->valueToString (real, limit, &valueString) && inTaperRange (real);
    }

    bool getStringFromNormalizedValue (double normalizedValue, AAX_CString& valueString) const override
    {
        const T real = taper->normalizedToReal (normalizedValue);
        return display->valueToString (real, &valueString) && inTaperRange (real);
    }

    bool setValueFromString (const AAX_CString& valueString) override
    {
        T read {};

        if (! display->stringToValue (valueString, &read))
            return false;

        // True means the text was read. With automation the value may still be the old one when
        // this returns.
        setValue (read);
        return true;
    }

    bool getValueAsBool (bool* out) const override { return value.getValueAsBool (out); }
    bool getValueAsInt32 (int32_t* out) const override { return value.getValueAsInt32 (out); }
    bool getValueAsFloat (float* out) const override { return value.getValueAsFloat (out); }
    bool getValueAsDouble (double* out) const override { return value.getValueAsDouble (out); }

    bool getValueAsString (AAX_IString* out) const override
    {
        if (out == nullptr)
            return false;

        // The display writes to an AAX_CString, so the text goes through a local one, and the
        // caller's string changes only on success.
        AAX_CString text;
        const bool ok = getValueString (&text);

        if (ok)
            *out = text;

        return ok;
    }

    bool setValueWithBool (bool) override { return false; }
    bool setValueWithInt32 (int32_t) override { return false; }

    bool setValueWithFloat (float newValue) override
    {
        setValue (newValue);
        return true;
    }

    bool setValueWithDouble (double) override { return false; }
    bool setValueWithString (const AAX_IString& text) override { return setValueFromString (AAX_CString (text)); }

    void setType (int32_t typeIn) override { type = typeIn; }
    int32_t getType() const override { return type; }
    void setOrientation (int32_t orientationIn) override { orientation = orientationIn; }
    int32_t getOrientation() const override { return orientation; }

    void setTaperDelegate (AAX_ITaperDelegateBase& newTaper, bool preserveValue) override
    {
        auto* typed = dynamic_cast<AAX_ITaperDelegate<T>*> (&newTaper);

        if (typed == nullptr)
            return; // a taper of another value type cannot map this parameter

        // Must be read before the taper is replaced, because the old taper defines what the
        // current value means in normalized terms.
        const double normalized = getNormalizedValue();
        taper.reset (typed->clone());
        // Forces the next update to be written and reported even when the real value comes out
        // unchanged.
        updatePending = true;

        // At 5 on a linear 0 to 10 taper, normalized is 0.5. Changing to 0 to 20 with
        // preserveValue keeps 5 and moves normalized to 0.25; without it, normalized stays 0.5 and
        // the real value becomes 10.
        if (preserveValue)
            setValue (value.get());
        else
            updateNormalizedValue (normalized);
    }

    void setDisplayDelegate (AAX_IDisplayDelegateBase& newDisplay) override
    {
        auto* typed = dynamic_cast<AAX_IDisplayDelegate<T>*> (&newDisplay);

        if (typed == nullptr)
            return; // a display of another value type cannot print this parameter

        display.reset (typed->clone());

        // The value has not changed, so this report is the one notice the delegate gets of the new
        // display.
        if (automation != nullptr)
            automation->reportCurrentValue (identifier(), getNormalizedValue());
    }

    void updateNormalizedValue (double normalizedValue) override
    {
        const T real = taper->normalizedToReal (normalizedValue);

        // An update that maps to the stored real value ends here, without a report to the
        // delegate, unless one is pending.
        if (! updatePending && real == value.get())
            return;

        // Stored before the report, so a delegate that reads the parameter back sees the new
        // value.
        value.set (real);

        // The host's own normalized value goes back, not one recomputed from the real value.
        if (automation != nullptr)
            automation->reportCurrentValue (identifier(), normalizedValue);

        updatePending = false;
    }

    // The plug-in's road for value changes: applied at once without automation, otherwise asked
    // of the host, whose update then sets it.
    void setValue (T newValue)
    {
        // Normalizing also limits: on a linear 0 to 10 taper, 12 becomes 1.0 and is later stored
        // as 10.
        const double normalized = taper->realToNormalized (newValue);

        if (automation == nullptr)
        {
            // Makes the write happen even if the value is equal, as on construction with a default
            // of 0.
            updatePending = true;
            updateNormalizedValue (normalized);
            return;
        }

        // Touch and release enclose the request, so the delegate sees it as one complete gesture.
        touch();
        automation->requestValueChange (identifier(), normalized);
        release();
    }

    T getValue() const noexcept { return value.get(); }
    T getDefaultValue() const noexcept { return defaultValue; }

private:
    bool inTaperRange (T real) const { return ! (real > taper->getMaximumValue() || real < taper->getMinimumValue()); }

    AAX_CString fullName;
    // Sorted by name length, which the search in shortenedName relies on.
    std::map<uint32_t, AAX_CString> shortenedNames;
    bool isAutomatable;
    uint32_t numberOfSteps = 0;
    int32_t type = AAX::parameterTypeContinuous;
    int32_t orientation = 0;
    // The methods use both delegates without a null check, so whatever replaces one must supply a
    // real object.
    std::unique_ptr<AAX_ITaperDelegate<T>> taper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> display;
    // Not owned; null means that changes are applied locally.
    AAX_IAutomationDelegate* automation = nullptr;
    bool updatePending = true;
    AAX_CParameterValue<T> value;
    // In real units, not normalized.
    T defaultValue;
};
