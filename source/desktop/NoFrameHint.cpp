#include "desktop/NoFrameHint.h"

#include "desktop/DesktopConnection.h"

#include <X11/Xlib.h>

namespace quillstrand::desktop
{

bool makeNoFrameHintKnown()
{
    auto* connection = DesktopConnection::get();
    // An atom stays on the server as long as it runs, whoever made it.
    return connection != nullptr && XInternAtom (connection->display(), "_MOTIF_WM_HINTS", False) != None;
}

} // namespace quillstrand::desktop
