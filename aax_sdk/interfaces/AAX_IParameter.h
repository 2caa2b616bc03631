/*
 * Sets the contract between a plug-in parameter and the code that reads or moves it, plus a
 * detached copy of its identifier and value. Normalized doubles from 0 to 1 are the common
 * currency: the taper delegate converts them to and from the real value, and the display delegate
 * converts the real value to and from text. The const conversions only calculate, while the set
 * operations move the parameter. With automation attached, a change is first requested from the
 * host, comes back through updateNormalizedValue, and the value actually taken is then reported.
 */
#pragma once

#include "aax_sdk/interfaces/AAX_CString.h"
#include "aax_sdk/interfaces/AAX_IAutomationDelegate.h"
#include "aax_sdk/interfaces/AAX_IDisplayDelegate.h"
#include "aax_sdk/interfaces/AAX_ITaperDelegate.h"

#include <cstdint>

// A parameter's identifier and value, detached from the parameter.
class AAX_IParameterValue
{
public:
    virtual ~AAX_IParameterValue() = default;

    // Copies the value through the base type, so the caller need not know which type it holds.
    virtual AAX_IParameterValue* clone() const = 0;
    virtual const char* identifier() const = 0;
    // Each typed getter writes and returns true only for the value's own type.
    virtual bool getValueAsBool (bool* value) const = 0;
    // No conversion takes place: for a value held as int32_t this one succeeds, while
    // getValueAsFloat and getValueAsDouble return false and leave their outputs untouched. Check
    // the result before using the output.
    virtual bool getValueAsInt32 (int32_t* value) const = 0;
    virtual bool getValueAsFloat (float* value) const = 0;
    virtual bool getValueAsDouble (double* value) const = 0;
    virtual bool getValueAsString (AAX_IString* value) const = 0;
};

// One plug-in parameter as the host sees it: identifier, names, value and default, steps, the
// delegates that map and print its values, and its link to the host's automation.
class AAX_IParameter
{
public:
    virtual ~AAX_IParameter() = default;

    virtual AAX_IParameterValue* cloneValue() const = 0;
    virtual const char* identifier() const = 0;
    virtual void setName (const AAX_CString& name) = 0;
    virtual const AAX_CString& name() const = 0;
    virtual void addShortenedName (const AAX_IString& name) = 0;
    // Returns a reference, not a copy, so copy the text if it must survive a later
    // clearShortenedNames.
    virtual const AAX_CString& shortenedName (int32_t limit) const = 0;
    virtual void clearShortenedNames() = 0;
    virtual bool automatable() const = 0;
    // Registration follows the delegate, so attaching one goes with registerParameter and
    // detaching it with unregisterParameter. The delegate is held by pointer and has to outlive
    // the link.
    virtual void setAutomationDelegate (AAX_IAutomationDelegate* delegate) = 0;
    // Opens a user gesture that release closes. Keep the two paired around the changes, or the
    // host goes on treating the control as held.
    virtual void touch() = 0;
    virtual void release() = 0;
    virtual void setNormalizedValue (double normalizedValue) = 0;
    virtual double getNormalizedValue() const = 0;
    virtual void setNormalizedDefaultValue (double normalizedDefault) = 0;
    virtual double getNormalizedDefaultValue() const = 0;
    virtual void setToDefaultValue() = 0;
    virtual void setNumberOfSteps (uint32_t numSteps) = 0;
    virtual uint32_t getNumberOfSteps() const = 0;
    virtual uint32_t getStepValue() const = 0;
    // Steps are signed here but unsigned in getNumberOfSteps and getStepValue. Comparing the two
    // kinds directly turns a step of -1 into 4294967295.
    virtual double getNormalizedValueFromStep (int32_t step) const = 0;
    virtual int32_t getStepValueFromNormalizedValue (double normalizedValue) const = 0;
    virtual void setStepValue (int32_t step) = 0;
    virtual bool getValueString (int32_t limit, AAX_CString* valueString) const = 0;
    virtual bool getValueString (AAX_CString* valueString) const = 0;
    virtual bool getNormalizedValueFromBool (bool value, double* normalizedValue) const = 0;
    virtual bool getNormalizedValueFromInt32 (int32_t value, double* normalizedValue) const = 0;
    virtual bool getNormalizedValueFromFloat (float value, double* normalizedValue) const = 0;
    virtual bool getNormalizedValueFromDouble (double value, double* normalizedValue) const = 0;
    // Text takes two conversions: stringToValue of the display delegate gives the real value, then
    // realToNormalized of the taper gives the result. Unreadable text fails at the first.
    virtual bool getNormalizedValueFromString (const AAX_CString& valueString, double* normalizedValue) const = 0;
    virtual bool getBoolFromNormalizedValue (double normalizedValue, bool* value) const = 0;
    virtual bool getInt32FromNormalizedValue (double normalizedValue, int32_t* value) const = 0;
    virtual bool getFloatFromNormalizedValue (double normalizedValue, float* value) const = 0;
    virtual bool getDoubleFromNormalizedValue (double normalizedValue, double* value) const = 0;
    virtual bool getStringFromNormalizedValue (double normalizedValue, int32_t limit, AAX_CString& valueString) const = 0;
    virtual bool getStringFromNormalizedValue (double normalizedValue, AAX_CString& valueString) const = 0;
    virtual bool setValueFromString (const AAX_CString& valueString) = 0;
    virtual bool getValueAsBool (bool* value) const = 0;
    virtual bool getValueAsInt32 (int32_t* value) const = 0;
    virtual bool getValueAsFloat (float* value) const = 0;
    virtual bool getValueAsDouble (double* value) const = 0;
    virtual bool getValueAsString (AAX_IString* value) const = 0;
    virtual bool setValueWithBool (bool value) = 0;
    virtual bool setValueWithInt32 (int32_t value) = 0;
    virtual bool setValueWithFloat (float value) = 0;
    virtual bool setValueWithDouble (double value) = 0;
    virtual bool setValueWithString (const AAX_IString& value) = 0;
    virtual void setType (int32_t type) = 0;
    virtual int32_t getType() const = 0;
    virtual void setOrientation (int32_t orientation) = 0;
    virtual int32_t getOrientation() const = 0;
    // The parameter keeps a clone, so the caller still owns taper. preserveValue decides what
    // survives the exchange: going from a linear 0..10 range to 0..20 at real value 5, keeping the
    // real value moves the normalized one from 0.5 to 0.25, while keeping 0.5 makes the real value
    // 10.
    virtual void setTaperDelegate (AAX_ITaperDelegateBase& taper, bool preserveValue) = 0;
    // The base type has nothing but a destructor, so an implementation must cast to the
    // AAX_IDisplayDelegate of its own value type; a delegate for another type cannot serve it.
    virtual void setDisplayDelegate (AAX_IDisplayDelegateBase& display) = 0;
    // The host's road for value changes; the plug-in's is setValue.
    virtual void updateNormalizedValue (double normalizedValue) = 0;
};

namespace AAX
{
// Parameter types and the step count a continuous parameter reports.
constexpr int32_t parameterTypeDiscrete = 0;
constexpr int32_t parameterTypeContinuous = 1;
constexpr uint32_t continuousParameterSteps = 128;
} // namespace AAX
