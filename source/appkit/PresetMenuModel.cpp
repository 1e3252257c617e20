/*
 * Builds the flat preset list, finds the current preset in it and returns its neighbour, leaving
 * the model untouched.
 */
#include "appkit/PresetMenuModel.h"

namespace quillstrand::appkit::presetmenu
{

Step stepFrom (const Model& model, int direction)
{
    std::vector<Step> steps { { 1, -1 } };

    // An entry whose group is outside the groups vector never enters the list. The index kept is
    // the one in factory, not the place in the walk.
    for (int group = 0; group < (int) model.groups.size(); ++group)
        for (int i = 0; i < (int) model.factory.size(); ++i)
            if (model.factory[(size_t) i].group == group)
                steps.push_back ({ 2, i });

    for (int i = 0; i < (int) model.user.size(); ++i)
        steps.push_back ({ 3, i });

    auto isCurrent = [&model] (const Step& s)
    {
        if (s.kind != model.currentKind)
            return false;
        if (s.kind == 2)
            return s.index == model.currentIndex;
        if (s.kind == 3)   // a name that had to change to become a file name is known by index
            return model.currentIndex >= 0 ? s.index == model.currentIndex
                                           : model.user[(size_t) s.index] == model.currentName;
        return true;
    };

    const int n = (int) steps.size();
    for (int o = 0; o < n; ++o)
        if (isCurrent (steps[(size_t) o]))
        {
            const int d = direction < 0 ? -1 : 1;
            // Adding n keeps the remainder from going negative: with 5 steps, going back from
            // place 0 gives (-1 + 5) % 5 = 4, the last.
            return steps[(size_t) (((o + d) % n + n) % n)];
        }

    return steps.front();
}

} // namespace quillstrand::appkit::presetmenu
