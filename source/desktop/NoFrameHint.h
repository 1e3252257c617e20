#pragma once

namespace quillstrand::desktop
{

/** Makes the X server know the name of the hint that asks a window manager for no frame
    (_MOTIF_WM_HINTS), on the desktop code's own connection. The framework sets that hint
    on a window that draws its own title bar, but only where the name already exists on the
    server: a program started before any window manager had made it got the window manager's
    frame, a second title bar, over its own. Call before the first window is made.

    Returns false where no display answers. Message thread only. */
bool makeNoFrameHintKnown();

} // namespace quillstrand::desktop
