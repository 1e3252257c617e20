#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
        int timeoutMs = 5000;
        juce::String productId;
        juce::String endpointBase { "https://updates.morrowgate.example" };
        juce::String downloadPage;
        std::function<std::unique_ptr<Request> (const juce::String& url, const juce::String& headers, int timeoutMs)> requestFactory;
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

    /** Message thread: starts a check, or attaches callback to the one running. */
    void checkNow (std::function<void (const Result&)> callback);

    const Config& getConfig() const noexcept { return config; }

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
};

} // namespace quillstrand::appkit
