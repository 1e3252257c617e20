#include "state/StateDocument.h"

//==============================================================================
void StateDocument::attachIr (StateDocument& document, const SlotRef& slot, const IrPool& pool)
{
    if (slot.status == SlotRef::Empty || slot.bundled || slot.id.isEmpty())
        return;

    for (const auto& e : document.irs)
        if (e.id == slot.id)
            return;

    IrPoolEntry entry;
    entry.id = slot.id;
    entry.file = slot.name;

    if (auto it = pool.find (slot.id); it != pool.end())
        entry.wav = it->second;

    document.irs.push_back (std::move (entry));
}

std::string StateDocument::writeToml (const StateDocument&, bool)
{
    return {};
}

//==============================================================================
juce::ValueTree makeWorkspaceTree (const WorkspaceSnapshot& snapshot)
{
    juce::ValueTree workspace ("Workspace");
    workspace.setProperty ("active", juce::jlimit (0, 3, snapshot.active), nullptr);

    juce::ValueTree live ("Live");
    live.appendChild (Sound::toValueTree (snapshot.live), nullptr);
    workspace.appendChild (live, nullptr);

    juce::ValueTree snaps ("Snaps");

    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree snap ("Snap");
        snap.setProperty ("i", i, nullptr);

        if (const auto& reg = snapshot.registers[(size_t) i])
            snap.appendChild (Sound::toValueTree (*reg), nullptr);

        snaps.appendChild (snap, nullptr);
    }

    workspace.appendChild (snaps, nullptr);
    return workspace;
}

void applyIrNames (const DocumentReadContext& context, Sound& sound)
{
    for (auto* slot : { &sound.slotA, &sound.slotB })
    {
        if (! slot->isUserIr())
            continue;

        if (auto it = context.irFileNames.find (slot->id); it != context.irFileNames.end())
            slot->name = it->second;
    }
}
