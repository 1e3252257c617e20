// The reader of outside JSON text: one pass that builds the tree, so its time follows the
// text's length, for a page of releases as the update check reads it and for the costliest
// megabyte a reply may be: an object of the most distinct keys whose last one repeats, each
// repeat walking past the others as the framework's object sets a member.

#include "state/JsonReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    constexpr JsonLimits kReplyLimits { 1024u * 1024u, 16, 1024 };

    // A page of 20 releases, each with its author and two assets, about 40 kB.
    std::string releasesPage()
    {
        const std::string user = R"({"login":"morrowgate-bot","id":41898282,"node_id":"MDM6Qm90NDE4OTgyODI=","avatar_url":"https://avatars.githubusercontent.com/in/15368?v=4","gravatar_id":"","type":"Bot","site_admin":false})";
        std::string page = "[";
        for (int i = 0; i < 20; ++i)
        {
            const auto version = "1." + std::to_string (i) + ".0";
            std::string assets = "[";
            for (const auto* system : { "linux-x86_64", "linux-aarch64" })
                assets += std::string (assets.size() > 1 ? "," : "") + R"({"url":"https://api.github.com/repos/morrowgate/halvorne/releases/assets/)" + std::to_string (230000 + i)
                        + R"(","id":)" + std::to_string (230000 + i) + R"(,"name":"halvorne-)" + version + "-" + system + R"(.tar.gz","label":null,"uploader":)" + user
                        + R"(,"content_type":"application/gzip","state":"uploaded","size":3221225472,"download_count":1204,"created_at":"2026-03-01T10:04:00Z"})";
            page += std::string (i > 0 ? "," : "") + R"({"url":"https://api.github.com/repos/morrowgate/halvorne/releases/)" + std::to_string (150000000 + i)
                  + R"(","id":)" + std::to_string (150000000 + i) + R"(,"author":)" + user + R"(,"tag_name":"halvorne-)" + version
                  + R"(","name":"Halvorne )" + version + R"(","draft":false,"prerelease":false,"created_at":"2026-03-01T10:00:00Z","assets":)" + assets
                  + R"(],"body":"## Changes\r\n* Quieter \"Tight\" knob\r\n* Caf\u00e9 mode\r\n","reactions":{"total_count":3,"+1":2,"heart":1}})";
        }
        return page + "]";
    }

    std::string repeatedLastKey()
    {
        std::string text = "{";
        for (int i = 0; i < kReplyLimits.maxDistinctKeys; ++i)
            text += "\"k" + std::to_string (i) + "\":0,";
        while (text.size() + 16 < kReplyLimits.maxBytes)
            text += "\"k1023\":0,";
        return text + "\"k0\":0}";
    }

    void run (benchmark::State& state, const std::string& text)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (readJson (text.data(), text.size(), kReplyLimits));
        state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) text.size());
    }

    void BM_JsonReader_ReleasesPage (benchmark::State& state) { run (state, releasesPage()); }
    void BM_JsonReader_RepeatedKeyMegabyte (benchmark::State& state) { run (state, repeatedLastKey()); }
} // namespace

BENCHMARK (BM_JsonReader_ReleasesPage);
BENCHMARK (BM_JsonReader_RepeatedKeyMegabyte)->Unit (benchmark::kMillisecond);
