/*
 * Converts the manifest between JSON text and its slot list, using the same six keys in both
 * directions. FromJson hands ReadSlot to the list parser and keeps three outcomes apart: an error,
 * no manifest, and a manifest with its slots. ToJson is the way back, so a new slot field needs a
 * line in both.
 */
#include "protocol/VideoManifest.h"

#include "protocol/JsonRecord.h"

namespace obl {

namespace {

Result<VideoManifest::Slot> ReadSlot(const json::Json& o) {
    json::RecordReader r(o, "Slot");
    VideoManifest::Slot s;
    r.Read("slot", s.slot);
    r.Read("label", s.label);
    r.Read("url", s.url);
    r.Read("fileName", s.fileName);
    r.Read("sizeBytes", s.sizeBytes);
    r.Read("sha256", s.sha256);
    return r.Take(std::move(s));
}

}  // namespace

Result<std::optional<VideoManifest>> VideoManifest::FromJson(std::string_view text) {
    auto slots = json::ParseList<Slot>(text, "Manifest", "slots", ReadSlot);
    if (!slots) {
        return Unexpected(std::move(slots).error());
    }
    if (!*slots) {
        return std::optional<VideoManifest>();
    }
    VideoManifest m;
    // The first star opens the Result, the second the optional; both were checked above, so the
    // list can be moved out.
    m.slots = std::move(**slots);
    return std::optional<VideoManifest>(std::move(m));
}

std::string VideoManifest::ToJson() const {
    json::Json list = json::Json::array();
    for (const Slot& s : slots) {
        json::Json o = json::Json::object();
        o["slot"] = s.slot;
        o["label"] = s.label;
        o["url"] = s.url;
        o["fileName"] = s.fileName;
        o["sizeBytes"] = s.sizeBytes;
        o["sha256"] = s.sha256;
        list.push_back(std::move(o));
    }
    json::Json root = json::Json::object();
    root["slots"] = std::move(list);
    return json::Dump(root);
}

}  // namespace obl
