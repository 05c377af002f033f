// Work run on several threads at once for a fixed wall time, and the
// digit loop that the conversions are measured against: shared by the
// benchmarks that time conversions from memory.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "pic/pic_format.h"

namespace picf::bench {

// Every digit of the picture data (after the signature) as 4-digit
// fields, high digit first, each folded into a sum that the compiler
// cannot drop: the least any conversion must do with a picture.
inline std::uint32_t DecodeDigits(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t sum = 0;
    std::uint32_t field = 0;
    for (std::size_t i = PIC_SIGNATURE_SIZE; i < bytes.size(); ++i) {
        field = field * 16 + (bytes[i] >> 4);
        field = field * 16 + (bytes[i] & 0x0Fu);
        if ((i & 1u) == 0) {
            sum += field & 0xFFFFu;
            field = 0;
        }
    }
    return sum;
}

using Clock = std::chrono::steady_clock;

// What a run on several threads did: the units of all threads, and their
// rate over the wall time from the common start to the end of the last.
struct ThreadRun {
    std::uint64_t units = 0;
    double perSecond = 0;
};

// Runs work on `threads` threads at once. Each thread first calls
// `prepare(t)`, which gives the thread's loop body: a callable that does
// one unit of work and holds the thread's own copies of what it needs.
// When every thread is ready they start together; each calls its body
// until `duration` has passed (at least once), then `finish(t, body)`.
template <class Prepare, class Finish>
ThreadRun RunOnThreads(int threads, Clock::duration duration, Prepare prepare, Finish finish) {
    std::vector<std::uint64_t> units(static_cast<std::size_t>(threads), 0);
    std::vector<Clock::time_point> ends(static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point start;
    Clock::time_point deadline;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            auto body = prepare(t);
            ready.fetch_add(1, std::memory_order_release);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            std::uint64_t n = 0;
            do {
                body();
                ++n;
            } while (Clock::now() < deadline);
            ends[static_cast<std::size_t>(t)] = Clock::now();
            units[static_cast<std::size_t>(t)] = n;
            finish(t, body);
        });
    }
    while (ready.load(std::memory_order_acquire) != threads) std::this_thread::yield();
    start = Clock::now();
    deadline = start + duration;
    go.store(true, std::memory_order_release);
    for (std::thread& thread : pool) thread.join();

    ThreadRun run;
    Clock::time_point last = start;
    for (std::size_t t = 0; t < units.size(); ++t) {
        run.units += units[t];
        last = std::max(last, ends[t]);
    }
    const std::chrono::duration<double> wall = last - start;
    run.perSecond = wall.count() > 0 ? static_cast<double>(run.units) / wall.count() : 0.0;
    return run;
}

}  // namespace picf::bench
