#include "editor/EditorWindow.h"
#include "shell/OrrinvalePlugin.h"

namespace
{
// Installed while the plug-in library loads, before a host can ask the processor for an editor.
const bool editorFactoryInstalled = []
{
    setSynthWrapperEditorFactory (&createSynthWrapperEditor);
    return true;
}();
} // namespace
