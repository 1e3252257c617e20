/* A stand-in for a file manager: shows a small window of its own, takes the focus when it is
   clicked (as a program does under any window manager), then drops a file on another
   program's window by the XDND protocol, as a drag from a file manager ends there.
   Prints "ready" once its window shows; exits 0 once the target has finished the drop, 1 when
   it refuses the drop or does not answer in time.
   Usage: DropFiles FILE TARGET-WINDOW ROOT-X ROOT-Y */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* display;
static Window own, target;

static Atom atom (const char* name) { return XInternAtom (display, name, False); }

static void sendToTarget (const char* type, long l1, long l2, long l3, long l4)
{
    XEvent event;
    memset (&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = atom (type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) own;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent (display, target, False, NoEventMask, &event);
    XFlush (display);
}

/* The next event, or 0 once the seconds given have passed. */
static int nextEvent (XEvent* event, double seconds)
{
    struct timespec start, now;
    clock_gettime (CLOCK_MONOTONIC, &start);
    for (;;)
    {
        if (XPending (display) > 0)
        {
            XNextEvent (display, event);
            return 1;
        }
        clock_gettime (CLOCK_MONOTONIC, &now);
        if ((double) (now.tv_sec - start.tv_sec) + (double) (now.tv_nsec - start.tv_nsec) * 1e-9 > seconds)
            return 0;
        fd_set readable;
        FD_ZERO (&readable);
        FD_SET (ConnectionNumber (display), &readable);
        struct timeval wait = { 0, 50000 };
        select (ConnectionNumber (display) + 1, &readable, NULL, NULL, &wait);
    }
}

/* Hands the dropped file's address to the target when it asks for it. */
static void answerRequest (const XSelectionRequestEvent* request, const char* uri)
{
    XEvent reply;
    memset (&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->target == atom ("text/uri-list") && request->property != None)
    {
        XChangeProperty (display, request->requestor, request->property, request->target, 8, PropModeReplace,
                         (const unsigned char*) uri, (int) strlen (uri));
        reply.xselection.property = request->property;
    }
    XSendEvent (display, request->requestor, False, NoEventMask, &reply);
    XFlush (display);
}

int main (int argc, char** argv)
{
    if (argc != 5 || (display = XOpenDisplay (NULL)) == NULL)
    {
        fprintf (stderr, "usage: DropFiles FILE TARGET-WINDOW ROOT-X ROOT-Y (with a display)\n");
        return 2;
    }
    target = (Window) strtoul (argv[2], NULL, 0);
    const long place = (strtol (argv[3], NULL, 0) << 16) | (strtol (argv[4], NULL, 0) & 0xffff);
    char uri[4200];
    snprintf (uri, sizeof uri, "file://%s\r\n", argv[1]);

    /* At the screen's right, clear of the target's window. */
    const int width = 240, height = 120, x = DisplayWidth (display, DefaultScreen (display)) - width - 40, y = 60;
    own = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, width, height, 0, 0, 0xd0d0d0);
    XStoreName (display, own, "Files");
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | USSize;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    XSetWMNormalHints (display, own, hints);
    XFree (hints);
    XSelectInput (display, own, ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    XMapWindow (display, own);
    XEvent event;
    do
        if (! nextEvent (&event, 30))
            return 1;
    while (event.type != Expose);
    printf ("ready\n");
    fflush (stdout);

    /* Clicked, it takes the focus: the target program is no longer the active one. */
    do
        if (! nextEvent (&event, 60))
            return 1;
    while (event.type != ButtonPress);
    XSetInputFocus (display, own, RevertToParent, event.xbutton.time);
    const Time clicked = event.xbutton.time;
    do
        if (! nextEvent (&event, 10))
            return 1;
    while (event.type != ButtonRelease);

    const Atom uriList = atom ("text/uri-list");
    XSetSelectionOwner (display, atom ("XdndSelection"), own, clicked);
    sendToTarget ("XdndEnter", 3L << 24, (long) uriList, None, None);
    sendToTarget ("XdndPosition", 0, place, (long) clicked, (long) atom ("XdndActionCopy"));

    int dropped = 0;
    while (nextEvent (&event, 15))
    {
        if (event.type == ClientMessage && event.xclient.message_type == atom ("XdndStatus") && ! dropped)
        {
            if ((event.xclient.data.l[1] & 1) == 0)
            {
                fprintf (stderr, "the target refuses the drop\n");
                sendToTarget ("XdndLeave", 0, 0, 0, 0);
                return 1;
            }
            sendToTarget ("XdndDrop", 0, (long) clicked, 0, 0);
            dropped = 1;
        }
        else if (event.type == SelectionRequest)
            answerRequest (&event.xselectionrequest, uri);
        else if (event.type == ClientMessage && event.xclient.message_type == atom ("XdndFinished"))
            return 0;
    }
    fprintf (stderr, "the target did not %s\n", dropped ? "finish the drop" : "answer the drag");
    return 1;
}
