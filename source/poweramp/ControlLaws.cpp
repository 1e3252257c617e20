#include "poweramp/PowerAmp.h"

namespace quillstrand::poweramp
{

Params PowerAmp::paramsFor (const Controls&)
{
    return {};
}

Voicing PowerAmp::voicingFor (const Controls&)
{
    return {};
}

} // namespace quillstrand::poweramp
