#include "state/Sound.h"

#include "processor/TarnwellAudioProcessor.h"

namespace
{
    const juce::Identifier kSide ("side"), kStatus ("status"), kBundled ("bundled"), kRef ("ref"),
                           kName ("name"), kTrim ("trim"), kPath ("path");

    juce::String statusText (int status)
    {
        switch (status)
        {
            case SlotRef::Ready:   return "ready";
            case SlotRef::Missing: return "missing";
            default:               return "empty";
        }
    }

    juce::String slotSummary (const SlotRef& slot)
    {
        if (slot.status == SlotRef::Empty)
            return "empty";

        return juce::String (slot.bundled ? "B:" : "X:") + slot.id + ":" + slot.name + ":"
             + juce::String (slot.trim, 4);
    }
}

//==============================================================================
juce::ValueTree SlotRef::toValueTree (const SlotRef& slot, const juce::String& side)
{
    juce::ValueTree tree ("Slot");
    tree.setProperty (kSide, side, nullptr);

    if (slot.status == Empty)
    {
        tree.setProperty (kStatus, "empty", nullptr);
        tree.setProperty (kTrim, 1.0, nullptr);
        return tree;
    }

    tree.setProperty (kStatus, statusText (slot.status), nullptr);
    tree.setProperty (kBundled, slot.bundled, nullptr);
    tree.setProperty (kRef, slot.id, nullptr);
    tree.setProperty (kName, slot.name, nullptr);
    tree.setProperty (kTrim, (double) slot.trim, nullptr);

    if (! slot.bundled && slot.path.isNotEmpty())
        tree.setProperty (kPath, slot.path, nullptr);

    return tree;
}

//==============================================================================
Sound Sound::fromProcessor (TarnwellAudioProcessor&)
{
    return {};
}

juce::ValueTree Sound::toValueTree (const Sound& sound)
{
    juce::ValueTree tree ("Sound");
    juce::ValueTree paramsHolder ("Params");

    if (sound.params.isValid())
        paramsHolder.appendChild (sound.params.createCopy(), nullptr);

    tree.appendChild (paramsHolder, nullptr);
    tree.appendChild (SlotRef::toValueTree (sound.slotA, "A"), nullptr);
    tree.appendChild (SlotRef::toValueTree (sound.slotB, "B"), nullptr);
    return tree;
}

Sound Sound::fromValueTree (const juce::ValueTree& tree)
{
    Sound sound;

    if (! tree.isValid())
        return sound;

    const auto holder = tree.getChildWithName ("Params");

    if (holder.getNumChildren() > 0)
        sound.params = holder.getChild (0).createCopy();

    for (const auto& child : tree)
    {
        if (! child.hasType ("Slot"))
            continue;

        SlotRef slot;
        const auto status = child.getProperty (kStatus, "empty").toString();

        if (status == "ready" || status == "missing")
        {
            slot.status = status == "ready" ? SlotRef::Ready : SlotRef::Missing;
            slot.bundled = (bool) child.getProperty (kBundled, false);
            slot.id = child.getProperty (kRef).toString();
            slot.name = child.getProperty (kName).toString();
            slot.path = child.getProperty (kPath).toString();
            slot.trim = (float) (double) child.getProperty (kTrim, 1.0);

            if (slot.id.isEmpty())
                slot = SlotRef {};
        }

        (child.getProperty (kSide).toString() == "B" ? sound.slotB : sound.slotA) = slot;
    }

    return sound;
}

//==============================================================================
juce::String legacySoundHash (const Sound& sound)
{
    juce::String text;

    if (sound.params.isValid())
        text = sound.params.toXmlString (juce::XmlElement::TextFormat().singleLine());

    text << "|" << slotSummary (sound.slotA) << "|" << slotSummary (sound.slotB);
    return juce::String (text.hashCode64());
}
