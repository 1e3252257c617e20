#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace tarnwell
{
class ExactFloatParameter;

/** What kind of value a parameter holds. */
enum class ParamKind : std::uint32_t
{
    Float = 0,  // continuous value
    Bool = 1,   // switch
    Choice = 2  // index into a list of names
};

/** One automatable parameter, without its display details.

    A Bool row is {0, 1, step 1, default 0 or 1}; a Choice row is
    {0, number of choices - 1, step 1, default index}; a Float row carries the
    layout's range, interval (0 = continuous) and default.
*/
struct ParamSpec
{
    const char* id;
    ParamKind kind;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
};

/** Number of automatable parameters; ids are saved with every state and preset. */
inline constexpr int kParamCount = 39;

/** The 39 parameters in layout order: row i is the parameter with index i in the
    parameter tree and in the host's list. Ids must never change. */
inline constexpr ParamSpec kParamSpecs[kParamCount] = {
    { "inputGain",    ParamKind::Float,  -24.0f,   24.0f,    0.01f, 0.0f    },
    { "bypass",       ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "mixAB",        ParamKind::Float,    0.0f,  100.0f,    0.1f,  0.0f    },
    { "gain",         ParamKind::Float,  -24.0f,   24.0f,    0.01f, 0.0f    },
    { "tubeDrive",    ParamKind::Float,    0.0f,   10.0f,    0.0f,  5.0f    },
    { "tubeType",     ParamKind::Choice,   0.0f,    3.0f,    1.0f,  1.0f    },
    { "tubeTopo",     ParamKind::Choice,   0.0f,    1.0f,    1.0f,  0.0f    },
    { "tubeDepth",    ParamKind::Float,    0.0f,   10.0f,    0.0f,  5.0f    },
    { "presence",     ParamKind::Float,    0.0f,   10.0f,    0.0f,  5.0f    },
    { "tight",        ParamKind::Float,    0.0f,   10.0f,    0.0f,  5.0f    },
    { "hpfOnA",       ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "hpfFreqA",     ParamKind::Float,   30.0f,  800.0f,    0.0f,  80.0f   },
    { "lpfOnA",       ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "lpfFreqA",     ParamKind::Float, 1000.0f, 12000.0f,   0.0f,  7000.0f },
    { "phaseA",       ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "trimOnA",      ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "muteA",        ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "hpfOnB",       ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "hpfFreqB",     ParamKind::Float,   30.0f,  800.0f,    0.0f,  80.0f   },
    { "lpfOnB",       ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "lpfFreqB",     ParamKind::Float, 1000.0f, 12000.0f,   0.0f,  7000.0f },
    { "phaseB",       ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "trimOnB",      ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "muteB",        ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "chorusOn",     ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "chorusDepth",  ParamKind::Float,    0.0f,  100.0f,    0.1f,  50.0f   },
    { "delayOn",      ParamKind::Bool,     0.0f,    1.0f,    1.0f,  0.0f    },
    { "delayTime",    ParamKind::Choice,   0.0f,   12.0f,    1.0f,  5.0f    },
    { "delayRepeats", ParamKind::Float,    0.0f,  100.0f,    0.1f,  35.0f   },
    { "delayMix",     ParamKind::Float,    0.0f,  100.0f,    0.1f,  15.0f   },
    { "revOn",        ParamKind::Bool,     0.0f,    1.0f,    1.0f,  1.0f    },
    { "revMode",      ParamKind::Choice,   0.0f,    5.0f,    1.0f,  0.0f    },
    { "revMix",       ParamKind::Float,    0.0f,  100.0f,    0.1f,  20.0f   },
    { "fxPos",        ParamKind::Choice,   0.0f,    1.0f,    1.0f,  1.0f    },
    { "revDecay",     ParamKind::Float,    0.25f,  10.0f,    0.0f,  2.0f    },
    { "hpfSlopeA",    ParamKind::Choice,   0.0f,    3.0f,    1.0f,  1.0f    },
    { "lpfSlopeA",    ParamKind::Choice,   0.0f,    3.0f,    1.0f,  1.0f    },
    { "hpfSlopeB",    ParamKind::Choice,   0.0f,    3.0f,    1.0f,  1.0f    },
    { "lpfSlopeB",    ParamKind::Choice,   0.0f,    3.0f,    1.0f,  1.0f    },
};

/** Skew of the high-pass range 30..800 Hz that puts the geometric mean (154.9 Hz) at mid-travel. */
inline constexpr float kHighPassSkew = 0.38111764f;
/** Skew of the low-pass range 1000..12000 Hz that puts the geometric mean (3464.1 Hz) at mid-travel. */
inline constexpr float kLowPassSkew = 0.46331263f;

/** The six reverb mode names in "revMode" order ("Plate" .. "Spring"). Built on
    first use, thread-safe, alive until the process ends. */
const juce::StringArray& reverbModeNames();

/** Builds the 39 parameters in the order of kParamSpecs; the Float rows are ExactFloatParameters. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The continuous parameter of that id, or null when the id names none. */
ExactFloatParameter* findExactParameter (const juce::AudioProcessorValueTreeState& parameters, juce::StringRef id);

/** Makes state the parameter tree's state, every continuous parameter taking the value stored
    in it bit for bit (the default where a PARAM child has none). The framework's replaceState
    alone would move skewed and logarithmic values by float steps on each restore. */
void replaceStateExactly (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state);

/** Adds one IR slot's seven parameters (hpfOn, hpfFreq, lpfOn, lpfFreq, phase,
    trimOn, mute), ids suffixed with letter ("A"/"B"), names with numeral ("I"/"II"). */
void addSlotParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& letter,
                        const juce::String& numeral);

/** Value texts of the parameter layout; each ignores the host's maximum length. */
namespace valuetext
{
    /** Tenths of a decibel, halves away from zero, never "-0.0": "-3.5 dB". */
    juce::String decibels (float value, int maximumLength = 0);
    /** Whole percent, halves to the even neighbour: "50 %". */
    juce::String percent (float value, int maximumLength = 0);
    /** One decimal, no unit: "5.0". */
    juce::String oneDecimal (float value, int maximumLength = 0);
    /** Whole hertz, halves to the even neighbour: "80 Hz". */
    juce::String hertz (float value, int maximumLength = 0);
    /** Kilohertz with one decimal: "7.0 kHz". */
    juce::String kilohertz (float value, int maximumLength = 0);
    /** Seconds with one decimal: "2.0 s". */
    juce::String seconds (float value, int maximumLength = 0);
    /** Leading number of the text, times 1000 when the text holds a 'k' or 'K'. */
    float parseKilohertz (const juce::String& text);
} // namespace valuetext

/** The "revDecay" range: 0.25 .. 10 s, value = 0.25 * 40^x, computed in float. */
juce::NormalisableRange<float> reverbDecayRange();

} // namespace tarnwell
