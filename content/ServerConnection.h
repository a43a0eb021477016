#pragma once
// How a host points the video downloaders at their content server: the
// address, the API token, the trust anchors of a server with its own
// certificate authority, and a device id given for a test fleet or
// provisioning. Every host sets the same fields the same way through it.

#include <optional>
#include <string>

namespace obl {

class Engine;
class VideoDownloader;

struct ServerConnection {
    std::string baseUrl;
    std::string apiToken;
    std::optional<std::string> caFile;
    std::optional<std::string> deviceId;

    void ApplyTo(VideoDownloader& downloader) const;
    /// Every downloader of the scene just built (a walk: for scene builds,
    /// not for every frame).
    void ApplyToAll(const Engine& engine) const;
};

}  // namespace obl
