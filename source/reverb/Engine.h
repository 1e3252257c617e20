#pragma once

namespace quillstrand::space::engines
{
/** One reverb network behind the bank. Engines are value members of the chain; the bank
    calls them through this interface on the audio thread.
*/
class Engine
{
public:
    virtual ~Engine() = default;

    /** Clears all signal state (delay lines, filters, modulation, smoothing); keeps the configuration. */
    virtual void reset() = 0;

    /** Renders n stereo samples from n stereo input samples; the inputs are only read.
        Nothing happens for n <= 0.
    */
    virtual void process (const float* inL, const float* inR, float* outL, float* outR, int n) = 0;
};
} // namespace quillstrand::space::engines
