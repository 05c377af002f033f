// A host memory block held for the length of a scope: allocated and locked
// by Allocate, unlocked and freed when the scope ends, on every path, so
// that no early return can forget its release. The calls the host sees are
// those of an allocate, a lock, and at the end an unlock and a free (a lock
// that fails frees the block at once).
#pragma once

#include <cstdint>

#include "host/host.h"

namespace picf {

class HeldBlock {
public:
    explicit HeldBlock(const HostContext& host) : host_(host) {}
    ~HeldBlock() {
        if (block_ == 0) return;
        HostMemUnlock(host_, block_);
        HostMemFree(host_, block_);
    }
    HeldBlock(const HeldBlock&) = delete;
    HeldBlock& operator=(const HeldBlock&) = delete;

    // Allocates `size` bytes under `tag` and locks them: the allocation's
    // status, or PIC_HOST_OUT_OF_MEMORY when the lock fails. Called once.
    Status Allocate(std::uint16_t tag, std::uint32_t size) {
        HostBlock block = 0;
        Status status = HostMemAlloc(host_, tag, size, &block);
        if (status != PIC_STATUS_OK) return status;
        pointer_ = HostMemLock(host_, block);
        if (pointer_ == nullptr) {
            HostMemFree(host_, block);
            return PIC_HOST_OUT_OF_MEMORY;
        }
        block_ = block;
        return PIC_STATUS_OK;
    }

    // The locked bytes, valid until the scope ends; nullptr before a
    // successful Allocate.
    template <typename T>
    T* As() const {
        return static_cast<T*>(pointer_);
    }

private:
    const HostContext& host_;
    HostBlock block_ = 0;
    void* pointer_ = nullptr;
};

}  // namespace picf
