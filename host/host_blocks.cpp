// The default host's memory blocks: zero-filled C-heap blocks behind
// handles, each with its tag and lock count.
#include <cstdlib>
#include <memory>

#include "host/default_host.h"
#include "host/slot_table.h"

namespace picf {

namespace {

struct Block {
    void* data = nullptr;
    std::uint32_t size = 0;
    std::uint16_t tag = 0;
    std::uint32_t locks = 0;
    ~Block() { std::free(data); }
};

SlotTable<Block>& Blocks() {
    static SlotTable<Block> table;
    return table;
}

}  // namespace

std::uint32_t LiveBlockCount() { return Blocks().live; }

Status DefaultMemAlloc(std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    if (out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    void* data = std::calloc(1, size == 0 ? 1 : size);
    if (data == nullptr) return HOST_OUT_OF_MEMORY;
    auto block = std::make_unique<Block>();
    block->data = data;
    block->size = size;
    block->tag = tag;
    HostBlock handle = Blocks().Add(std::move(block));
    if (handle == 0) return HOST_OUT_OF_MEMORY;
    *out = handle;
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
    Blocks().Remove(handle);
    return STATUS_OK;
}

}  // namespace picf
