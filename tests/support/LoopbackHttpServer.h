#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport
{
/** An HTTP/1.1 server on 127.0.0.1 at a port the system picks, for tests that talk
    to a web server without a network. Each connection is read up to the end of its
    request head, recorded, and handed to the test's handler, which writes the whole
    answer; the connection closes when the handler returns. One connection at a time. */
class LoopbackHttpServer
{
public:
    /** One accepted connection, as the handler sees it. */
    class Connection
    {
    public:
        void send (const std::string& text) const { ::send (socket, text.data(), text.size(), MSG_NOSIGNAL); }

        /** Holds the connection open, sending nothing more, until the server stops. */
        void holdUntilStopped() const { server.waitReadable (-1); }

    private:
        friend class LoopbackHttpServer;
        Connection (LoopbackHttpServer& s, int fd) : server (s), socket (fd) {}

        LoopbackHttpServer& server;
        int socket;
    };

    /** Gets the request head (request line and headers, through the blank line). */
    using Handler = std::function<void (const std::string& request, const Connection&)>;

    /** Starts listening; port stays 0 when no socket could be opened. */
    explicit LoopbackHttpServer (Handler handlerToUse) : handler (std::move (handlerToUse))
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (listener < 0
            || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener, 8) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return;

        port = ntohs (address.sin_port);
        worker = std::thread ([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            ::close (listener);
    }

    LoopbackHttpServer (const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator= (const LoopbackHttpServer&) = delete;

    /** "http://127.0.0.1:PORT", for building addresses on this server. */
    juce::String origin() const { return "http://127.0.0.1:" + juce::String (port); }

    /** Every request head received so far, in order of arrival. */
    std::vector<std::string> requests() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return seen;
    }

    /** How many connections have been served and closed. */
    int answered() const { return closed.load(); }

    int port = 0;

private:
    // Waits until fd can be read; false once the server stops. A negative fd only waits.
    bool waitReadable (int fd) const
    {
        pollfd p { fd, POLLIN, 0 };
        while (! stopping)
            if (::poll (&p, 1, 20) > 0)
                return true;
        return false;
    }

    void serve()
    {
        while (waitReadable (listener))
        {
            const int client = ::accept (listener, nullptr, nullptr);
            if (client < 0)
                continue;
            if (auto request = readRequestHead (client); ! request.empty())
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    seen.push_back (request);
                }
                handler (request, Connection (*this, client));
            }
            ::close (client);
            ++closed;
        }
    }

    // The request line and headers; empty when the client went away first.
    std::string readRequestHead (int client) const
    {
        std::string request;
        char buffer[1024];
        while (request.find ("\r\n\r\n") == std::string::npos && waitReadable (client))
        {
            const auto count = ::recv (client, buffer, sizeof (buffer), 0);
            if (count <= 0)
                return {};
            request.append (buffer, (size_t) count);
        }
        return request;
    }

    Handler handler;
    int listener = -1;
    std::atomic<bool> stopping { false };
    std::atomic<int> closed { 0 };
    std::thread worker;
    mutable std::mutex lock;
    std::vector<std::string> seen;
};

/** A complete 200 answer carrying a JSON body, closing the connection after it. */
inline std::string jsonReply (const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace testsupport
