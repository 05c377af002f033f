// What a conversion from memory allocates: into a buffer with room for
// any metafile, only the small records of the conversion itself, as many
// for a metafile of 60 KB as for one of 500 bytes, so that threads
// converting at once do not grow, trim and refault the heap. The C++
// allocations of this program are counted by its own operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "picfilter.h"
#include "testkit/pic_builder.h"
#include "testkit/sample_pictures.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};
std::atomic<std::uint64_t> gLargest{0};

void* Allocate(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        std::uint64_t largest = gLargest.load(std::memory_order_relaxed);
        while (n > largest && !gLargest.compare_exchange_weak(largest, n, std::memory_order_relaxed)) {
        }
    }
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace picf::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What one conversion allocated.
struct Allocations {
    std::uint64_t count;
    std::uint64_t largest;
};

Allocations CountConversion(const Bytes& picture, Bytes& buffer, std::uint32_t& size) {
    gAllocations = 0;
    gLargest = 0;
    gCounting = true;
    PicStatus status = PicFilterConvert(picture.data(), static_cast<std::uint32_t>(picture.size()), nullptr,
                                        buffer.data(), static_cast<std::uint32_t>(buffer.size()), &size, nullptr, 0);
    gCounting = false;
    EXPECT_EQ(status, 0u);
    return {gAllocations.load(), gLargest.load()};
}

// A picture of `polygons` polygons of 128 points: about 520 bytes of
// metafile each, behind the 386-byte prologue.
Bytes Polygons(unsigned polygons) {
    PicBuilder b;
    for (unsigned i = 0; i < polygons; ++i) {
        std::vector<std::pair<unsigned, unsigned>> points;
        for (unsigned k = 0; k < 128; ++k) points.push_back({(i * 31 + k * 13) % 3200, (k * 17) % 2311});
        b.Colour(i % 7).Polygons(i % 2 == 0, {points});
    }
    return b.End().File();
}

TEST(MemoryAllocation, AConversionIntoRoomForAnyMetafileAllocatesTheSameSmallRecordsWhateverItsSize) {
    Bytes buffer(PIC_METAFILE_BUFFER_SIZE);
    std::uint32_t smallSize = 0;
    std::uint32_t largeSize = 0;
    CountConversion(Polygons(1), buffer, smallSize);  // the first use of the heap
    const Allocations small = CountConversion(Polygons(1), buffer, smallSize);
    const Allocations large = CountConversion(Polygons(120), buffer, largeSize);
    ASSERT_LT(smallSize, 1000u);
    ASSERT_GT(largeSize, 60000u);
    EXPECT_EQ(large.count, small.count) << "allocations grow with the metafile";
    EXPECT_LT(large.largest, 4096u) << "a block the size of the metafile";
    EXPECT_LT(small.count, 32u);
}

}  // namespace
}  // namespace picf::testing
