#pragma once

#include "datamodel/TestProcessor.h"
#include "editor/ProcessorAdapter.h"

// A processor that keeps a record of its gestures, as the instrument does.
class GestureLoggingProcessor : public TestProcessor, public AudioPluginInstanceExtendedGestureLog
{
public:
    const ParameterGestureLog& getParameterGestureLog() const noexcept override { return log; }

private:
    ParameterGestureLog log { *this };
};
