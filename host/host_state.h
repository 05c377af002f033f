// The state one host instance works on: its settings and its tables of
// open files, memory blocks, translation tables and screen contexts, with
// the spare objects it keeps for reuse. Every operation of the host table
// receives the state of its host as `self`; two host states share nothing,
// so conversions on different states can run at once. The default host's
// state lives as long as the module and serves ImportPICToCD.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/buffered_file.h"
#include "host/host_settings.h"
#include "host/host_types.h"
#include "host/slot_table.h"

namespace picf {

// A zero-filled block of the C heap with its tag and lock count.
struct HostMemoryBlock {
    void* data = nullptr;
    std::uint32_t capacity = 0;  // bytes at data
    std::uint32_t size = 0;      // bytes asked for
    std::uint16_t tag = 0;
    std::uint32_t locks = 0;
    HostMemoryBlock() = default;
    HostMemoryBlock(const HostMemoryBlock&) = delete;
    HostMemoryBlock& operator=(const HostMemoryBlock&) = delete;
    ~HostMemoryBlock();
};

// Every byte's UTF-8 sequence in the picture's code page.
struct HostTranslation {
    std::uint8_t length[256];
    char bytes[256][4];
};

// A screen device context of the platform, behind a small handle.
struct HostScreen {
    void* dc = nullptr;
};

struct HostState {
    HostSettings settings;

    SlotTable<BufferedFile> files;
    // Closed files kept for the next ones, with their buffers as they are.
    std::vector<std::unique_ptr<BufferedFile>> spareFiles;

    SlotTable<HostMemoryBlock> blocks;
    // Freed blocks kept for the next allocations of the same size.
    std::vector<std::unique_ptr<HostMemoryBlock>> spareBlocks;

    SlotTable<HostTranslation> tables;

    SlotTable<HostScreen> screens;
    std::int32_t mapMode = MAPMODE_TEXT;  // of the settings' screen

    HostState() = default;
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;
    ~HostState() = default;
};

// The state a host operation was given.
inline HostState& StateOf(void* self) { return *static_cast<HostState*>(self); }

// The default host's state, as long as the module lives.
HostState& DefaultHostState();

}  // namespace picf
