#pragma once
// Which scene settings of which component classes `obl run --set` may
// override: the one list, kept apart from the registry's mechanics.

namespace obl::scenes {

class SettingsRegistry;

void AddSceneSettings(SettingsRegistry& registry);

}  // namespace obl::scenes
