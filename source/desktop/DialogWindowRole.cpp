#include "desktop/DialogWindowRole.h"

namespace quillstrand::desktop
{

DialogWindowRole::DialogWindowRole (juce::Component& d, juce::Component* o) : dialog (d), owner (o)
{
    dialog.addComponentListener (this);
}

DialogWindowRole::~DialogWindowRole()
{
    dialog.removeComponentListener (this);
}

juce::Component* DialogWindowRole::ownerWindow() const
{
    return owner != nullptr ? owner->getTopLevelComponent() : nullptr;
}

void DialogWindowRole::componentVisibilityChanged (juce::Component&)
{
}

} // namespace quillstrand::desktop
