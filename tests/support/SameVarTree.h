/*
 * Compares two var trees strictly, types before values, recursing into arrays and objects and
 * stopping at the first difference.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace testsupport
{
/** Whether two trees of vars hold the same types and values: int and int64 apart, doubles
    bit for bit, strings byte for byte, members in the same order. */
inline bool sameVarTree (const juce::var& a, const juce::var& b)
{
    // This must come first: var's own == converts between types, so int 1 would equal double 1.0.
    // The branches below test only a and rely on b being of the same kind.
    if (a.isVoid() != b.isVoid() || a.isBool() != b.isBool() || a.isInt() != b.isInt() || a.isInt64() != b.isInt64()
        || a.isDouble() != b.isDouble() || a.isString() != b.isString() || a.isArray() != b.isArray()
        || (a.getDynamicObject() == nullptr) != (b.getDynamicObject() == nullptr))
        return false;

    if (a.isDouble())
    {
        const double x = a, y = b;
        // Comparing bits tells 0.0 from -0.0 and lets a NaN match an identical NaN, where == does
        // the opposite.
        return std::memcmp (&x, &y, sizeof (double)) == 0;
    }
    if (a.isString())
        return std::strcmp (a.toString().toRawUTF8(), b.toString().toRawUTF8()) == 0;
    if (const auto* items = a.getArray())
    {
        const auto* others = b.getArray();
        if (items->size() != others->size())
            return false;
        for (int i = 0; i < items->size(); ++i)
            if (! sameVarTree (items->getReference (i), others->getReference (i)))
                return false;
        return true;
    }
    if (auto* object = a.getDynamicObject())
    {
        const auto& members = object->getProperties();
        const auto& others = b.getDynamicObject()->getProperties();
        if (members.size() != others.size())
            return false;
        // Members pair up by position, so the same names and values in another order count as
        // different.
        for (int i = 0; i < members.size(); ++i)
            if (members.getName (i) != others.getName (i) || ! sameVarTree (members.getValueAt (i), others.getValueAt (i)))
                return false;
        return true;
    }
    return a == b;
}
} // namespace testsupport
