/*
 * Converts between the JSON text of a manifest and its list of slots. Reading parses the text once
 * and runs ReadSlot on each array element, so slots keep their order; writing puts out the same
 * six keys per slot under "slots". A "slots" value that is neither null nor a list throws.
 */
#include "content/VideoManifest.h"

#include <stdexcept>

#include "content/JsonRecord.h"

namespace obl {

namespace {

VideoManifest::Slot ReadSlot(const json::Json& o) {
    json::RequireObject(o, "Slot");
    VideoManifest::Slot s;
    json::Read(o, "slot", s.slot);
    json::Read(o, "label", s.label);
    json::Read(o, "url", s.url);
    json::Read(o, "fileName", s.fileName);
    json::Read(o, "sizeBytes", s.sizeBytes);
    json::Read(o, "sha256", s.sha256);
    return s;
}

}  // namespace

std::optional<VideoManifest> VideoManifest::FromJson(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const json::Json root = json::Parse(text);
    json::RequireObject(root, "Manifest");
    VideoManifest m;
    // A missing or null "slots" yields a manifest without slots, which callers can tell apart from
    // the nullopt returned for empty text.
    if (auto it = root.find("slots"); it != root.end() && !it->is_null()) {
        if (!it->is_array()) {
            throw std::runtime_error("Feld 'slots' ist keine Liste");
        }
        for (const auto& s : *it) {
            m.slots.push_back(ReadSlot(s));
        }
    }
    return m;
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
