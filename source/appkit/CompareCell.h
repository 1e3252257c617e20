#pragma once

#include "appkit/ChromeTheme.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillstrand::appkit::chrome
{

// One snapshot register's letter button. Right-click or Ctrl-click asks for
// its menu; dragging it 7 px or more onto another register asks for a copy.
class RegisterButton : public juce::TextButton,
                       public juce::DragAndDropTarget
{
public:
    static constexpr const char* dragPrefix = "quillstrand.appkit.chrome/register:";

    RegisterButton (int index, const ChromeTheme& theme);

    int getIndex() const noexcept { return index; }
    bool isModified() const noexcept { return modified; }
    bool isDropHover() const noexcept { return dropHover; }
    bool isDragging() const noexcept { return dragging; }
    void setModified (bool shouldShowDot);

    ChromeTheme theme;
    float fontHeight = 12.5f;
    std::optional<juce::Colour> normalTextColour, hoverTextColour, activeTextColour;
    std::function<void()> menu;
    std::function<void (int from, int to)> copy;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    const int index;
    bool dragging = false, modified = false, dropHover = false;
    bool popupPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegisterButton)
};

namespace detail
{
// The undo (isRedo false) or redo arrow in front of the registers.
class HistoryArrowButton : public juce::TextButton
{
public:
    HistoryArrowButton (bool isRedo, const ChromeTheme& theme);

    ChromeTheme theme;
    const bool isRedo;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace detail

// The snapshot registers A, B, ... behind undo and redo arrows. It only
// reports gestures; the product feeds back the state through setState.
class CompareCell : public juce::Component,
                    public juce::DragAndDropContainer
{
public:
    struct State
    {
        int active = -1; // -1 none
        bool modified[8] {};
        bool canUndo = false;
        bool canRedo = false;
    };

    CompareCell (int registerCount, const ChromeTheme& theme);
    ~CompareCell() override;

    void setState (const State& newState, const juce::String& undoLabel, const juce::String& redoLabel);

    int getRegisterCount() const noexcept { return registerCount; }
    int preferredWidth() const noexcept { return 26 * registerCount + 56; }
    RegisterButton& getRegister (int index) { return *registers[(size_t) index]; }
    detail::HistoryArrowButton& getUndoArrow() noexcept { return undoArrow; }
    detail::HistoryArrowButton& getRedoArrow() noexcept { return redoArrow; }
    const State& getState() const noexcept { return state; }
    const juce::String& getUndoLabel() const noexcept { return undoLabel; }
    const juce::String& getRedoLabel() const noexcept { return redoLabel; }

    // Empty callbacks make their gesture do nothing.
    std::function<void (int)> select;
    std::function<void (int from, int to)> copy;
    std::function<void()> undo;
    std::function<void()> redo;
    std::function<void (int)> menu;

    void resized() override;

private:
    const int registerCount;
    ChromeTheme theme;
    detail::HistoryArrowButton undoArrow, redoArrow;
    std::vector<std::unique_ptr<RegisterButton>> registers;
    State state;
    juce::String undoLabel, redoLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompareCell)
};

} // namespace quillstrand::appkit::chrome
