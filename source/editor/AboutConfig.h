#pragma once

#include "appkit/VersionBadge.h"

namespace tarnwell::about
{

/** What this product shows in its about panel: texts, addresses, the build's
    stamp, the component rows, the icon and the colours. */
quillstrand::appkit::VersionBadge::Config badgeConfig();

} // namespace tarnwell::about
