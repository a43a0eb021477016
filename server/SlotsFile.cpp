#include "server/SlotsFile.h"

#include "protocol/SafeName.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace obl::server {

namespace {

using nlohmann::json;

std::optional<SlotsFile::Slot> ParseSlot(const json& item, std::string& error) {
    if (!item.is_object()) {
        error = "every slot must be an object";
        return std::nullopt;
    }
    const auto slot = item.find("slot");
    if (slot == item.end() || !slot->is_number_integer() || slot->get<std::int64_t>() < 1 ||
        slot->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
        error = "\"slot\" must be a positive integer";
        return std::nullopt;
    }
    const auto label = item.find("label");
    if (label != item.end() && !label->is_string()) {
        error = "\"label\" must be text";
        return std::nullopt;
    }
    const auto fileName = item.find("fileName");
    if (fileName == item.end() || !fileName->is_string() || !SafeName::StaysInFolder(fileName->get<std::string>())) {
        error = "\"fileName\" must be a plain file name";
        return std::nullopt;
    }
    return SlotsFile::Slot{static_cast<std::int32_t>(slot->get<std::int64_t>()),
                           label == item.end() ? std::string() : label->get<std::string>(),
                           fileName->get<std::string>()};
}

const json* SlotArray(const json& doc) {
    if (doc.is_array()) {
        return &doc;
    }
    if (doc.is_object()) {
        if (auto it = doc.find("slots"); it != doc.end() && it->is_array()) {
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::vector<SlotsFile::Slot>> SlotsFile::Parse(std::string_view text, std::string& error) {
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    const json* items = SlotArray(doc);
    if (!items) {
        error = "expected an array of slots or {\"slots\": [...]}";
        return std::nullopt;
    }
    std::vector<Slot> slots;
    std::set<std::int32_t> seen;
    for (const json& item : *items) {
        auto slot = ParseSlot(item, error);
        if (!slot) {
            return std::nullopt;
        }
        if (!seen.insert(slot->slot).second) {
            error = "slot " + std::to_string(slot->slot) + " is listed twice";
            return std::nullopt;
        }
        slots.push_back(std::move(*slot));
    }
    return slots;
}

}  // namespace obl::server
