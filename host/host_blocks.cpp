// The default host's memory blocks: zero-filled C-heap blocks behind
// handles, each with its tag and lock count; freed blocks are kept for the
// next allocation of their size, cleared again.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/default_host.h"
#include "host/host_state.h"

namespace picf {

HostMemoryBlock::~HostMemoryBlock() { std::free(data); }

namespace {

// Freed blocks kept for the next allocations of the same size: a picture
// of nested sub-pictures allocates and frees one context block per call.
constexpr std::size_t kSpareBlocks = 32;

// A block of `size` zero bytes: a spare of that size cleared, or a new one.
std::unique_ptr<HostMemoryBlock> MakeBlock(HostState& state, std::uint32_t size) {
    const std::uint32_t capacity = size == 0 ? 1 : size;
    auto& spares = state.spareBlocks;
    for (std::size_t i = spares.size(); i > 0; --i) {
        if (spares[i - 1]->capacity != capacity) continue;
        std::unique_ptr<HostMemoryBlock> block = std::move(spares[i - 1]);
        spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i - 1));
        std::memset(block->data, 0, capacity);
        return block;
    }
    void* data = std::calloc(1, capacity);
    if (data == nullptr) return nullptr;
    auto block = std::make_unique<HostMemoryBlock>();
    block->data = data;
    block->capacity = capacity;
    return block;
}

}  // namespace

std::uint32_t LiveBlockCount(const HostState& state) { return state.blocks.live; }

Status DefaultMemAlloc(void* self, std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    if (out == nullptr) return PIC_HOST_BAD_ARGUMENT;
    *out = 0;
    HostState& state = StateOf(self);
    if (state.blocks.Full()) return PIC_HOST_OUT_OF_MEMORY;
    std::unique_ptr<HostMemoryBlock> block = MakeBlock(state, size);
    if (block == nullptr) return PIC_HOST_OUT_OF_MEMORY;
    block->size = size;
    block->tag = tag;
    block->locks = 0;
    *out = state.blocks.Add(std::move(block));
    return PIC_STATUS_OK;
}

void* DefaultMemLock(void* self, HostBlock handle) {
    HostMemoryBlock* b = StateOf(self).blocks.Find(handle);
    if (b == nullptr) return nullptr;
    ++b->locks;
    return b->data;
}

Status DefaultMemUnlock(void* self, HostBlock handle) {
    HostMemoryBlock* b = StateOf(self).blocks.Find(handle);
    if (b == nullptr || b->locks == 0) return PIC_HOST_BAD_HANDLE;
    --b->locks;
    return PIC_STATUS_OK;
}

Status DefaultMemFree(void* self, HostBlock handle) {
    HostState& state = StateOf(self);
    HostMemoryBlock* b = state.blocks.Find(handle);
    if (b == nullptr) return PIC_HOST_BAD_HANDLE;
    std::unique_ptr<HostMemoryBlock> block = std::move(state.blocks.slots[(handle & 0xFFFF) - 1].item);
    state.blocks.Remove(handle);
    if (state.spareBlocks.size() < kSpareBlocks) state.spareBlocks.push_back(std::move(block));
    return PIC_STATUS_OK;
}

}  // namespace picf
