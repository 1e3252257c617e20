#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwell::ui
{
/** A small header toggle: a rounded face, outlined when off and lit in the accent
    colour when on. Subclasses draw what the face shows. */
class HeaderToggle : public juce::ToggleButton
{
public:
    juce::Typeface::Ptr typeface;           ///< null: the default font
    juce::Colour textColour { 0xffe6e6ea };
    juce::Colour dimColour { 0x8cffffff };
    juce::Colour accentColour { 0xff9a7cff };

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws the face's content in area, in colour. */
    virtual void paintFace (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool on) = 0;
    /** The face's width for a face height. */
    virtual float faceWidth (float height);
};

/** A header toggle whose face is a short text, e.g. "POW". */
class TextToggle : public HeaderToggle
{
public:
    TextToggle (const juce::String& title, const juce::String& text);

    juce::String faceText;
    float minFaceWidth = 0.0f; ///< set by the toolbar so that a row of toggles is even

    float faceWidth (float height) override;
    void paintFace (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool on) override;

    /** The face text's font: the typeface at 11 with a little tracking, else the default bold 11. */
    juce::Font faceFont() const;
};

/** The power amp's switch, "POW". */
class PowerAmpButton : public TextToggle
{
public:
    PowerAmpButton();
};

/** The effects' switch, "FX". */
class FxButton : public TextToggle
{
public:
    FxButton();
};

/** The two-IR switch, "2IR". */
class SplitButton : public TextToggle
{
public:
    SplitButton();
};

/** The bypass switch, drawn as a power symbol. */
class BypassButton : public HeaderToggle
{
public:
    BypassButton();

    void paintFace (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool on) override;
};
} // namespace tarnwell::ui
