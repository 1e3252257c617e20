/*
 * Ends open modal windows by deleting the singleton that tracks them.
 */
#include "desktop/ModalWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

void closeModalWindows()
{
    juce::ModalComponentManager::deleteInstance();
}

} // namespace quillstrand::desktop
