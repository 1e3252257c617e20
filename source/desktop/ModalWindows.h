#pragma once

namespace quillstrand::desktop
{

/** Closes every modal window of the program now, the framework's own included (the audio
    settings dialog, alerts, call-out boxes, popup menus): the modal manager goes, deleting
    the windows it owns and the callbacks that own the rest (a menu's window), without
    calling them. Left to the end, the manager goes only after everything else, and a dialog
    that listens to something (the settings dialog to the audio device manager) then writes
    into freed memory. For the way out once the message loop has stopped, before deleting
    what the dialogs listen to; a window owned elsewhere (a file chooser's) stays with its
    owner. A later modal window gets a new manager. Message thread. */
void closeModalWindows();

} // namespace quillstrand::desktop
