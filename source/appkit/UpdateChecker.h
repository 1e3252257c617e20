#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quillstrand::appkit
{

/** Major, minor and patch of a version text; 0.0.0 when it does not read. */
std::array<int, 3> parseVersion (const juce::String& text);

/** An optional "v"/"V", then three groups of 1 to 6 digits separated by single dots, nothing else. */
bool isReleaseVersion (const juce::String& text);

/** True only when candidate is a release version (optional "v"/"V", three groups
    of 1 to 6 digits) newer than installed. An installed text that is not a
    release version counts as older than any release. */
bool isNewerVersion (const juce::String& installed, const juce::String& candidate);

/** Three groups of 1 to 6 digits, no "v", no leading zeros, not 0.0.0. */
bool isCanonicalVersion (const juce::String& text);

/** The maker's site: the release endpoint's base unless a product says otherwise.
    The reserved ".example" domain: the maker has no release server yet. */
inline constexpr const char* kMakerSiteOrigin = "https://morrowgate.example";

/** The public code-hosting service asked when no product id is configured. */
inline constexpr const char* kCodeHostApiOrigin = "https://api.github.com";
inline constexpr const char* kCodeHostWebOrigin = "https://github.com";

/** Asks a release server, on request only, whether a newer release exists, and
    records what it learnt in the application preferences. The exchange runs on
    the checker's own thread; the result comes back once, on the message thread. */
class UpdateChecker : public juce::Thread,
                      public juce::AsyncUpdater
{
public:
    /** The transport of one check. */
    class Request
    {
    public:
        virtual ~Request() = default;
        virtual bool connect() = 0;
        virtual int statusCode() = 0;
        /** Bytes read into buffer, 0 or less when nothing more comes. */
        virtual int read (void* buffer, int maxBytes) = 0;
        virtual bool isComplete() = 0;
        /** May be called from another thread while connect or read run. */
        virtual void cancel() = 0;
    };

    /** A GET over the framework's web stream (libcurl here): the time-out bounds
        connecting, at most 3 redirects are followed. */
    class WebRequest : public Request
    {
    public:
        WebRequest (const juce::URL& url, const juce::String& headers, int timeoutMs);

        bool connect() override;
        int statusCode() override;
        int read (void* buffer, int maxBytes) override;
        bool isComplete() override;
        void cancel() override;

    private:
        juce::WebInputStream stream;
        std::atomic<bool> cancelled { false };
        int64_t bytesRead = 0;
    };

    using RequestFactory = std::function<std::unique_ptr<Request> (const juce::String& url, const juce::String& headers, int timeoutMs)>;

    struct Config
    {
        juce::String repo;           // code-hosting repository, used without a product id
        juce::String tagPrefix;
        juce::String appName;
        juce::String currentVersion;
        std::function<juce::PropertiesFile*()> settingsFile;
        juce::String keyLastSeen { "updateLastSeenLatest" };
        juce::String keyLastCheck { "updateLastCheckEpoch" };
        juce::String keyAutoCheck { "updateAutoCheck" };
        int64_t intervalMs = 86400000;
        int timeoutMs = 5000;        // connection time-out; reading may take twice as long
        juce::String productId;      // set: ask the maker's endpoint; empty: the code-hosting service
        juce::String endpointBase { kMakerSiteOrigin };
        juce::String downloadPage;
        RequestFactory requestFactory; // empty: a WebRequest
    };

    struct Result
    {
        bool ok = false;              // a valid answer with a release version arrived
        bool updateAvailable = false;
        juce::String latest;
        juce::String url;
        juce::String notes;
        bool reached = false;         // the connection to the server succeeded
    };

    explicit UpdateChecker (Config config);
    ~UpdateChecker() override;

    /** Message thread: starts a check, or hands the one running (or its result
        still on its way) to this callback instead of the earlier one. */
    void checkNow (std::function<void (const Result&)> callback);

    const Config& getConfig() const noexcept { return config; }

    /** The host asked: the endpoint base's when it passes the host rule (else
        empty), or the code-hosting service's without a product id. */
    juce::String endpointHost() const;

    void run() override;
    void handleAsyncUpdate() override;

    /** The checker's thread: one exchange with the server. */
    Result performCheck();

protected:
    Config config;
    std::function<void (const Result&)> callback;
    Result result;
    juce::CriticalSection requestLock;
    Request* requestInFlight = nullptr;

private:
    std::unique_ptr<Request> makeRequest (const juce::String& url, const juce::String& headers) const;
    /** Reads the body within the deadline; true when it arrived whole. */
    bool readBody (Request&, std::string& body) const;
    void readMakerReply (std::string_view body, Result&) const;
    void readCodeHostReply (std::string_view body, Result&) const;

    // Message thread only: set when a check starts, cleared as its result is handed
    // over, so no request falls between the thread's end and the hand-over.
    bool checking = false;
};

} // namespace quillstrand::appkit
