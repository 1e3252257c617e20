#pragma once

#include "appkit/AppPreferences.h"
#include "appkit/UpdateChecker.h"

namespace tarnwell
{

/** Where a found release is shown: the product's page on the maker's site, whose
    origin (UpdateChecker.h) is also where the release check asks. */
inline constexpr const char* kDownloadPage = "https://morrowgate.example/halvorne";

/** The release-check configuration of this product for the running version. */
quillstrand::appkit::UpdateChecker::Config updateConfig (const juce::String& version, AppPreferences& preferences);

/** The product's release checker; the kit's class as it is. */
class UpdateChecker : public quillstrand::appkit::UpdateChecker
{
public:
    using quillstrand::appkit::UpdateChecker::UpdateChecker;
    ~UpdateChecker() override = default;
};

} // namespace tarnwell
