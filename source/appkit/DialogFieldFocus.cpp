#include "appkit/DialogFieldFocus.h"

namespace quillstrand::appkit
{

void putTextFieldsFirstInFocusOrder (juce::Component& dialog)
{
    // Ties keep the framework's order: top to bottom, then left to right.
    for (auto* child : dialog.getChildren())
        if (child->getWantsKeyboardFocus())
            child->setExplicitFocusOrder (dynamic_cast<juce::TextEditor*> (child) != nullptr ? 1 : 2);
}

} // namespace quillstrand::appkit
