// Listing a folder in the file chooser: reading and sorting 5 and 5,000 IR files (with
// numbers and accents in their names), as the chooser does each time it enters a folder.

#include "appkit/FolderListing.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
// A folder of that many files, made once and removed as the program ends.
struct ScratchFolder
{
    juce::File folder;
    ~ScratchFolder() { folder.deleteRecursively(); }
};

juce::File folderOf (int files)
{
    static std::map<int, ScratchFolder> made;
    auto& slot = made[files];
    if (slot.folder == juce::File())
    {
        const auto folder = juce::File::createTempFile ("listing");
        slot.folder = folder;
        folder.createDirectory();
        for (int i = 0; i < files; ++i)
            folder.getChildFile (juce::String::fromUTF8 (i % 3 == 0 ? "Crème " : i % 3 == 1 ? "Ünï IR " : "ir ") + juce::String (files - i) + ".wav")
                .create();
        folder.getChildFile ("sub").createDirectory();
    }
    return slot.folder;
}

void BM_ListFolder (benchmark::State& state)
{
    const auto folder = folderOf ((int) state.range (0));
    for (auto _ : state)
    {
        auto listing = quillstrand::appkit::FolderListing::read (folder, [] (const juce::String& name) {
            return name.endsWithIgnoreCase (".wav");
        });
        benchmark::DoNotOptimize (listing.entries.data());
    }
}
} // namespace

BENCHMARK (BM_ListFolder)->Arg (5)->Arg (5000)->Unit (benchmark::kMillisecond);
