/*
 * Draws the row of two arrows, preset name and modified dot, and turns clicks into callbacks.
 * setModel is the way in for data: it copies the model, measures the name and lays out the
 * children, then reports if the preferred width has changed. The name's width is the smaller of
 * what it needs and the room set through setNameRoom. A click leaves the model as it is; the shown
 * preset changes when setModel is called again.
 */
#include "appkit/PresetSlotCell.h"

namespace quillstrand::appkit::chrome
{

StepArrow::StepArrow (int direction_, const ChromeTheme& theme_)
    : juce::Button (direction_ == 0 ? "Previous preset" : "Next preset"), theme (theme_), direction (direction_)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

void StepArrow::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto c = getLocalBounds().toFloat().getCentre();
    // Mirrors the chevron: -1 puts the tip left of centre, 1 puts it right.
    const float s = direction == 0 ? -1.0f : 1.0f;

    juce::Path chevron;
    chevron.startNewSubPath (c.x - 2.6f * s, c.y - 4.5f);
    chevron.lineTo (c.x + 2.6f * s, c.y);
    chevron.lineTo (c.x - 2.6f * s, c.y + 4.5f);

    g.setColour (down ? theme.accent : highlighted ? theme.text : theme.textDim);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
PresetSlotCell::PresetSlotCell (const ChromeTheme& theme_)
    : theme (theme_),
      previousArrow (0, theme_),
      nextArrow (1, theme_),
      nameItem (theme_)
{
    nameItem.elide = true;
    nameItem.fontHeight = 12.0f;
    nameItem.setWantsKeyboardFocus (false);

    nameItem.onClick = [this] { if (menu) menu (nameItem); };
    // The arrows' own 0 and 1 are not what stepFrom takes; it goes by sign, so -1 and +1 are
    // passed here.
    previousArrow.onClick = [this] { if (step) step (presetmenu::stepFrom (model, -1)); };
    nextArrow.onClick = [this] { if (step) step (presetmenu::stepFrom (model, +1)); };

    for (auto* b : std::initializer_list<juce::Button*> { &previousArrow, &nextArrow, &nameItem })
        b->onStateChange = [this] { repaintRow(); };

    addAndMakeVisible (previousArrow);
    addAndMakeVisible (nextArrow);
    addAndMakeVisible (nameItem);
}

void PresetSlotCell::repaintRow()
{
    // The header's underline runs through the cell's bottom rows: a repaint that ended
    // inside the header would cut it, and the renderer draws a cut line a level off.
    if (auto* parent = getParentComponent())
        parent->repaint (0, getY(), parent->getWidth(), getHeight());
    else
        repaint();
}

int PresetSlotCell::measureName (const juce::String& text, const juce::String& prefix) const
{
    float width = nameItem.textWidth (text);
    // The gap after the prefix grows with the font: at height 12 it is 5.4 px, so a 60 px name
    // with a 20 px prefix gives 85 + 4 = 89.
    if (prefix.isNotEmpty())
        width += nameItem.textWidth (prefix) + nameItem.fontHeight * 0.45f;
    return std::max (0, juce::roundToInt (width)) + 4;
}

void PresetSlotCell::setModel (const presetmenu::Model& newModel)
{
    // Must be compared before model is overwritten. User names are not part of the test or of the
    // widest name, so a long one does not make the cell ask for more room.
    const bool needsMeasuring = ! (measured
                                   && newModel.factory == model.factory
                                   && newModel.namePrefix == model.namePrefix
                                   && newModel.defaultLabel == model.defaultLabel);
    model = newModel;

    const bool prefixed = model.currentKind == 2 || model.currentKind == 3;
    nameItem.prefix = prefixed ? model.namePrefix : juce::String();
    nameItem.setButtonText (model.currentName);
    naturalNameWidth = measureName (model.currentName, nameItem.prefix);

    const int previousPreferred = preferredNameWidth;
    if (needsMeasuring)
    {
        int widest = measureName (model.defaultLabel, {});
        for (auto& entry : model.factory)
            widest = std::max (widest, measureName (entry.name, model.namePrefix));
        preferredNameWidth = widest;
        measured = true;
    }

    layoutChildren();
    repaintRow();

    // Comes last because the handler may call back into setNameRoom, which needs the new widths in
    // place.
    if (preferredNameWidth != previousPreferred && preferredWidthChanged)
        preferredWidthChanged();
}

void PresetSlotCell::setNameRoom (int room)
{
    nameRoom = room;
    layoutChildren();
}

void PresetSlotCell::resized()
{
    layoutChildren();
}

void PresetSlotCell::layoutChildren()
{
    // With a natural width of 89 and a room of 60 the name gets 60 and the dot starts at 101, 1 px
    // past the name's right edge.
    const int nameWidth = std::min (std::max (0, nameRoom), std::max (0, naturalNameWidth));
    const int h = getHeight();
    previousArrow.setBounds (0, 0, 18, h);
    nextArrow.setBounds (18, 0, 18, h);
    nameItem.setBounds (40, 4, nameWidth, std::max (h, 8) - 8);
    dotX = nameWidth + 41;
}

void PresetSlotCell::paint (juce::Graphics& g)
{
    if (! model.modified || ! nameItem.isVisible())
        return;

    const auto name = nameItem.getBounds().toFloat();
    const float ascent = juce::Font (12.0f).getAscent();
    g.setColour (theme.attention.withAlpha (0.95f));
    g.fillEllipse ((float) dotX, name.getY() + name.getHeight() / 2.0f - ascent / 2.0f - 1.0f, 4.0f, 4.0f);
}

} // namespace quillstrand::appkit::chrome
