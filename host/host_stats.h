// Counters of the default host, for benchmarks and leak checks.
#pragma once

#include <cstdint>

namespace picf {

struct HostStats {
    std::uint64_t systemCalls;    // operating-system calls made by the default host
    std::uint32_t openFiles;      // files open in the default host
    std::uint32_t liveBlocks;     // memory blocks allocated and not freed
    std::uint32_t liveTables;     // translation tables requested and not released
    std::uint64_t renames;        // files of fileReplace renamed over their target by a commit
    std::uint64_t syncedRenames;  // those of them flushed to the disk before the rename
};

HostStats DefaultHostStats();

}  // namespace picf
