// A table of host objects behind opaque 32-bit handles. A handle is
// (generation << 16) | (slot index + 1), so that a stale handle of a closed
// file or freed block is recognised and refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace picf {

template <typename T>
struct SlotTable {
    struct Slot {
        std::unique_ptr<T> item;
        std::uint16_t generation = 1;
    };
    std::vector<Slot> slots;
    std::vector<std::uint16_t> freeSlots;  // indices of empty slots, the last freed last
    std::uint32_t live = 0;
    std::uint64_t slotsExamined = 0;  // by Add, over the table's life: one per Add

    // Whether Add would find no room.
    bool Full() const {
        if (live < slots.size()) return false;
        return slots.size() >= 0xFFFF;
    }
    // Takes the object; returns its handle, 0 when the table is full (the
    // object is then destroyed). The slot freed last is taken again first;
    // no slot is searched for.
    std::uint32_t Add(std::unique_ptr<T> item) {
        std::size_t i = slots.size();
        if (!freeSlots.empty()) {
            i = freeSlots.back();
            freeSlots.pop_back();
        } else {
            if (slots.size() >= 0xFFFF) return 0;
            slots.emplace_back();
        }
        ++slotsExamined;
        slots[i].item = std::move(item);
        ++live;
        return (static_cast<std::uint32_t>(slots[i].generation) << 16) | static_cast<std::uint32_t>(i + 1);
    }
    // The live object of a handle, or nullptr.
    T* Find(std::uint32_t handle) {
        std::uint32_t index = (handle & 0xFFFF);
        if (index == 0 || index > slots.size()) return nullptr;
        Slot& s = slots[index - 1];
        if (!s.item || s.generation != (handle >> 16)) return nullptr;
        return s.item.get();
    }
    // Releases the object of a handle that Find accepted.
    void Remove(std::uint32_t handle) {
        Slot& s = slots[(handle & 0xFFFF) - 1];
        s.item.reset();
        s.generation = static_cast<std::uint16_t>(s.generation == 0xFFFF ? 1 : s.generation + 1);
        freeSlots.push_back(static_cast<std::uint16_t>((handle & 0xFFFF) - 1));
        --live;
    }
};

}  // namespace picf
