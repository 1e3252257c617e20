#pragma once

#include <functional>

struct _XDisplay;

namespace quillstrand::desktop
{

/** Hands the events Xlib queues for a connection to that connection's handler before the
    message loop sleeps. The loop reads a connection only when its socket is readable, but
    any call that waits for a reply (a property read, a pointer query, a sync) made outside
    the connection's handler reads the events that arrived meanwhile into Xlib's queue: the
    socket is then empty, and they would wait for the next X traffic. Each event Xlib
    queues makes a descriptor of the loop's readable, and the loop then calls the handler.

    The handler reads the connection until Xlib has nothing left (XPending). The events
    the handler itself reads wake the loop once more for nothing; that costs a pass of the
    loop per batch. Message thread only. */
class XEventQueueWake
{
public:
    XEventQueueWake (_XDisplay* display, std::function<void()> handler);
    ~XEventQueueWake();

    XEventQueueWake (const XEventQueueWake&) = delete;
    XEventQueueWake& operator= (const XEventQueueWake&) = delete;

    /** The connection was closed before this: nothing of it is touched any more. */
    void connectionClosed();

private:
    void wake();

    _XDisplay* display;
    std::function<void()> handler;
    int wakeFd = -1;
};

} // namespace quillstrand::desktop
