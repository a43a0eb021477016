#include "server/ManifestBuilder.h"

#include "server/DigestCache.h"
#include "server/FileUrl.h"

#include <nlohmann/json.hpp>

namespace obl::server {

ManifestBuilder::ManifestBuilder(DigestCache& digests) : _digests(digests) {}

std::string ManifestBuilder::Build(std::string_view experience, const std::vector<ContentCatalog::Entry>& slots,
                                   std::string_view filesBaseUrl) const {
    using nlohmann::ordered_json;
    ordered_json list = ordered_json::array();
    for (const auto& entry : slots) {
        const auto sha256 = _digests.Sha256({entry.path, entry.sizeBytes, entry.mtimeNs});
        if (!sha256) {
            continue;
        }
        ordered_json slot;
        slot["slot"] = entry.slot;
        slot["label"] = entry.label;
        slot["url"] = FileUrl::For(filesBaseUrl, experience, entry.fileName);
        slot["fileName"] = entry.fileName;
        slot["sizeBytes"] = entry.sizeBytes;
        slot["sha256"] = *sha256;
        list.push_back(std::move(slot));
    }
    ordered_json manifest;
    manifest["slots"] = std::move(list);
    return manifest.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace obl::server
