/* Another program's window for the smoke tests: a plain X client that takes the keyboard
   focus when it is clicked, as most programs do, with or without a window manager.
   Usage: FocusTakingClient NAME X Y; runs until it is killed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: %s NAME X Y\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "no display\n");
        return 1;
    }
    const int screen = DefaultScreen (display);
    Window window = XCreateSimpleWindow (display, RootWindow (display, screen), atoi (argv[2]), atoi (argv[3]), 240, 120, 0,
                                         BlackPixel (display, screen), WhitePixel (display, screen));
    XStoreName (display, window, argv[1]);
    /* The place asked for is kept by a window manager that honours program positions. */
    XSizeHints hints = { 0 };
    hints.flags = PPosition | USPosition;
    hints.x = atoi (argv[2]);
    hints.y = atoi (argv[3]);
    XSetWMNormalHints (display, window, &hints);
    XWMHints wmHints = { 0 };
    wmHints.flags = InputHint;
    wmHints.input = True;
    XSetWMHints (display, window, &wmHints);
    XSelectInput (display, window, ButtonPressMask);
    XMapWindow (display, window);
    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);
        if (event.type == ButtonPress)
            XSetInputFocus (display, window, RevertToParent, event.xbutton.time);
    }
}
