#include <gtest/gtest.h>

#include "appkit/UpdateChecker.h"
#include "support/LoopbackHttpServer.h"

#include <string>
#include <thread>

using quillstrand::appkit::UpdateChecker;

namespace
{
using testsupport::LoopbackHttpServer;

constexpr const char* kReply = R"({"schema":1,"latest":"1.1.0","outdated":true,"notes":"Local"})";

// The local server's four paths: the release reply, a redirect to it, a 404, and a
// reply that sends part of its body and then stalls until the server stops.
void answerByPath (const std::string& request, const LoopbackHttpServer::Connection& connection)
{
    const auto path = request.substr (4, request.find (' ', 4) - 4);
    const std::string body = kReply;
    if (path.rfind ("/api/latest", 0) == 0)
        connection.send (testsupport::jsonReply (body));
    else if (path.rfind ("/moved", 0) == 0)
        connection.send ("HTTP/1.1 302 Found\r\nLocation: /api/latest?moved=1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    else if (path.rfind ("/stall", 0) == 0)
    {
        connection.send ("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body.substr (0, 10));
        connection.holdUntilStopped();
    }
    else
        connection.send ("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
}

// The product's configuration, with every request sent to the local server's
// given path instead of the maker's site.
UpdateChecker::Config configFor (const LoopbackHttpServer& server, const juce::String& path, int timeoutMs = 5000)
{
    UpdateChecker::Config config;
    config.appName = "halvorne";
    config.currentVersion = "1.0.2";
    config.productId = "morrowgate-halvorne";
    config.endpointBase = "https://morrowgate.example";
    config.downloadPage = "https://morrowgate.example/halvorne";
    config.timeoutMs = timeoutMs;
    const auto origin = server.origin();
    config.requestFactory = [origin, path] (const juce::String& url, const juce::String& headers, int timeout)
    {
        const auto query = url.fromFirstOccurrenceOf ("?", true, false);
        return std::make_unique<UpdateChecker::WebRequest> (juce::URL (origin + path + query), headers, timeout);
    };
    return config;
}
} // namespace

TEST (WebRequest, ChecksAgainstALocalServer)
{
    LoopbackHttpServer server (answerByPath);
    ASSERT_GT (server.port, 0);

    {
        UpdateChecker checker (configFor (server, "/api/latest"));
        const auto result = checker.performCheck();
        EXPECT_TRUE (result.reached);
        EXPECT_TRUE (result.ok);
        EXPECT_TRUE (result.updateAvailable);
        EXPECT_EQ (result.latest, "1.1.0");
        EXPECT_EQ (result.notes, "Local");
        EXPECT_EQ (result.url, "https://morrowgate.example/halvorne");

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), 1u);
        const auto& sent = requests.front();
        EXPECT_EQ (sent.rfind ("GET /api/latest?product=morrowgate-halvorne&v=1.0.2 HTTP/1.1\r\n", 0), 0u) << sent;
        EXPECT_NE (sent.find ("\r\nUser-Agent: halvorne-UpdateChecker\r\n"), std::string::npos) << sent;
        EXPECT_NE (sent.find ("\r\nAccept: application/json\r\n"), std::string::npos) << sent;
    }
    {
        UpdateChecker checker (configFor (server, "/moved"));
        const auto result = checker.performCheck();
        EXPECT_TRUE (result.ok) << "the redirect is followed";
        EXPECT_EQ (server.requests().size(), 3u);
    }
    {
        UpdateChecker checker (configFor (server, "/missing"));
        const auto result = checker.performCheck();
        EXPECT_TRUE (result.reached);
        EXPECT_FALSE (result.ok);
    }
    {
        // Stalls after part of the body: curl gives up after the time-out, the
        // body is incomplete, and nothing is read from it.
        UpdateChecker checker (configFor (server, "/stall", 1000));
        const auto result = checker.performCheck();
        EXPECT_TRUE (result.reached);
        EXPECT_FALSE (result.ok);
    }
}

TEST (WebRequest, NoServerMeansNotReached)
{
    int port = 0;
    {
        // Take a free port and let it go again, so that nothing listens there.
        LoopbackHttpServer closed (answerByPath);
        port = closed.port;
    }
    ASSERT_GT (port, 0);

    UpdateChecker::WebRequest request (juce::URL ("http://127.0.0.1:" + juce::String (port) + "/api/latest"), {}, 1000);
    EXPECT_FALSE (request.connect());
}

TEST (WebRequest, ACancelFromAnotherThreadEndsABlockedRead)
{
    LoopbackHttpServer server (answerByPath);
    ASSERT_GT (server.port, 0);

    // A long time-out, so that only the cancel can end the read early.
    UpdateChecker::WebRequest request (juce::URL (server.origin() + "/stall"), {}, 30000);
    ASSERT_TRUE (request.connect());
    EXPECT_EQ (request.statusCode(), 200);

    std::thread canceller ([&request] {
        juce::Thread::sleep (200);
        request.cancel();
    });

    const auto started = juce::Time::getMillisecondCounterHiRes();
    char buffer[1024];
    int total = 0;
    for (int count; (count = request.read (buffer, sizeof (buffer))) > 0;)
        total += count;
    const auto waited = juce::Time::getMillisecondCounterHiRes() - started;
    canceller.join();

    EXPECT_EQ (total, 10) << "what arrived before the stall";
    EXPECT_FALSE (request.isComplete());
    EXPECT_FALSE (request.connect()) << "a cancelled request stays cancelled";
    // Curl's own stall limit is 30 s here; well below it, the cancel ended the read.
    EXPECT_LT (waited, 10000.0);
}
