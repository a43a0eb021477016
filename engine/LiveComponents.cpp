#include "engine/LiveComponents.h"

#include <algorithm>
#include <atomic>

namespace obl {

namespace {

bool Before(const LiveComponents::Entry& e, std::uint64_t order) { return e.order < order; }

// Most components join after every one already listed (they are the newest);
// the search is for one enabled again.
void Insert(std::vector<LiveComponents::Entry>& entries, LiveComponents::Entry entry) {
    if (entries.empty() || entries.back().order < entry.order) {
        entries.push_back(entry);
        return;
    }
    entries.insert(std::lower_bound(entries.begin(), entries.end(), entry.order, Before), entry);
}

}  // namespace

std::size_t LiveComponents::NextSlot() {
    // Shared by every engine of the process, so never handed out twice.
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

LiveComponents::List& LiveComponents::Make(std::size_t slot, List::Test holds) {
    if (slot >= _bySlot.size()) {
        _bySlot.resize(slot + 1);
    }
    _bySlot[slot] = std::make_unique<List>(holds);
    _lists.push_back(_bySlot[slot].get());
    return *_bySlot[slot];
}

void LiveComponents::Join(Component& c, std::uint64_t order) {
    for (List* list : _lists) {
        if (list->Holds(c)) {
            list->Join(c, order);
        }
    }
}

void LiveComponents::Leave(const Component& c, std::uint64_t order) {
    for (List* list : _lists) {
        list->Leave(c, order);
    }
}

void LiveComponents::List::Join(Component& c, std::uint64_t order) {
    if (_passes > 0) {
        _joining.push_back({order, &c});
        return;
    }
    Insert(_entries, {order, &c});
}

void LiveComponents::List::Leave(const Component& c, std::uint64_t order) {
    const auto it = std::lower_bound(_entries.begin(), _entries.end(), order, Before);
    if (it != _entries.end() && it->order == order && it->component == &c) {
        if (_passes > 0) {
            it->component = nullptr;
            _holes = true;
        } else {
            _entries.erase(it);
        }
        return;
    }
    // Left again during the passes it joined in: it was never visited.
    std::erase_if(_joining, [&c](const Entry& e) { return e.component == &c; });
}

void LiveComponents::List::EndPass() {
    if (--_passes == 0) {
        Settle();
    }
}

void LiveComponents::List::Settle() {
    if (_holes) {
        std::erase_if(_entries, [](const Entry& e) { return e.component == nullptr; });
        _holes = false;
    }
    for (const Entry& e : _joining) {
        Insert(_entries, e);
    }
    _joining.clear();
}

}  // namespace obl
