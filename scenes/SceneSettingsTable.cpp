/*
 * Fills the registry with the settings that may be overridden, one row for each. A row ties a
 * class name and a setting name, both plain text, to a pointer to the member that holds the value.
 * A setting without a row here is not offered by this table.
 */
#include "scenes/SceneSettingsTable.h"

#include "content/VideoDownloader.h"
#include "interaction/FaceUser.h"
#include "interaction/Recenterer.h"
#include "interaction/VerweilKnopf.h"
#include "scenes/DownloaderLimits.h"
#include "scenes/SettingsRegistry.h"
#include "school/SchoolExperience.h"
#include "start/ErlebnisSchaltflaeche.h"
#include "start/StartAuswahl.h"
#include "start/StartLaden.h"
#include "start/VersionOverlay.h"
#include "stoves/GameManager.h"

namespace obl::scenes {

void AddSceneSettings(SettingsRegistry& r) {
    // The texts are separate from the member pointer: renaming the field in code leaves the
    // option's name as it was, and changing the text changes what users must type.
    r.Add("StartLaden", "wartefrist", &StartLaden::wartefrist);
    r.Add("StartLaden", "fehlerLesezeit", &StartLaden::fehlerLesezeit);
    r.Add("StartAuswahl", "ausrichtungsFrist", &StartAuswahl::ausrichtungsFrist);
    r.Add("ErlebnisSchaltflaeche", "beschriftung", &ErlebnisSchaltflaeche::beschriftung);
    r.Add("ErlebnisSchaltflaeche", "szenenName", &ErlebnisSchaltflaeche::szenenName);
    // The same setting name appears again under VerweilKnopf; the class name keeps the two rows
    // apart.
    r.Add("ErlebnisSchaltflaeche", "verweildauer", &ErlebnisSchaltflaeche::verweildauer);
    r.Add("SchoolExperience", "ueberblendDauer", &SchoolExperience::ueberblendDauer);
    r.Add("SchoolExperience", "vorbereitungsZeitlimit", &SchoolExperience::vorbereitungsZeitlimit);
    r.Add("SchoolExperience", "stillstandZeitlimit", &SchoolExperience::stillstandZeitlimit);
    r.Add("GameManager", "standbildGnadenfristSekunden", &GameManager::standbildGnadenfristSekunden);
    r.Add("GameManager", "objectPlacementTesting", &GameManager::objectPlacementTesting);
    r.Add("VersionOverlay", "versionText", &VersionOverlay::versionText);
    r.Add("VersionOverlay", "displayDurationSeconds", &VersionOverlay::displayDurationSeconds);
    // The server address and the token come from their own options; the
    // token is never an argument.
    r.Add("VideoDownloader", "idleTimeoutSeconds", &VideoDownloader::idleTimeoutSeconds,
          DownloaderLimits::IdleTimeoutSeconds);
    // The rule accepts 0 to 1000 with both ends included, so 0 passes while -1 and 1001 are
    // refused. Rows without such a rule bring no range of their own.
    r.Add("VideoDownloader", "maxRetries", &VideoDownloader::maxRetries, DownloaderLimits::MaxRetries);
    r.Add("Recenterer", "yOffsetMeters", &Recenterer::yOffsetMeters);
    r.Add("Recenterer", "forwardOffsetMeters", &Recenterer::forwardOffsetMeters);
    r.Add("FaceUser", "keepUpright", &FaceUser::keepUpright);
    r.Add("VerweilKnopf", "verweildauer", &VerweilKnopf::verweildauer);
}

}  // namespace obl::scenes
