/* Preloaded into the application by window-answers-at-once.sh. The message loop only reads X
   events when a connection's socket is readable; events that a round trip has already moved
   into Xlib's queue leave the socket quiet, so a loop that goes to sleep over them answers
   them only at the next X traffic. This library times every such sleep.

   It watches each X connection the process opens: the framework's (the framework loads Xlib
   itself and looks its functions up with dlsym, so dlsym hands out the wrappers below) and
   the application's own (direct calls to XOpenDisplay). A poll() that may wait (more than one
   descriptor, a timeout other than 0), on a watched connection whose queue holds events,
   starts a stale stretch; the next such poll that finds every queue it waits on empty ends it.

   A sanitized build preloads its runtime ahead of this library. The runtime looks up the
   functions it wraps (poll among them) through dlsym while it starts, before its own wrappers
   of strcmp and the like can reach the real ones: dlsym calls none of them, and hands the
   runtime this library's poll as the "next" one, so the program's calls still pass through it.

   Lines written to $LOOP_PROBE_LOG (standard error without it); T is the wall clock in s:
     T configure X,Y WxH [sent]   a ConfigureNotify the framework took from its queue
     T stale S s fd F: N waiting (TYPES)   a stretch that ended, with what waited at its start
     stale sleeps N, longest S s  at exit

   Build: cc -shared -fPIC -O1 -o MessageLoopProbe.so MessageLoopProbe.c -ldl
   It reads the connections through Xlib's own structure and links no X library: the
   program's Xlib fills it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <link.h>
#include <X11/Xlibint.h>

typedef void* (*DlsymFunction) (void*, const char*);
typedef int (*PollFunction) (struct pollfd*, nfds_t, int);
typedef Display* (*OpenFunction) (const char*);
typedef int (*CloseFunction) (Display*);
typedef int (*NextEventFunction) (Display*, XEvent*);

static DlsymFunction realDlsym;
static PollFunction realPoll;
static OpenFunction realOpen;
static CloseFunction realClose;
static NextEventFunction realNextEvent;

/* The connections open now. A slot keeps the descriptor beside the display, so that poll()
   compares numbers and looks into no display but one it waits on. Opening and closing take
   the lock; poll() only reads. */
enum { kMaxConnections = 16 };
static struct { Display* display; int fd; } watched[kMaxConnections];
static pthread_mutex_t watchedLock = PTHREAD_MUTEX_INITIALIZER;

/* The stretch under way and the totals; only the thread that polls the connections (the
   message thread) touches them. */
static double staleSince;
static char staleWhat[256];
static int staleStretches;
static double longestStretch;

static int logFd = -1;

static double now (void)
{
    struct timespec t;
    clock_gettime (CLOCK_REALTIME, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
}

static void writeLine (const char* format, ...)
{
    if (logFd < 0)
    {
        const char* path = getenv ("LOOP_PROBE_LOG");
        logFd = path != NULL ? open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : 2;
    }
    char line[400];
    va_list args;
    va_start (args, format);
    int length = vsnprintf (line, sizeof line, format, args);
    va_end (args);
    if (length > (int) sizeof line - 1)
        length = (int) sizeof line - 1;
    if (length > 0)
    {
        const ssize_t written = write (logFd, line, (size_t) length);
        (void) written;
    }
}

/* glibc's own dlsym, by version, since the plain name now finds ours. Lookups relative to the
   caller (RTLD_NEXT) are answered relative to this library, which comes right after the
   program in the search order: the same answer for every caller but another preloaded one. */
static void* lookUp (void* handle, const char* name)
{
    if (realDlsym == NULL)
        realDlsym = (DlsymFunction) dlvsym (RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (realDlsym == NULL)
        realDlsym = (DlsymFunction) dlvsym (RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    return realDlsym (handle, name);
}

/* strcmp, for dlsym: a sanitizer's runtime wraps strcmp and calls dlsym before its wrapper can
   reach the real one. */
static int sameName (const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

/* Whether the code at the address lies in an object loaded ahead of this library (the program,
   or a library preloaded before it, as a sanitizer's runtime is): that object's RTLD_NEXT
   lookups come to this library's functions before the system's. */
static int loadedAheadOfUs (const void* address)
{
    Dl_info info;
    struct link_map* caller = NULL;
    struct link_map* self = NULL;
    if (dladdr1 (address, &info, (void**) &caller, RTLD_DL_LINKMAP) == 0
        || dladdr1 ((const void*) &sameName, &info, (void**) &self, RTLD_DL_LINKMAP) == 0
        || caller == NULL || self == NULL)
        return 0;
    for (const struct link_map* map = self->l_prev; map != NULL; map = map->l_prev)
        if (map == caller)
            return 1;
    return 0;
}

static const char* const kEventNames[] = {
    "", "", "KeyPress", "KeyRelease", "ButtonPress", "ButtonRelease", "MotionNotify",
    "EnterNotify", "LeaveNotify", "FocusIn", "FocusOut", "KeymapNotify", "Expose",
    "GraphicsExpose", "NoExpose", "VisibilityNotify", "CreateNotify", "DestroyNotify",
    "UnmapNotify", "MapNotify", "MapRequest", "ReparentNotify", "ConfigureNotify",
    "ConfigureRequest", "GravityNotify", "ResizeRequest", "CirculateNotify",
    "CirculateRequest", "PropertyNotify", "SelectionClear", "SelectionRequest",
    "SelectionNotify", "ColormapNotify", "ClientMessage", "MappingNotify", "GenericEvent"
};

static void beginStretch (Display* display)
{
    staleSince = now();
    int used = snprintf (staleWhat, sizeof staleWhat, "fd %d: %d waiting (", display->fd, display->qlen);
    int shown = 0;
    for (struct _XSQEvent* queued = display->head; queued != NULL && used < (int) sizeof staleWhat - 40;
         queued = queued->next, ++shown)
    {
        const int type = queued->event.type;
        if (shown == 8)
        {
            used += snprintf (staleWhat + used, sizeof staleWhat - (size_t) used, " ...");
            break;
        }
        if (type < (int) (sizeof kEventNames / sizeof kEventNames[0]) && kEventNames[type][0] != '\0')
            used += snprintf (staleWhat + used, sizeof staleWhat - (size_t) used, "%s%s", shown ? " " : "", kEventNames[type]);
        else
            used += snprintf (staleWhat + used, sizeof staleWhat - (size_t) used, "%sevent %d", shown ? " " : "", type);
    }
    snprintf (staleWhat + used, sizeof staleWhat - (size_t) used, ")");
}

static void endStretch (const char* note)
{
    const double end = now();
    const double length = end - staleSince;
    ++staleStretches;
    if (length > longestStretch)
        longestStretch = length;
    writeLine ("%.6f stale %.3f s %s%s\n", end, length, staleWhat, note);
    staleSince = 0;
}

static void checkQueues (const struct pollfd* fds, nfds_t count)
{
    int waitsOnConnection = 0;
    for (int slot = 0; slot < kMaxConnections; ++slot)
    {
        Display* display = __atomic_load_n (&watched[slot].display, __ATOMIC_ACQUIRE);
        if (display == NULL)
            continue;
        nfds_t i = 0;
        while (i < count && fds[i].fd != watched[slot].fd)
            ++i;
        if (i == count)
            continue;
        if (display->qlen > 0)
        {
            if (staleSince == 0)
                beginStretch (display);
            return;
        }
        waitsOnConnection = 1;
    }
    if (waitsOnConnection && staleSince != 0)
        endStretch ("");
}

static int watchPoll (struct pollfd* fds, nfds_t count, int timeout)
{
    if (realPoll == NULL)
        realPoll = (PollFunction) lookUp (RTLD_NEXT, "poll");
    /* Xlib's own waits use one descriptor; the loop's sleep has its wake-up pipe as well. */
    if (count > 1 && timeout != 0)
        checkQueues (fds, count);
    return realPoll (fds, count, timeout);
}

static Display* watchOpen (const char* name)
{
    if (realOpen == NULL)
        realOpen = (OpenFunction) lookUp (RTLD_NEXT, "XOpenDisplay");
    Display* display = realOpen != NULL ? realOpen (name) : NULL;
    if (display == NULL)
        return NULL;
    pthread_mutex_lock (&watchedLock);
    int slot = 0;
    while (slot < kMaxConnections && watched[slot].display != NULL)
        ++slot;
    if (slot < kMaxConnections)
    {
        watched[slot].fd = display->fd;
        __atomic_store_n (&watched[slot].display, display, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock (&watchedLock);
    if (slot == kMaxConnections)
        writeLine ("%.6f more than %d connections: fd %d not watched\n", now(), kMaxConnections, display->fd);
    return display;
}

static int watchClose (Display* display)
{
    if (realClose == NULL)
        realClose = (CloseFunction) lookUp (RTLD_NEXT, "XCloseDisplay");
    /* Out of the list first: its descriptor number may be handed out again at once. */
    pthread_mutex_lock (&watchedLock);
    for (int slot = 0; slot < kMaxConnections; ++slot)
        if (watched[slot].display == display)
            __atomic_store_n (&watched[slot].display, NULL, __ATOMIC_RELEASE);
    pthread_mutex_unlock (&watchedLock);
    return realClose != NULL ? realClose (display) : 0;
}

/* The names the program and Xlib's users call. The wrappers are handed out by their own names:
   a plain "poll" taken here would find the first definition in the search order, which is the
   sanitizer runtime's where one is preloaded ahead of this library. */
int poll (struct pollfd*, nfds_t, int) __attribute__ ((alias ("watchPoll")));
Display* XOpenDisplay (const char*) __attribute__ ((alias ("watchOpen")));
int XCloseDisplay (Display*) __attribute__ ((alias ("watchClose")));

static int nextEvent (Display* display, XEvent* event)
{
    const int result = realNextEvent (display, event);
    const XConfigureEvent* configure = &event->xconfigure;
    if (event->type == ConfigureNotify && configure->window == configure->event)
        writeLine ("%.6f configure %d,%d %dx%d%s\n", now(), configure->x, configure->y,
                   configure->width, configure->height, configure->send_event ? " sent" : "");
    return result;
}

void* dlsym (void* handle, const char* name)
{
    if (handle == RTLD_NEXT && loadedAheadOfUs (__builtin_extract_return_addr (__builtin_return_address (0))))
    {
        if (sameName (name, "poll"))
            return (void*) watchPoll;
        if (sameName (name, "XOpenDisplay"))
            return (void*) watchOpen;
        if (sameName (name, "XCloseDisplay"))
            return (void*) watchClose;
    }
    void* symbol = lookUp (handle, name);
    if (symbol == NULL)
        return symbol;
    if (sameName (name, "XOpenDisplay"))
    {
        if (realOpen == NULL && symbol != (void*) watchOpen)
            realOpen = (OpenFunction) symbol;
        return (void*) watchOpen;
    }
    if (sameName (name, "XCloseDisplay"))
    {
        if (realClose == NULL && symbol != (void*) watchClose)
            realClose = (CloseFunction) symbol;
        return (void*) watchClose;
    }
    if (sameName (name, "XNextEvent"))
    {
        realNextEvent = (NextEventFunction) symbol;
        return (void*) nextEvent;
    }
    return symbol;
}

/* Programs the application starts must not write to its log. */
__attribute__ ((constructor)) static void leaveChildrenAlone (void)
{
    unsetenv ("LD_PRELOAD");
}

__attribute__ ((destructor)) static void writeSummary (void)
{
    if (staleSince != 0)
        endStretch (", still waiting at exit");
    writeLine ("stale sleeps %d, longest %.3f s\n", staleStretches, longestStretch);
}
