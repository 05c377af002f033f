// The default host's services that the host settings answer alone.
#include <string>

#include "host/default_host.h"
#include "host/font_prefs.h"
#include "host/host_settings.h"
#include "host/host_state.h"

namespace picf {

DisplayHook DefaultHookLookup(void* self, std::uint16_t hook) {
    return hook == HOOK_DISPLAY ? StateOf(self).settings.displayHook : nullptr;
}

Status DefaultReadFontPreferences(void* self, std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                                  std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t) {
    const HostSettings& settings = StateOf(self).settings;
    const std::string& path = settings.fontPreferencesPath;
    return LoadFontPreferences(path.empty() ? path : ResolveHostPath(settings, path.c_str()), fontMap, mapCount,
                               fontTable, tableCount, configured);
}

}  // namespace picf
