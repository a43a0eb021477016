/*
 * Turns slot list text into checked Slot values. Parse reads the JSON, SlotArray finds the list in
 * either accepted shape, and ParseSlot checks one element at a time. A single bad element refuses
 * the whole list, so callers get either all slots in their written order or a reason.
 */
#include "server/SlotsFile.h"

#include "protocol/SafeName.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace obl::server {

namespace {

using nlohmann::json;

Result<SlotsFile::Slot> ParseSlot(const json& item) {
    if (!item.is_object()) {
        return Unexpected("every slot must be an object");
    }
    const auto slot = item.find("slot");
    // The value is read as 64 bits and range-checked before the cast below narrows it, so
    // 2147483648 is refused instead of wrapping. 1.0 is refused too, because JSON floats are not
    // integers here.
    if (slot == item.end() || !slot->is_number_integer() || slot->get<std::int64_t>() < 1 ||
        slot->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
        return Unexpected("\"slot\" must be a positive integer");
    }
    const auto label = item.find("label");
    if (label != item.end() && !label->is_string()) {
        return Unexpected("\"label\" must be text");
    }
    const auto fileName = item.find("fileName");
    if (fileName == item.end() || !fileName->is_string() || !SafeName::StaysInFolder(fileName->get<std::string>())) {
        return Unexpected("\"fileName\" must be a plain file name");
    }
    return SlotsFile::Slot{static_cast<std::int32_t>(slot->get<std::int64_t>()),
                           label == item.end() ? std::string() : label->get<std::string>(),
                           fileName->get<std::string>()};
}

// The result points into `doc`, which must outlive it; null means neither shape matched.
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

Result<std::vector<SlotsFile::Slot>> SlotsFile::Parse(std::string_view text) {
    // With exceptions turned off, bad JSON yields a discarded value instead of a throw.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        return Unexpected("not valid JSON");
    }
    const json* items = SlotArray(doc);
    if (!items) {
        return Unexpected("expected an array of slots or {\"slots\": [...]}");
    }
    std::vector<Slot> slots;
    std::set<std::int32_t> seen;
    for (const json& item : *items) {
        Slot slot = OBL_TRY(ParseSlot(item));
        if (!seen.insert(slot.slot).second) {
            return Unexpected("slot " + std::to_string(slot.slot) + " is listed twice");
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

}  // namespace obl::server
