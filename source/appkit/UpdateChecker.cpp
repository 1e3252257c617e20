/*
 * Reads and compares version texts, and runs one release check at a time against either a
 * configured product endpoint or GitHub's API. checkNow stores the callback and starts the thread,
 * where performCheck builds the request, reads the body and passes it to one of two reply readers
 * that fill a Result. run moves that Result into the shared member and posts an update;
 * handleAsyncUpdate then records the outcome in the preferences and calls the callback.
 * requestLock guards the pointer to the request in flight, through which the destructor cancels an
 * exchange running on the other thread.
 */
#include "appkit/UpdateChecker.h"

#include "appkit/ReleaseReply.h"
#include "state/JsonReader.h"

namespace quillstrand::appkit
{

namespace
{
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // Splits "1.2.3" into its groups when the text is exactly three groups of
    // 1 to 6 digits separated by single dots.
    bool splitThreeGroups (const juce::String& text, juce::StringArray& groups)
    {
        groups = juce::StringArray::fromTokens (text, ".", "");
        if (groups.size() != 3)
            return false;

        for (const auto& g : groups)
        {
            // Splitting keeps empty tokens, so "1.2." arrives here as "1", "2" and "": three
            // groups, which the size test alone would let through.
            if (g.isEmpty() || g.length() > 6 || ! g.containsOnly ("0123456789"))
                return false;
        }
        return true;
    }

    // readBody gives up once the body reaches this size, so a reply of exactly 1048576 bytes
    // already counts as incomplete.
    constexpr size_t kLongestBody = 1048576;
    constexpr int kReadPiece = 1024;

    // A page of releases is five levels deep (a release's assets and their uploaders) and
    // holds some 70 distinct keys; the reply is read as far as kLongestBody.
    constexpr JsonLimits kReleasesReplyLimits { kLongestBody, 16, 1024 };

    // performCheck puts the id into the query string unescaped, so this character set must keep
    // out separators such as "&", "=" and spaces. "a-" passes, "-a" does not.
    bool isValidProductId (const juce::String& id)
    {
        return id.length() >= 1 && id.length() <= 64 && ! id.startsWithChar ('-')
            && id.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-");
    }
} // namespace

bool isReleaseVersion (const juce::String& text)
{
    auto rest = text;
    if (rest.startsWithChar ('v') || rest.startsWithChar ('V'))
        rest = rest.substring (1);

    juce::StringArray groups;
    return splitThreeGroups (rest, groups);
}

// Lenient: reading stops at the first character that does not fit and keeps what came before, so
// "1.2" gives 1.2.0 and "v1.2.3-beta" gives 1.2.3. Callers that need a strict version must also
// ask isReleaseVersion.
std::array<int, 3> parseVersion (const juce::String& text)
{
    std::array<int, 3> parts { 0, 0, 0 };
    auto p = text.getCharPointer();
    if (*p == 'v' || *p == 'V')
        ++p;

    int group = 0;
    int digits = 0;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isDigit (c))
        {
            // The seventh digit of a group voids the whole text before it is added, so a part
            // never exceeds 999999 and cannot overflow an int. Leading zeros count as digits too.
            if (++digits > 6)
                return { 0, 0, 0 };
            parts[(size_t) group] = parts[(size_t) group] * 10 + (int) (c - '0');
        }
        else if (c == '.')
        {
            if (group == 2)
                break;
            ++group;
            digits = 0;
        }
        else
        {
            break;
        }
    }
    return parts;
}

bool isNewerVersion (const juce::String& installed, const juce::String& candidate)
{
    if (candidate.isEmpty() || ! isReleaseVersion (candidate))
        return false;

    const auto newer = parseVersion (candidate);
    if (newer == std::array<int, 3> { 0, 0, 0 })
        return false;

    if (installed.isEmpty() || installed == "v" || installed == "V" || ! isReleaseVersion (installed))
        return true;

    // Arrays compare element by element as numbers, so 1.10.0 is newer than 1.9.9, which a
    // comparison of the texts would get wrong.
    return newer > parseVersion (installed);
}

bool isCanonicalVersion (const juce::String& text)
{
    juce::StringArray groups;
    if (! splitThreeGroups (text, groups))
        return false;

    // A lone "0" is allowed: "1.0.3" passes, "1.02.3" fails.
    for (const auto& g : groups)
        if (g.length() > 1 && g.startsWithChar ('0'))
            return false;

    return parseVersion (text) != std::array<int, 3> { 0, 0, 0 };
}

//==============================================================================
UpdateChecker::WebRequest::WebRequest (const juce::URL& url, const juce::String& headers, int timeoutMs)
    : stream (url, false)
{
    stream.withExtraHeaders (headers)
          .withConnectionTimeout (timeoutMs)
          .withNumRedirectsToFollow (3);
}

bool UpdateChecker::WebRequest::connect()
{
    // The framework's stream reports a refused or timed-out connection as
    // connected; its error flag tells them apart.
    return ! cancelled.load (std::memory_order_acquire) && stream.connect (nullptr) && ! stream.isError();
}

int UpdateChecker::WebRequest::statusCode()
{
    return stream.getStatusCode();
}

int UpdateChecker::WebRequest::read (void* buffer, int maxBytes)
{
    // Returning 0 ends readBody's loop, and isComplete, which tests the same flag, then reports
    // the body as not whole.
    if (cancelled.load (std::memory_order_acquire))
        return 0;

    const auto count = stream.read (buffer, maxBytes);
    if (count > 0)
        bytesRead += count;
    return count;
}

bool UpdateChecker::WebRequest::isComplete()
{
    if (cancelled.load (std::memory_order_acquire) || stream.isError() || ! stream.isExhausted())
        return false;

    // A compressed body's length on the wire says nothing about the bytes read.
    const auto total = stream.getTotalLength();
    const auto encoding = stream.getResponseHeaders()["Content-Encoding"];
    // Without a declared length, or with a compressed body, the end of the stream has to be proof
    // enough. Otherwise the count decides: 600 bytes of a declared 1000 is a broken transfer.
    if (total < 0 || (encoding.isNotEmpty() && encoding != "identity"))
        return true;

    return bytesRead >= total;
}

void UpdateChecker::WebRequest::cancel()
{
    // The flag goes up before the stream is cancelled, so a read that this wakes, and the
    // isComplete call after it, already find it set.
    cancelled.store (true, std::memory_order_release);
    stream.cancel();
}

//==============================================================================
UpdateChecker::UpdateChecker (Config c)
    : juce::Thread (c.appName + " UpdateChecker"),
      config (std::move (c))
{
    // Clamped once here because the connection time-out, the read deadline and the destructor's
    // wait are all derived from it; 500 becomes 1000.
    config.timeoutMs = juce::jlimit (1000, 30000, config.timeoutMs);

    if (auto* settings = config.settingsFile ? config.settingsFile() : nullptr)
    {
        settings->reload();

        // A remembered release that is not newer than this one is stale: forget it.
        const auto lastSeen = settings->getValue (config.keyLastSeen);
        // After an update from 1.3.0 to 1.4.0, a remembered "1.4.0" is no longer newer and is
        // removed.
        if (lastSeen.isNotEmpty() && ! isNewerVersion (config.currentVersion, lastSeen))
        {
            settings->removeValue (config.keyLastSeen);
            settings->saveIfNeeded();
        }
    }
}

UpdateChecker::~UpdateChecker()
{
    // The exit signal must come before the lock is taken. performCheck tests it under the same
    // lock before it publishes its request, so either it sees the signal and stops, or the pointer
    // is already set and gets cancelled here.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (requestLock);
        if (requestInFlight != nullptr)
            requestInFlight->cancel();
    }

    // The cancelled request returns at once. The thread is never killed: that
    // would leave the request, its socket and its locks behind half-used.
    if (! waitForThreadToExit (config.timeoutMs + 3000))
    {
        jassertfalse;
        waitForThreadToExit (-1);
    }
    // Must follow the end of the thread, since run could post another update until then and
    // handleAsyncUpdate would reach a destroyed object.
    cancelPendingUpdate();
}

juce::String UpdateChecker::endpointHost() const
{
    if (config.productId.isNotEmpty())
        return endpointBaseHost (config.endpointBase);

    return juce::String (kCodeHostWebOrigin).fromFirstOccurrenceOf ("://", false, false);
}

void UpdateChecker::checkNow (std::function<void (const Result&)> newCallback)
{
    callback = std::move (newCallback);

    // A running check, or a result still on its way, goes to the newest callback.
    if (checking)
        return;

    // The last check's thread may still be on its way out after handing over.
    waitForThreadToExit (-1);

    checking = true;
    if (! startThread())
    {
        checking = false;
        // The callback leaves the member before it runs, so if it calls checkNow again, the new
        // callback is not lost. This call happens inside checkNow itself, with ok and reached both
        // false.
        if (auto failed = std::exchange (callback, nullptr))
            failed (Result {});
    }
}

void UpdateChecker::run()
{
    auto checked = performCheck();
    // result needs no lock: it is written before the update is posted, and checkNow starts no
    // further thread until handleAsyncUpdate has cleared checking.
    if (! threadShouldExit())
    {
        // Posting the update publishes the result to the message thread.
        result = std::move (checked);
        triggerAsyncUpdate();
    }
}

std::unique_ptr<UpdateChecker::Request> UpdateChecker::makeRequest (const juce::String& url, const juce::String& headers) const
{
    if (config.requestFactory)
        return config.requestFactory (url, headers, config.timeoutMs);

    return std::make_unique<WebRequest> (juce::URL (url), headers, config.timeoutMs);
}

bool UpdateChecker::readBody (Request& request, std::string& body) const
{
    // Counted from here, after connecting: a time-out of 5000 allows 10 seconds for the body. The
    // clock is looked at between reads, so it does not interrupt a read that is blocked.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2.0 * config.timeoutMs;
    auto beforeDeadline = [deadline] { return juce::Time::getMillisecondCounterHiRes() < deadline; };

    char piece[kReadPiece];
    while (body.size() < kLongestBody && ! threadShouldExit() && beforeDeadline())
    {
        const auto wanted = (int) std::min<size_t> ((size_t) kReadPiece, kLongestBody - body.size());
        const auto count = request.read (piece, wanted);
        if (count <= 0)
            return request.isComplete() && beforeDeadline();

        // The min guards the piece buffer against a Request that reports more bytes than it was
        // asked for.
        body.append (piece, (size_t) std::min (count, wanted));
    }

    // Too long, too slow, or told to stop.
    return false;
}

UpdateChecker::Result UpdateChecker::performCheck()
{
    Result checked;
    const bool makerEndpoint = config.productId.isNotEmpty();
    // Spaces and line ends are removed so that the name stays one token on one header line: "My
    // App" sends "MyApp-UpdateChecker".
    const auto agent = "User-Agent: " + config.appName.removeCharacters (" \t\r\n") + "-UpdateChecker\r\n";

    juce::String url, headers;
    if (makerEndpoint)
    {
        if (! isValidProductId (config.productId) || endpointHost().isEmpty())
            return checked;

        // The version is rebuilt from its numbers, so only digits and dots enter the query:
        // "v1.2.3-beta" is sent as 1.2.3.
        const auto running = parseVersion (config.currentVersion);
        url = config.endpointBase + "/api/latest?product=" + config.productId
            + "&v=" + juce::String (running[0]) + "." + juce::String (running[1]) + "." + juce::String (running[2]);
        headers = agent + "Accept: application/json";
    }
    else
    {
        // The two paths answer in different shapes, an array of at most 20 releases or a single
        // object. readCodeHostReply chooses its branch by the same prefix test, so the two must
        // change together.
        url = juce::String (kCodeHostApiOrigin) + "/repos/" + config.repo
            + (config.tagPrefix.isNotEmpty() ? "/releases?per_page=20" : "/releases/latest");
        headers = agent + "Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28";
    }

    auto request = makeRequest (url, headers);
    if (request == nullptr)
        return checked;

    {
        const juce::ScopedLock sl (requestLock);
        if (threadShouldExit())
            return checked;
        requestInFlight = request.get();
    }

    std::string body;
    bool complete = false;
    const bool connected = request->connect();
    // Any other status leaves the body empty, and the check ends below with reached true and ok
    // false.
    if (connected && request->statusCode() == 200)
        complete = readBody (*request, body);

    {
        // The pointer is cleared under the lock before the request is destroyed; otherwise the
        // destructor could cancel a deleted object.
        const juce::ScopedLock sl (requestLock);
        requestInFlight = nullptr;
    }
    request.reset();
    checked.reached = connected;

    if (threadShouldExit() || body.empty())
        return checked;

    if (makerEndpoint)
    {
        if (complete)
            readMakerReply (body, checked);
    }
    else
    {
        readCodeHostReply (body, checked);
    }
    return checked;
}

void UpdateChecker::readMakerReply (std::string_view body, Result& checked) const
{
    // An unusable reply leaves ok false, but reached stays true, so handleAsyncUpdate still
    // records the time of this check.
    const auto reply = readReleaseReply (body);
    if (! reply.has_value())
        return;

    checked.ok = true;
    checked.latest = reply->latest;
    checked.url = releasePageFor (reply->url, config.endpointBase, config.downloadPage);
    checked.notes = cleanReleaseNotes (reply->notes);
    checked.updateAvailable = isNewerVersion (config.currentVersion, checked.latest);
}

void UpdateChecker::readCodeHostReply (std::string_view body, Result& checked) const
{
    checked.reached = true;

    const auto read = readJson (body.data(), body.size(), kReleasesReplyLimits);
    if (! read.isValid())
        return;

    const auto& json = read.value;
    const auto& prefix = config.tagPrefix;
    juce::var release;
    juce::String tag;

    if (prefix.isNotEmpty())
    {
        if (! json.isArray())
            return;

        // Starting at 0.0.0 with a strict comparison means a 0.0.0 release is never chosen, and of
        // two equal versions the first in the list stays.
        std::array<int, 3> best { 0, 0, 0 };
        for (const auto& candidate : *json.getArray())
        {
            if ((bool) candidate.getProperty ("draft", false) || (bool) candidate.getProperty ("prerelease", false))
                continue;

            const auto name = candidate.getProperty ("tag_name", {}).toString().trim();
            if (name.length() <= prefix.length() || ! name.startsWith (prefix))
                continue;

            const auto version = name.substring (prefix.length());
            const auto parsed = parseVersion (version);
            // parseVersion alone would read "1.5.0-rc1" as 1.5.0, so the strict test has to agree.
            // If nothing qualifies, tag stays empty and is refused below.
            if (isReleaseVersion (version) && parsed > best)
            {
                best = parsed;
                release = candidate;
                tag = version;
            }
        }
    }
    else
    {
        if (! json.isObject())
            return;
        release = json;
        tag = json.getProperty ("tag_name", {}).toString();
    }

    tag = tag.trim();
    if ((tag.startsWithChar ('v') || tag.startsWithChar ('V')) && isReleaseVersion (tag.substring (1)))
        tag = tag.substring (1);
    if (! isReleaseVersion (tag))
        return;

    checked.ok = true;
    checked.latest = tag;
    checked.url = release.getProperty ("html_url", {}).toString();
    checked.notes = release.getProperty ("name", {}).toString();
    checked.updateAvailable = isNewerVersion (config.currentVersion, tag);
    if (checked.url.isEmpty())
        checked.url = juce::String (kCodeHostWebOrigin) + "/" + config.repo
                    + (prefix.isNotEmpty() ? "/releases" : "/releases/latest");
}

void UpdateChecker::handleAsyncUpdate()
{
    // The check is over once its result is here: a request from now on, the
    // callback's own included, starts the next one.
    checking = false;

    // A copy, because the callback may start the next check, whose thread can overwrite result
    // while the callback is still reading its argument.
    const auto answered = result;
    auto* settings = config.settingsFile ? config.settingsFile() : nullptr;
    const auto now = juce::String (juce::Time::currentTimeMillis());

    if (settings != nullptr && answered.ok)
    {
        if (answered.updateAvailable && answered.latest.isNotEmpty())
        {
            settings->setValue (config.keyLastSeen, answered.latest);
            settings->setValue (config.keyLastCheck, now);
        }
        else
        {
            settings->removeValue (config.keyLastSeen);
        }
        settings->saveIfNeeded();
    }

    // With a product id, any answer from a reached server counts as a check, even an error status;
    // without one, only a valid release does.
    if (settings != nullptr && (answered.ok || (config.productId.isNotEmpty() && answered.reached)))
    {
        settings->setValue (config.keyLastCheck, now);
        settings->saveIfNeeded();
    }

    if (auto taken = std::exchange (callback, nullptr))
        taken (answered);
}

} // namespace quillstrand::appkit
