/*
 * Copies one set of server settings into a downloader, or into each downloader found among the
 * engine's components.
 */
#include "content/ServerConnection.h"

#include "content/VideoDownloader.h"
#include "engine/Engine.h"

namespace obl {

void ServerConnection::ApplyTo(VideoDownloader& downloader) const {
    downloader.baseUrl = baseUrl;
    downloader.apiToken = apiToken;
    // An absent value leaves the downloader's own setting alone; address and token are overwritten
    // even when empty.
    if (caFile) {
        downloader.caFile = *caFile;
    }
    if (deviceId) {
        downloader.givenDeviceId = *deviceId;
    }
}

void ServerConnection::ApplyToAll(const Engine& engine) const {
    engine.ForEachComponent([this](Component& c) {
        if (auto* downloader = dynamic_cast<VideoDownloader*>(&c)) {
            ApplyTo(*downloader);
        }
    });
}

}  // namespace obl
