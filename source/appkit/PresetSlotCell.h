#pragma once

#include "appkit/FlatItem.h"
#include "appkit/PresetMenuModel.h"

#include <functional>

namespace quillstrand::appkit::chrome
{

// The previous (direction 0) or next (direction 1) preset arrow.
class StepArrow : public juce::Button
{
public:
    StepArrow (int direction, const ChromeTheme& theme);

    ChromeTheme theme;
    const int direction;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

// The current preset's name after previous and next arrows, with a dot when
// the sound differs from the preset. It reports clicks; the product answers.
class PresetSlotCell : public juce::Component
{
public:
    explicit PresetSlotCell (const ChromeTheme& theme);

    void setModel (const presetmenu::Model& newModel);
    const presetmenu::Model& getModel() const noexcept { return model; }

    // Room the header gives the name; lays out the children at once.
    void setNameRoom (int room);
    int getNameRoom() const noexcept { return nameRoom; }

    // Width the name wants to show the default and every factory name whole.
    int getPreferredNameWidth() const noexcept { return preferredNameWidth; }
    int getNaturalNameWidth() const noexcept { return naturalNameWidth; }

    int measureName (const juce::String& text, const juce::String& prefix) const;

    FlatItem& getNameItem() noexcept { return nameItem; }
    StepArrow& getPreviousArrow() noexcept { return previousArrow; }
    StepArrow& getNextArrow() noexcept { return nextArrow; }
    int getDotX() const noexcept { return dotX; }

    std::function<void (juce::Component& nameItem)> menu;
    std::function<void (const presetmenu::Step&)> step;

    // Set by the header: the preferred name width changed, lay out again.
    std::function<void()> preferredWidthChanged;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layoutChildren();
    void repaintRow();

    ChromeTheme theme;
    StepArrow previousArrow, nextArrow;
    FlatItem nameItem;
    presetmenu::Model model;
    bool measured = false;
    int preferredNameWidth = 0;
    int naturalNameWidth = 0;
    int nameRoom = 48;
    int dotX = 41;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSlotCell)
};

} // namespace quillstrand::appkit::chrome
