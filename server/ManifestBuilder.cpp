/*
 * Turns catalog entries into manifest JSON, taking each digest from the shared DigestCache and
 * each link from FileUrl.
 */
#include "server/ManifestBuilder.h"

#include "server/DigestCache.h"
#include "server/FileUrl.h"

#include "protocol/VideoManifest.h"

namespace obl::server {

ManifestBuilder::ManifestBuilder(DigestCache& digests) : _digests(digests) {}

std::string ManifestBuilder::Build(std::string_view experience, const std::vector<ContentCatalog::Entry>& slots,
                                   std::string_view filesBaseUrl) const {
    VideoManifest manifest;
    for (const auto& entry : slots) {
        // Size and modification time are part of the request, so a file changed in either asks for
        // a new digest instead of the old one.
        auto sha256 = _digests.Sha256({entry.path, entry.sizeBytes, entry.mtimeNs});
        if (!sha256) {
            continue;
        }
        manifest.slots.push_back({entry.slot, entry.label, FileUrl::For(filesBaseUrl, experience, entry.fileName),
                                  entry.fileName, entry.sizeBytes, std::move(*sha256)});
    }
    return manifest.ToJson();
}

}  // namespace obl::server
