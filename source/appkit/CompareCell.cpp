/*
 * Draws and runs a row of undo and redo arrows followed by lettered register buttons. Clicks,
 * popup presses and drops travel from the buttons through callbacks to the cell, which passes them
 * on to whoever set its own callbacks. The cell does not change its state on a click; the display
 * follows only when setState is called. A register drag carries a text prefix and the register's
 * index, which the target button uses to accept the drop and ask for a copy.
 */
#include "appkit/CompareCell.h"

#include "appkit/FocusMark.h"

#include <cmath>

namespace quillstrand::appkit::chrome
{
namespace
{
int sourceRegister (const juce::DragAndDropTarget::SourceDetails& details)
{
    // The index is the number at the end of the drag text, so it must stay the last thing
    // mouseDrag writes there.
    return details.description.toString().getTrailingIntValue();
}

juce::Rectangle<float> insetBox (juce::Rectangle<float> b, float inset)
{
    // The size stops at zero, so a button smaller than twice the inset never yields a negative
    // rectangle.
    return { b.getX() + inset, b.getY() + inset,
             std::max (0.0f, b.getWidth() - 2.0f * inset), std::max (0.0f, b.getHeight() - 2.0f * inset) };
}
} // namespace

RegisterButton::RegisterButton (int index_, const ChromeTheme& theme_)
    : juce::TextButton (juce::String::charToString ((juce::juce_wchar) ('A' + index_))),
      theme (theme_),
      index (index_)
{
}

void RegisterButton::setModified (bool shouldShowDot)
{
    if (modified == shouldShowDot)
        return;
    modified = shouldShowDot;
    repaint();
}

void RegisterButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const bool active = getToggleState();

    if (active)
    {
        g.setColour (theme.accent.withAlpha (down ? 0.7f : 1.0f));
        g.drawRoundedRectangle (insetBox (b, 1.5f), 4.0f, 1.5f);
    }
    else if (highlighted || down)
    {
        g.setColour (theme.text.withAlpha (down ? 0.16f : 0.08f));
        g.fillRoundedRectangle (insetBox (b, 1.0f), 4.0f);
    }

    // The active colour wins over hover, and each state takes the button's own colour if set,
    // otherwise the theme's.
    if (active)
        g.setColour (activeTextColour.value_or (theme.textActive));
    else if (highlighted)
        g.setColour (hoverTextColour.value_or (theme.text));
    else
        g.setColour (normalTextColour.value_or (theme.textDim));

    g.setFont (theme.typeface != nullptr ? juce::Font (theme.typeface).withHeight (fontHeight)
                                         : juce::Font (fontHeight, juce::Font::bold));
    g.drawText (getButtonText(), b, juce::Justification::centred, true);

    if (modified)
    {
        g.setColour (theme.attention.withAlpha (isEnabled() ? 0.95f : 0.4f));
        g.fillEllipse (b.getRight() - 7.0f, b.getY() + 3.0f, 4.0f, 4.0f);
    }

    // Drawn after the active outline and the dot, so the drop target shows on an active register
    // too.
    if (dropHover)
    {
        g.setColour (theme.attention.withAlpha (0.9f));
        g.drawRoundedRectangle (insetBox (b, 1.0f), 4.0f, 2.0f);
    }

    drawFocusMark (g, *this, b);
}

void RegisterButton::mouseDown (const juce::MouseEvent& e)
{
    // Linux reports only the right button as a popup click; Ctrl-click is checked too.
    popupPress = e.mods.isPopupMenu() || e.mods.isCtrlDown();
    // The base class is not told of a popup press, so it cannot turn into a click. The flag stays
    // set so that the drag and release of the same press are swallowed as well.
    if (popupPress)
    {
        if (menu)
            menu();
        return;
    }
    juce::TextButton::mouseDown (e);
}

void RegisterButton::mouseDrag (const juce::MouseEvent& e)
{
    // Below 7 pixels of movement the press still counts as a click, so a slightly unsteady hand
    // selects the register.
    if (! dragging && ! popupPress && e.getDistanceFromDragStart() >= 7)
    {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            dragging = true;
            // The base class will not see this press released, so the pressed look has to be
            // cleared here.
            setState (buttonNormal);
            // With an empty image JUCE drags a snapshot of the button; the last argument keeps the
            // drag inside the program's own windows.
            container->startDragging (juce::String (dragPrefix) + juce::String (index), this, juce::ScaledImage(), false);
        }
    }

    if (! dragging && ! popupPress)
        juce::TextButton::mouseDrag (e);
}

void RegisterButton::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false; // the drag ends here; the release must not select
        return;
    }
    if (popupPress)
    {
        popupPress = false;
        return;
    }
    juce::TextButton::mouseUp (e);
}

bool RegisterButton::isInterestedInDragSource (const SourceDetails& details)
{
    // A register refuses its own index, so dropping it on itself copies nothing.
    return details.description.toString().startsWith (dragPrefix) && sourceRegister (details) != index;
}

void RegisterButton::itemDragEnter (const SourceDetails&)
{
    if (! dropHover)
    {
        dropHover = true;
        repaint();
    }
}

void RegisterButton::itemDragExit (const SourceDetails&)
{
    if (dropHover)
    {
        dropHover = false;
        repaint();
    }
}

void RegisterButton::itemDropped (const SourceDetails& details)
{
    // JUCE may not call itemDragExit after a drop, so the highlight is cleared here.
    itemDragExit (details);
    // Dragging A onto C calls copy (0, 2): source first, then this button.
    if (copy)
        copy (sourceRegister (details), index);
}

//==============================================================================
namespace detail
{
HistoryArrowButton::HistoryArrowButton (bool isRedo_, const ChromeTheme& theme_)
    : juce::TextButton (isRedo_ ? "Redo" : "Undo"), theme (theme_), isRedo (isRedo_)
{
}

void HistoryArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const bool enabled = isEnabled();

    if ((highlighted || down) && enabled)
    {
        g.setColour (theme.text.withAlpha (down ? 0.16f : 0.08f));
        g.fillRoundedRectangle (insetBox (b, 1.0f), 4.0f);
    }

    const auto c = b.getCentre();
    const float r = std::min (b.getWidth(), b.getHeight()) * 0.26f;
    const float s1 = std::sin (1.0f), c1 = std::cos (1.0f);

    juce::Path arc;
    // JUCE measures these angles in radians clockwise from twelve o'clock, so the arc runs from
    // lower left over the top to the upper right.
    arc.addCentredArc (c.x, c.y, r, r, 0.0f, -2.4f, 1.0f, true);

    // p is the arc's end at angle 1. The head's tip lies 0.85 r further along the tangent and its
    // base spans 0.55 r to either side along the radius, so the 1.0 in the arc, s1 and c1 must
    // change together.
    const juce::Point<float> p { c.x + r * s1, c.y - r * c1 };
    const juce::Point<float> tip = p + juce::Point<float> (c1, s1) * (0.85f * r);
    const juce::Point<float> side = juce::Point<float> (-s1, c1) * (0.55f * r);
    juce::Path head;
    head.addTriangle (tip, p + side, p - side);

    // The shape is built as redo; undo is its mirror image about the button's vertical centre
    // line.
    if (! isRedo)
    {
        const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f, c.x, c.y);
        arc.applyTransform (mirror);
        head.applyTransform (mirror);
    }

    g.setColour ((highlighted ? theme.text : theme.textDim).withAlpha (enabled ? 1.0f : 0.35f));
    g.strokePath (arc, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillPath (head);

    drawFocusMark (g, *this, b);
}
} // namespace detail

//==============================================================================
CompareCell::CompareCell (int registerCount_, const ChromeTheme& theme_)
    : registerCount (std::max (0, registerCount_)),
      theme (theme_),
      undoArrow (false, theme_),
      redoArrow (true, theme_)
{
    addAndMakeVisible (undoArrow);
    addAndMakeVisible (redoArrow);
    // The callbacks are looked up at click time, so they may be set or replaced after
    // construction, and an unset one is skipped.
    undoArrow.onClick = [this] { if (undo) undo(); };
    redoArrow.onClick = [this] { if (redo) redo(); };

    for (int i = 0; i < registerCount; ++i)
    {
        auto button = std::make_unique<RegisterButton> (i, theme);
        button->onClick = [this, i] { if (select) select (i); };
        button->menu = [this, i] { if (menu) menu (i); };
        button->copy = [this] (int from, int to) { if (copy) copy (from, to); };
        addAndMakeVisible (*button);
        // The cell owns the buttons, and a button's position here equals its register index, which
        // setState and resized rely on.
        registers.push_back (std::move (button));
    }
}

CompareCell::~CompareCell() = default;

void CompareCell::setState (const State& newState, const juce::String& undo_, const juce::String& redo_)
{
    state = newState;
    undoLabel = undo_;
    redoLabel = redo_;

    for (int i = 0; i < registerCount; ++i)
    {
        auto& button = *registers[(size_t) i];
        // No notification is sent, so updating the display cannot come back as a selection. An
        // active index outside the row leaves every register unlit.
        button.setToggleState (i == state.active, juce::dontSendNotification);
        // Only the first eight registers have a modified flag to read; later ones never show the
        // dot.
        button.setModified (i < 8 && state.modified[i]);
    }

    undoArrow.setEnabled (state.canUndo);
    redoArrow.setEnabled (state.canRedo);
}

void CompareCell::resized()
{
    const int h = getHeight() - 10;
    undoArrow.setBounds (0, 5, 22, h);
    redoArrow.setBounds (22, 5, 22, h);
    // A 12 pixel gap follows the arrows, which end at 44; register C (index 2) starts at 56 + 52 =
    // 108.
    for (int i = 0; i < registerCount; ++i)
        registers[(size_t) i]->setBounds (56 + 26 * i, 5, 26, h);
}

} // namespace quillstrand::appkit::chrome
