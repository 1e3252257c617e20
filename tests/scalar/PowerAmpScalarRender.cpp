// Compiled with the power amp's scalar fallbacks and the namespace renamed (see
// tests/CMakeLists.txt); this is the one entry point the tests call.
#include "poweramp/KernelRender.h"

std::vector<std::vector<float>> renderPowerAmpTableScalar()
{
    return quillstrand::poweramp::kernelrender::renderTable();
}
