// The default host's memory blocks: zero-filled C-heap blocks behind
// handles, each with its tag and lock count; freed blocks are kept for the
// next allocation of their size, cleared again.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/default_host.h"
#include "host/slot_table.h"

namespace picf {

namespace {

struct Block {
    void* data = nullptr;
    std::uint32_t capacity = 0;  // bytes at data
    std::uint32_t size = 0;      // bytes asked for
    std::uint16_t tag = 0;
    std::uint32_t locks = 0;
    ~Block() { std::free(data); }
};

SlotTable<Block>& Blocks() {
    static SlotTable<Block> table;
    return table;
}

// Freed blocks kept for the next allocations of the same size: a picture
// of nested sub-pictures allocates and frees one context block per call.
constexpr std::size_t kSpareBlocks = 32;

std::vector<std::unique_ptr<Block>>& Spares() {
    static std::vector<std::unique_ptr<Block>> spares;
    return spares;
}

// A block of `size` zero bytes: a spare of that size cleared, or a new one.
std::unique_ptr<Block> MakeBlock(std::uint32_t size) {
    const std::uint32_t capacity = size == 0 ? 1 : size;
    auto& spares = Spares();
    for (std::size_t i = spares.size(); i > 0; --i) {
        if (spares[i - 1]->capacity != capacity) continue;
        std::unique_ptr<Block> block = std::move(spares[i - 1]);
        spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i - 1));
        std::memset(block->data, 0, capacity);
        return block;
    }
    void* data = std::calloc(1, capacity);
    if (data == nullptr) return nullptr;
    auto block = std::make_unique<Block>();
    block->data = data;
    block->capacity = capacity;
    return block;
}

}  // namespace

std::uint32_t LiveBlockCount() { return Blocks().live; }

Status DefaultMemAlloc(std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    if (out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    if (Blocks().Full()) return HOST_OUT_OF_MEMORY;
    std::unique_ptr<Block> block = MakeBlock(size);
    if (block == nullptr) return HOST_OUT_OF_MEMORY;
    block->size = size;
    block->tag = tag;
    block->locks = 0;
    *out = Blocks().Add(std::move(block));
    return STATUS_OK;
}

void* DefaultMemLock(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr) return nullptr;
    ++b->locks;
    return b->data;
}

Status DefaultMemUnlock(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr || b->locks == 0) return HOST_BAD_HANDLE;
    --b->locks;
    return STATUS_OK;
}

Status DefaultMemFree(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr) return HOST_BAD_HANDLE;
    std::unique_ptr<Block> block = std::move(Blocks().slots[(handle & 0xFFFF) - 1].item);
    Blocks().Remove(handle);
    if (Spares().size() < kSpareBlocks) Spares().push_back(std::move(block));
    return STATUS_OK;
}

}  // namespace picf
