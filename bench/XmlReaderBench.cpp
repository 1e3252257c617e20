// The reader of outside XML text: one pass that builds the tree, so its time follows the
// text's length whether the text is a real legacy state, a value of references, the most
// attributes allowed, or one of the payloads that stalled the framework's parser. A text of
// many distinct names is refused as it is read: each name kept goes into the framework's
// global pool of names, which shifts its entries to insert one.

#include "state/XmlReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    std::string repeated (const std::string& piece, int times)
    {
        std::string text;
        text.reserve (piece.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    }

    // About 77 kB laid out as a legacy state: registers of parameter lists and a pool entry.
    std::string legacyLikeState()
    {
        const auto params = "<PARAMS gain=\"0\" headTrim=\"0\">" + repeated ("<PARAM id=\"lpfFreqA\" value=\"12000.0\"/>", 38) + "</PARAMS>";
        return "<TarnwellState stateVersion=\"8\"><meta json=\"{&quot;name&quot;: &quot;Old Lead&quot;}\"/>"
               "<IRPool><IR id=\"legacy-id\" wav=\"" + std::string (60000, 'Q') + "\"/></IRPool><Snapshots>"
             + repeated ("<Reg><Snap>" + params + "</Snap></Reg>", 4) + "</Snapshots>" + params + "</TarnwellState>";
    }

    // The most attributes a state may hold, on elements of the most each.
    std::string attributesAtTheLimit()
    {
        const auto perElement = kLegacyStateXmlLimits.maxAttributesPerElement;
        std::string element = "<e";
        for (int i = 0; i < perElement; ++i)
            element += " a" + std::to_string (i) + "=\"1\"";
        return "<a>" + repeated (element + "/>", kLegacyStateXmlLimits.maxAttributes / perElement) + "</a>";
    }

    // 60,000 distinct names in descending order, within every other bound: 20,000 elements
    // (the root included) of two attributes each, about 760 kB. Each round's names are new
    // to the pool and sort after the earlier rounds' ones.
    std::string distinctNamesDescending (int round)
    {
        const auto prefix = "r" + std::to_string (1000 + round);
        std::string text = "<a>";
        for (int i = 19998; i >= 0; --i)
        {
            const auto n = std::to_string (100000 + i);
            text += "<" + prefix + "e" + n + " " + prefix + "p" + n + "=\"1\" " + prefix + "q" + n + "=\"1\"/>";
        }
        return text + "</a>";
    }

    void run (benchmark::State& state, const std::string& text)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (readXml (text.data(), text.size(), kLegacyStateXmlLimits));
        state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) text.size());
    }

    void BM_XmlReader_LegacyState (benchmark::State& state) { run (state, legacyLikeState()); }
    void BM_XmlReader_Nesting20000 (benchmark::State& state) { run (state, repeated ("<a>", 20000) + repeated ("</a>", 20000)); }
    void BM_XmlReader_References500000 (benchmark::State& state) { run (state, "<a x=\"" + repeated ("&#1082;&amp;&#10;&quot;", 125000) + "\"/>"); }
    void BM_XmlReader_AttributesAtTheLimit (benchmark::State& state) { run (state, attributesAtTheLimit()); }

    void BM_XmlReader_DistinctNames60000 (benchmark::State& state)
    {
        static int round = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            const auto text = distinctNamesDescending (round++);
            state.ResumeTiming();
            benchmark::DoNotOptimize (readXml (text.data(), text.size(), kLegacyStateXmlLimits));
        }
    }
} // namespace

BENCHMARK (BM_XmlReader_LegacyState);
BENCHMARK (BM_XmlReader_Nesting20000);
BENCHMARK (BM_XmlReader_References500000);
BENCHMARK (BM_XmlReader_AttributesAtTheLimit);
BENCHMARK (BM_XmlReader_DistinctNames60000)->Unit (benchmark::kMillisecond)->Iterations (3);
