/*
 * Drives the update checker without a network: a fake request plays back a scripted reply, and the
 * tests compare the outcome, the stored preferences and the number of requests. Version parsing
 * and the product's own configuration come first and send no request. Tests of a single outcome
 * call performCheck on their own thread. Tests of the hand-over call checkNow, which works on the
 * checker's thread, and then handleUpdateNowIfNeeded to deliver the result by hand. Checkers built
 * within one fixture test share its script and settings, so request counts and stored keys carry
 * over from one to the next.
 */
#include <gtest/gtest.h>

#include "appkit/ProductUpdateChecker.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

using quillstrand::appkit::isCanonicalVersion;
using quillstrand::appkit::isNewerVersion;
using quillstrand::appkit::parseVersion;

TEST (UpdateVersions, IsNewerVersion)
{
    struct Case { const char* installed; const char* candidate; bool newer; };
    // The two sides are read with different strictness. Installed text that does not parse counts
    // as 0.0.0, so "dev" is older than 0.0.1. A candidate must have three groups of acceptable
    // length after an optional v or V, or it is refused, so "1.0" and "1.0.2-beta" offer nothing.
    const Case cases[] = {
        { "1.0.2", "1.0.10", true },   // numbers, not text, are compared
        { "1.0.2", "v1.0.2", false },
        { "1.0.2", "1.0", false },     // not a release version
        { "1.0.2", "1.0.1", false },
        { "1.0.2", "2.0.0", true },
        { "9.9.9", "10.0.0", true },
        { "1.0.2", "V1.1.0", true },
        { "1.0.2", "", false },
        { "1.0.2", "0.0.0", false },
        { "1.0.2", "1.0.2-beta", false },
        { "1.0.2", "1.0.1234567", false }, // a group of seven digits
        { "1.0.2", "1..2", false },
        { "", "0.0.1", true },         // nothing installed: any release is newer
        { "v", "0.0.1", true },
        { "dev", "0.0.1", true },
        { "v1.0.2", "1.0.3", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.installed, c.candidate), c.newer) << c.installed << " -> " << c.candidate;
}

TEST (UpdateVersions, ParseAndCanonicalForm)
{
    using V = std::array<int, 3>;
    // Groups that are absent read as zero, groups after the third are dropped, and reading stops
    // at text that is no number, so "1.2-rc" gives 1, 2, 0.
    EXPECT_EQ (parseVersion ("2"), (V { 2, 0, 0 }));
    EXPECT_EQ (parseVersion ("2.5"), (V { 2, 5, 0 }));
    EXPECT_EQ (parseVersion ("v10.0.1"), (V { 10, 0, 1 }));
    EXPECT_EQ (parseVersion ("v"), (V { 0, 0, 0 }));
    EXPECT_EQ (parseVersion ("1.2.3.4"), (V { 1, 2, 3 }));
    EXPECT_EQ (parseVersion ("1.2-rc"), (V { 1, 2, 0 }));
    // An overlong first group ends the parse there, so the result is 0, 0, 0 and not 0, 1, 1.
    EXPECT_EQ (parseVersion ("1234567.1.1"), (V { 0, 0, 0 }));

    // Canonical form is stricter than what parseVersion accepts: no prefix, no leading zeros, and
    // not 0.0.0, which is also what unreadable text such as "v" parses to.
    EXPECT_TRUE (isCanonicalVersion ("1.0.2"));
    EXPECT_TRUE (isCanonicalVersion ("0.0.1"));
    EXPECT_FALSE (isCanonicalVersion ("1.02.3"));
    EXPECT_FALSE (isCanonicalVersion ("v1.2.3"));
    EXPECT_FALSE (isCanonicalVersion ("0.0.0"));
}

TEST (UpdateChecker, ProductConfigurationAndStaleReleaseRemoval)
{
    auto preferences = std::make_shared<tarnwell::AppPreferences>();
    auto* settings = preferences->getUserSettings();
    // A fatal assertion, because the pointer is dereferenced further down.
    ASSERT_NE (settings, nullptr);

    const auto config = tarnwell::updateConfig ("1.0.2", *preferences);
    EXPECT_EQ (config.appName, "halvorne");
    EXPECT_EQ (config.currentVersion, "1.0.2");
    EXPECT_EQ (config.keyLastSeen, "lastSeenLatest");
    EXPECT_EQ (config.keyLastCheck, "lastCheckEpoch");
    EXPECT_EQ (config.keyAutoCheck, "updateAutoCheck");
    EXPECT_EQ (config.productId, "morrowgate-halvorne");
    EXPECT_EQ (config.timeoutMs, 5000);
    // One day: 24 * 60 * 60 * 1000 milliseconds.
    EXPECT_EQ (config.intervalMs, 86400000);
    // With a product id set, the maker's endpoint is asked and no repository is needed.
    EXPECT_TRUE (config.repo.isEmpty());
    EXPECT_TRUE (config.endpointBase.startsWith ("https://"));
    EXPECT_TRUE (config.endpointBase.endsWith (".example"));
    // It must be the very same object. With another one, the checker's writes would not show up in
    // the settings the application reads.
    EXPECT_EQ (config.settingsFile(), settings);

    // A remembered release that is not newer than the running one is dropped; a newer one stays.
    settings->setValue ("lastSeenLatest", "1.0.2");
    {
        // The constructor does the removal, since nothing else is called before the key is looked
        // up. The scope ends this checker before the next value is stored.
        tarnwell::UpdateChecker checker (config);
        EXPECT_FALSE (settings->containsKey ("lastSeenLatest"));
        EXPECT_EQ (checker.getThreadName(), "halvorne UpdateChecker");
        EXPECT_FALSE (checker.isThreadRunning()) << "no check starts by itself";
    }
    settings->setValue ("lastSeenLatest", "1.1.0");
    {
        tarnwell::UpdateChecker checker (config);
        EXPECT_EQ (settings->getValue ("lastSeenLatest"), "1.1.0");
    }
    settings->removeValue ("lastSeenLatest");

    auto clamped = config;
    // The time-out is held between 1000 and 30000 ms: 50 is raised to 1000, and 90000 is lowered
    // to 30000.
    clamped.timeoutMs = 50;
    EXPECT_EQ (tarnwell::UpdateChecker (clamped).getConfig().timeoutMs, 1000);
    clamped.timeoutMs = 90000;
    EXPECT_EQ (tarnwell::UpdateChecker (clamped).getConfig().timeoutMs, 30000);
}

//==============================================================================
namespace
{
using quillstrand::appkit::UpdateChecker;

// What the fake server answers, and what it saw. Written by the test before a
// check starts and read after the checker's thread has ended.
struct Script
{
    // The defaults describe a server that answers 200 at once with an empty body, so a test sets
    // just the parts that differ.
    bool connects = true;
    int status = 200;
    std::string body;
    bool complete = true;
    int dripMs = 0;                     // > 0: a reply that never finishes, one byte at a time
    bool readBlocksUntilCancel = false;
    // Not owned. While set, connect waits here without a time limit. The event resets itself, so
    // one signal lets one connect through.
    juce::WaitableEvent* connectGate = nullptr;

    // Counts the requests the factory built, so one whose connect fails is counted too. Atomic
    // because the factory may run on the checker's thread.
    std::atomic<int> requests { 0 };
    // Tells a test that the checker's thread has got as far as reading the body.
    juce::WaitableEvent readStarted;
    juce::String url, headers;
    // Kept here and not in the request, so that they can still be read once the request is gone.
    // Nothing sets them back to false.
    std::atomic<bool> cancelled { false }, destroyed { false };
};

// Plays the script back to the checker. It holds the script by reference, so the script must
// outlive it. The read position and the cancel event belong to the request, so a new check reads
// the body from its start again.
class FakeRequest : public UpdateChecker::Request
{
public:
    explicit FakeRequest (Script& s) : script (s) {}
    ~FakeRequest() override { script.destroyed = true; }

    bool connect() override
    {
        // Holds the checker's thread inside connect until the test opens the gate, which makes
        // "while a check is running" a certain state and not a matter of timing.
        if (script.connectGate != nullptr)
            script.connectGate->wait (-1);
        return script.connects;
    }
    int statusCode() override { return script.status; }

    int read (void* buffer, int maxBytes) override
    {
        // Signalled before blocking, or a test waiting for the read to start would wait in vain.
        script.readStarted.signal();
        if (script.readBlocksUntilCancel)
        {
            // The event keeps a signal until a wait takes it, so a cancel that lands just before
            // this line still ends the read.
            cancelledEvent.wait (-1);
            return 0;
        }
        if (script.dripMs > 0)
        {
            // Returns a blank after each pause and never 0, so the reader gets steady progress but
            // no end of the body.
            juce::Thread::sleep (script.dripMs);
            *static_cast<char*> (buffer) = ' ';
            return 1;
        }
        // Hands out what is left, at most maxBytes. A body of 40 bytes read with a 16-byte buffer
        // gives 16, 16, 8 and then 0 for the end. The subtraction cannot wrap, as position grows
        // by no more than what was left.
        const auto count = (int) std::min<size_t> ((size_t) maxBytes, script.body.size() - position);
        std::memcpy (buffer, script.body.data() + position, (size_t) count);
        position += (size_t) count;
        return count;
    }

    // A read that returns 0 looks the same for a finished body and one cut short, and this tells
    // them apart. Setting complete to false plays a connection lost after the last byte sent.
    bool isComplete() override { return script.complete && position == script.body.size(); }

    // May be called from another thread while read is blocked, so it touches just an atomic flag
    // and an event.
    void cancel() override
    {
        script.cancelled = true;
        cancelledEvent.signal();
    }

private:
    Script& script;
    size_t position = 0;
    juce::WaitableEvent cancelledEvent;
};

// GoogleTest builds a new fixture for each test, so script and settings start fresh there, while
// all checkers within one test share them.
class UpdateCheckerFixture : public ::testing::Test
{
protected:
    // Returns a new configuration by value, which a test may alter freely. Its functions capture
    // this fixture, so a checker built from it must not outlive the test.
    UpdateChecker::Config config()
    {
        UpdateChecker::Config c;
        c.appName = "halvorne";
        c.currentVersion = "1.0.2";
        c.settingsFile = [this] { return &settings; };
        c.keyLastSeen = "lastSeenLatest";
        c.keyLastCheck = "lastCheckEpoch";
        // The lowest time-out the checker accepts, which keeps the test with the endless reply
        // short.
        c.timeoutMs = 1000;
        c.productId = "morrowgate-halvorne";
        c.endpointBase = "https://morrowgate.example";
        c.downloadPage = "https://morrowgate.example/halvorne";
        // Called for each request the checker makes. The time-out argument is ignored because the
        // fake has no clock of its own.
        c.requestFactory = [this] (const juce::String& url, const juce::String& headers, int)
        {
            ++script.requests;
            script.url = url;
            script.headers = headers;
            return std::make_unique<FakeRequest> (script);
        };
        return c;
    }

    // One check through the thread and the hand-over, as the about panel runs it.
    static UpdateChecker::Result checkAndDeliver (UpdateChecker& checker)
    {
        UpdateChecker::Result delivered;
        int calls = 0;
        // The callback refers to locals of this function. That holds because the result is
        // delivered below, before the function returns.
        checker.checkNow ([&] (const UpdateChecker::Result& r) { delivered = r; ++calls; });
        // The thread must have ended first. Otherwise no result might be pending yet, and the next
        // line would deliver nothing.
        EXPECT_TRUE (checker.waitForThreadToExit (20000));
        checker.handleUpdateNowIfNeeded();
        EXPECT_EQ (calls, 1);
        return delivered;
    }

    Script script;
    // Declared before the settings that use its file. Members are destroyed in reverse order, so
    // the settings make their last save before the temporary file is deleted.
    juce::TemporaryFile settingsFile { ".settings" };
    juce::PropertiesFile settings { settingsFile.getFile(), juce::PropertiesFile::Options() };
};

// Builds the maker's JSON reply. The extra text goes in unchanged before the closing brace, so it
// must begin with a comma. The outdated flag is true even for a release that is not newer, which
// shows that the checker compares the versions itself.
std::string reply (const char* latest, const char* extra = "")
{
    return std::string (R"({"schema":1,"latest":")") + latest + R"(","outdated":true)" + extra + "}";
}
} // namespace

TEST_F (UpdateCheckerFixture, AsksTheMakerEndpointAndReadsItsReply)
{
    // The raw string leaves the escapes to the JSON parser. The notes then hold outer blanks, a
    // line break and a text-direction control character, and all of these must be gone from the
    // result.
    script.body = reply ("10.0.0", R"(,"url":"https://morrowgate.example/halvorne/10.0.0","notes":" New\u202e cab \n")");

    auto c = config();
    // Compared as text, "10.0.0" would sort before "9.9.9". The value must also turn up in the
    // query.
    c.currentVersion = "9.9.9";
    UpdateChecker checker (c);
    const auto result = checker.performCheck();

    EXPECT_EQ (script.requests, 1);
    EXPECT_EQ (script.url, "https://morrowgate.example/api/latest?product=morrowgate-halvorne&v=9.9.9");
    EXPECT_EQ (script.headers, "User-Agent: halvorne-UpdateChecker\r\nAccept: application/json");
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.reached);
    EXPECT_TRUE (result.updateAvailable);
    EXPECT_EQ (result.latest, "10.0.0");
    EXPECT_EQ (result.url, "https://morrowgate.example/halvorne/10.0.0");
    EXPECT_EQ (result.notes, "New cab");
    // The checker still exists here, so the request is deleted at the end of the check and not
    // along with the checker.
    EXPECT_TRUE (script.destroyed);
    EXPECT_EQ (checker.endpointHost(), "morrowgate.example");
}

TEST_F (UpdateCheckerFixture, OutcomesOfOneCheck)
{
    // The fields up to complete set up the script, the rest are expected. The field reached says
    // that a server answered, and ok that its answer was usable: a 404 gives reached without ok, a
    // failed connect gives neither. Without ok, latest and url stay empty.
    struct Case
    {
        const char* what;
        bool connects;
        int status;
        std::string body;
        bool complete;
        bool ok, reached, update;
        const char* latest;
        const char* url;
    };
    // A valid reply followed by 1024 * 1024 blanks. It would still parse as JSON, so its size is
    // what gets it refused.
    const std::string tooLong = reply ("1.1.0") + std::string (1048576, ' ');
    // A link that is refused does not spoil the check: the release is still reported, with the
    // download page as its link. The broken reply fails because 1.02.0 has a leading zero and so
    // is not canonical.
    const Case cases[] = {
        { "a newer release", true, 200, reply ("1.1.0"), true, true, true, true, "1.1.0", "https://morrowgate.example/halvorne" },
        { "the same release", true, 200, reply ("1.0.2"), true, true, true, false, "1.0.2", "https://morrowgate.example/halvorne" },
        { "a url on another host", true, 200, reply ("1.1.0", R"(,"url":"https://elsewhere.example/x")"), true, true, true, true, "1.1.0", "https://morrowgate.example/halvorne" },
        { "a url with a blank", true, 200, reply ("1.1.0", R"(,"url":"https://morrowgate.example/a b")"), true, true, true, true, "1.1.0", "https://morrowgate.example/halvorne" },
        { "status 404", true, 404, reply ("1.1.0"), true, false, true, false, "", "" },
        { "no connection", false, 200, reply ("1.1.0"), true, false, false, false, "", "" },
        { "a body cut short", true, 200, reply ("1.1.0"), false, false, true, false, "", "" },
        { "an empty body", true, 200, "", true, false, true, false, "", "" },
        { "a body of 1 MiB and more", true, 200, tooLong, true, false, true, false, "", "" },
        { "a broken reply", true, 200, reply ("1.02.0"), true, false, true, false, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        script.connects = c.connects;
        script.status = c.status;
        script.body = c.body;
        script.complete = c.complete;

        UpdateChecker checker (config());
        const auto result = checker.performCheck();
        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (result.reached, c.reached);
        EXPECT_EQ (result.updateAvailable, c.update);
        EXPECT_EQ (result.url, c.url);
        EXPECT_EQ (result.latest, c.latest);
    }
}

TEST_F (UpdateCheckerFixture, ABadProductIdOrEndpointMakesNoRequest)
{
    // Refused for a capital letter, a leading hyphen and an underscore.
    const char* ids[] = { "Morrowgate-halvorne", "-halvorne", "halvorne_1", "" };
    // Refused for a trailing slash, a port and a scheme other than https.
    const char* bases[] = { "https://morrowgate.example/", "https://morrowgate.example:443", "http://morrowgate.example" };

    auto check = [this] (UpdateChecker::Config c)
    {
        UpdateChecker checker (c);
        const auto result = checker.performCheck();
        EXPECT_FALSE (result.reached);
        EXPECT_FALSE (result.ok);
    };

    for (const auto* id : ids)
    {
        auto c = config();
        c.productId = id;
        if (c.productId.isEmpty())
            continue;   // no product id means the code-hosting service, tested below
        check (c);
    }
    auto longId = config();
    // One character past the longest id accepted; 64 is tried further down.
    longId.productId = juce::String::repeatedString ("a", 65);
    check (longId);
    for (const auto* base : bases)
    {
        auto c = config();
        c.endpointBase = base;
        check (c);
    }
    // Zero over all the cases above shows that they were turned down before the factory was
    // called, not by a failed connection.
    EXPECT_EQ (script.requests, 0);

    auto longestId = config();
    longestId.productId = juce::String::repeatedString ("a", 64);
    // The result is ignored, since the script's empty body cannot give a usable one. What counts
    // is that a request was made.
    UpdateChecker (longestId).performCheck();
    EXPECT_EQ (script.requests, 1);

    auto noRequest = config();
    // A factory that returns no request must count as an unreached server and not be dereferenced.
    noRequest.requestFactory = [] (const juce::String&, const juce::String&, int) { return std::unique_ptr<UpdateChecker::Request>(); };
    EXPECT_FALSE (UpdateChecker (noRequest).performCheck().reached);
}

TEST_F (UpdateCheckerFixture, AReplyThatNeverFinishesEndsAtItsDeadline)
{
    // A byte arrives about every 20 ms, so a limit on single reads would not trip. Ending this
    // needs a limit on the reply as a whole.
    script.dripMs = 20;
    UpdateChecker checker (config());
    const auto result = checker.performCheck();
    EXPECT_TRUE (result.reached);
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (script.destroyed);
}

TEST_F (UpdateCheckerFixture, AsksTheCodeHostingServiceWithoutAProductId)
{
    auto c = config();
    // An empty product id switches the checker to the code-hosting service, where repo names the
    // owner and the repository.
    c.productId = {};
    c.repo = "morrowgate/halvorne";

    // The tag's blanks and its v must be gone from the reported version, and the release's name
    // becomes the notes.
    script.body = R"({"tag_name":" v1.3.0 ","html_url":"https://github.com/morrowgate/halvorne/releases/tag/v1.3.0","name":"Spring"})";
    {
        UpdateChecker checker (c);
        // The host reported is the site's, while the request itself goes to the api host.
        EXPECT_EQ (checker.endpointHost(), "github.com");
        const auto result = checker.performCheck();
        EXPECT_EQ (script.url, "https://api.github.com/repos/morrowgate/halvorne/releases/latest");
        EXPECT_EQ (script.headers, "User-Agent: halvorne-UpdateChecker\r\nAccept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28");
        EXPECT_TRUE (result.ok);
        EXPECT_TRUE (result.updateAvailable);
        EXPECT_EQ (result.latest, "1.3.0");
        EXPECT_EQ (result.notes, "Spring");
        EXPECT_EQ (result.url, "https://github.com/morrowgate/halvorne/releases/tag/v1.3.0");
    }

    // With a tag prefix the checker asks for a list of releases instead of the latest one, and
    // picks from it the highest version whose tag has the prefix.
    c.tagPrefix = "halvorne-";
    // Drafts and prereleases are passed over, other-9.0.0 lacks the prefix, and the bare prefix
    // holds no version. Of the rest, 1.2.0 gives way to 1.3.0, and the later equal 1.3.0 does not
    // replace it.
    script.body = R"([
        {"tag_name":"halvorne-1.4.0","draft":true},
        {"tag_name":"halvorne-1.5.0","prerelease":true},
        {"tag_name":"other-9.0.0"},
        {"tag_name":"halvorne-"},
        {"tag_name":"halvorne-1.2.0","name":"older"},
        {"tag_name":"halvorne-v1.3.0","name":"newest"},
        {"tag_name":"halvorne-1.3.0","name":"same again"}
    ])";
    {
        UpdateChecker checker (c);
        const auto result = checker.performCheck();
        EXPECT_EQ (script.url, "https://api.github.com/repos/morrowgate/halvorne/releases?per_page=20");
        EXPECT_TRUE (result.ok);
        EXPECT_EQ (result.latest, "1.3.0");
        EXPECT_EQ (result.notes, "newest") << "the first of equal versions wins";
        // The listed releases carry no link, so the repository's releases page stands in.
        EXPECT_EQ (result.url, "https://github.com/morrowgate/halvorne/releases");
    }

    // Replies that do not read give reached without ok; none may crash the thread.
    const std::string unusable[] = {
        R"({"tag_name":"v1.3"})", "[]", "not json", std::string (300000, '['), "{\"tag_name\":\"\xC0\xAF\"}",
        // The parser takes single-quoted strings too: the double quote inside opens nothing.
        "['\"', " + std::string (100000, '['),
        // After a minus sign it takes a quote for a digit, and opens no string.
        "[-\", " + std::string (100000, '['),
    };
    // The prefix is still set, so a list is expected here. The long runs of brackets would exhaust
    // the stack of a parser that recurses once per level, and the bytes C0 AF are not valid UTF-8.
    for (const auto& body : unusable)
    {
        script.body = body;
        UpdateChecker checker (c);
        const auto result = checker.performCheck();
        EXPECT_TRUE (result.reached);
        // Shortened, as a body can be 300000 characters long.
        EXPECT_FALSE (result.ok) << body.substr (0, 40);
    }
}

TEST_F (UpdateCheckerFixture, RecordsWhatItLearntInThePreferences)
{
    struct Case
    {
        const char* what;
        int status;
        std::string body;
        bool connects;
        const char* lastSeenAfter;   // nullptr: absent
        bool checkTimeWritten;
    };
    const Case cases[] = {
        { "a newer release is remembered", 200, reply ("1.1.0"), true, "1.1.0", true },
        { "no newer release forgets the last one", 200, reply ("1.0.2"), true, nullptr, true },
        { "a reached server that answered badly", 500, "", true, "1.0.9", true },
        { "an unreached server", 200, "", false, "1.0.9", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings.clear();
        // Newer than the running 1.0.2, so the constructor keeps it. If it is gone afterwards, the
        // check removed it.
        settings.setValue ("lastSeenLatest", "1.0.9");
        settings.saveIfNeeded();   // the checker reloads the file when it is built
        script.status = c.status;
        script.body = c.body;
        script.connects = c.connects;

        UpdateChecker checker (config());
        const auto before = juce::Time::currentTimeMillis();
        checkAndDeliver (checker);

        if (c.lastSeenAfter == nullptr)
            EXPECT_FALSE (settings.containsKey ("lastSeenLatest"));
        else
            EXPECT_EQ (settings.getValue ("lastSeenLatest"), c.lastSeenAfter);

        // The time is written when the server was reached, even if its answer was unusable: the
        // 500 row writes it yet leaves 1.0.9 in place.
        EXPECT_EQ (settings.containsKey ("lastCheckEpoch"), c.checkTimeWritten);
        // Milliseconds since 1970 do not fit in 32 bits, hence the 64-bit read.
        if (c.checkTimeWritten)
            EXPECT_GE (settings.getValue ("lastCheckEpoch").getLargeIntValue(), before);
        EXPECT_FALSE (settings.needsToBeSaved()) << "every write is saved";
    }

    // Without a settings file the check still reports.
    auto c = config();
    c.settingsFile = [] { return static_cast<juce::PropertiesFile*> (nullptr); };
    // The last row left the script with a failing connection and an empty body, so both are set
    // again.
    script.status = 200;
    script.connects = true;
    script.body = reply ("1.1.0");
    UpdateChecker checker (c);
    EXPECT_TRUE (checkAndDeliver (checker).updateAvailable);
}

TEST_F (UpdateCheckerFixture, ASecondRequestWhileCheckingJoinsTheRunningCheck)
{
    // Declared before the checker, so that it outlives the thread waiting on it.
    juce::WaitableEvent gate;
    script.connectGate = &gate;
    script.body = reply ("1.1.0");

    UpdateChecker checker (config());
    int firstCalls = 0, secondCalls = 0;
    UpdateChecker::Result second;
    checker.checkNow ([&] (const UpdateChecker::Result&) { ++firstCalls; });
    checker.checkNow ([&] (const UpdateChecker::Result& r) { ++secondCalls; second = r; });
    gate.signal();

    // From here the result is posted but not yet delivered, which is the state the third request
    // needs.
    ASSERT_TRUE (checker.waitForThreadToExit (20000));
    // A request made while the result waits for the message thread joins it too.
    int thirdCalls = 0;
    checker.checkNow ([&] (const UpdateChecker::Result& r) { ++thirdCalls; second = r; });
    checker.handleUpdateNowIfNeeded();

    EXPECT_EQ (script.requests, 1);
    // A later request takes over the callback: the first two are dropped, and the third gets the
    // result of the one shared check.
    EXPECT_EQ (firstCalls + secondCalls, 0);
    EXPECT_EQ (thirdCalls, 1);
    EXPECT_TRUE (second.ok);

    // Once handed over, the next request starts a new check.
    script.connectGate = nullptr;
    // The gate had to be taken away first. Its one signal went to the first check, so this one
    // would wait in connect for good.
    checkAndDeliver (checker);
    EXPECT_EQ (script.requests, 2);
}

TEST_F (UpdateCheckerFixture, ARequestRightAfterTheHandOverStartsANewCheck)
{
    script.body = reply ("1.1.0");
    UpdateChecker checker (config());

    // The about panel enables its button when the result arrives; a click at once, while
    // the finished check's thread may still be on its way out, must start the next check.
    int firstCalls = 0, secondCalls = 0;
    UpdateChecker::Result second;
    // The callback asks again from inside the delivery, so the checker must count the old check as
    // finished before it calls back. Otherwise the inner request would join a check that has
    // nothing more to deliver.
    checker.checkNow ([&] (const UpdateChecker::Result&)
    {
        ++firstCalls;
        checker.checkNow ([&] (const UpdateChecker::Result& r) { ++secondCalls; second = r; });
    });

    // Hand the result over as soon as it is posted, without waiting for the thread.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! checker.isUpdatePending() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::yield();
    // Runs the first callback on this thread, and with it the start of the second check.
    checker.handleUpdateNowIfNeeded();
    ASSERT_EQ (firstCalls, 1);

    // Waits for the second check, whose result then needs a delivery of its own.
    ASSERT_TRUE (checker.waitForThreadToExit (20000));
    checker.handleUpdateNowIfNeeded();
    EXPECT_EQ (script.requests, 2);
    EXPECT_EQ (secondCalls, 1);
    EXPECT_TRUE (second.ok);
}

TEST_F (UpdateCheckerFixture, DestroyingCancelsTheRequestAndJoinsTheThread)
{
    script.readBlocksUntilCancel = true;
    int calls = 0;
    {
        UpdateChecker checker (config());
        checker.checkNow ([&] (const UpdateChecker::Result&) { ++calls; });
        // Without this wait the checker might be destroyed before its thread had made a request,
        // and there would be nothing to cancel.
        ASSERT_TRUE (script.readStarted.wait (20000));
    }
    // The thread ended on its own: the request it owned was cancelled and deleted,
    // which a forced kill would never do.
    EXPECT_TRUE (script.cancelled);
    EXPECT_TRUE (script.destroyed);
    EXPECT_EQ (calls, 0) << "a destroyed checker calls nobody back";
}
