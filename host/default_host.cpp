// The default host's services that the host settings answer alone.
#include <string>

#include "host/default_host.h"
#include "host/font_prefs.h"
#include "host/host_settings.h"

namespace picf {

DisplayHook DefaultHookLookup(std::uint16_t hook) {
    return hook == HOOK_DISPLAY ? CurrentHostSettings().displayHook : nullptr;
}

Status DefaultReadFontPreferences(std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                                  std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t) {
    const std::string& path = CurrentHostSettings().fontPreferencesPath;
    return LoadFontPreferences(path.empty() ? path : ResolveHostPath(path.c_str()), fontMap, mapCount,
                               fontTable, tableCount, configured);
}

}  // namespace picf
