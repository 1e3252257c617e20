/*
 * Installs the X error handler from a static local's initialiser, so repeated calls set it only
 * once.
 */
#include "editor/EditorFixture.h"

#include <X11/Xlib.h>

namespace editortest
{
namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

void letXErrorsPassAsTheApplicationDoes()
{
    static const bool installed = (XSetErrorHandler (ignoreXError), true);
    juce::ignoreUnused (installed);
}
} // namespace editortest
