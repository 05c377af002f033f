// Jobs of a batch on threads (see batch_jobs.h).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/batch_jobs.h"

namespace pic2cgm {

namespace {

// What the threads and the showing thread share.
struct JobQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;
    std::size_t next = 0;    // the first job not begun
    std::size_t shown = 0;   // the jobs shown so far
    std::size_t window = 0;  // how far past `shown` a job may begin
    bool stop = false;
    std::vector<char> begun;
    std::vector<char> done;
    const std::vector<std::uint32_t>* groups = nullptr;
    std::vector<std::uint32_t> running;  // jobs running, by group
};

// The job to begin next: the first not begun within the window whose group
// has no job running, else the first not begun. Called with `next` below
// the window's end.
std::size_t PickJob(JobQueue& queue) {
    std::size_t end = std::min(queue.count, queue.shown + queue.window);
    if (queue.groups != nullptr) {
        for (std::size_t job = queue.next; job < end; ++job) {
            if (queue.begun[job] == 0 && queue.running[(*queue.groups)[job]] == 0) return job;
        }
    }
    return queue.next;
}

void RunJobs(JobQueue& queue, const std::function<void(std::size_t)>& work) {
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        queue.changed.wait(
            lock, [&] { return queue.stop || queue.next >= queue.count || queue.next < queue.shown + queue.window; });
        if (queue.stop || queue.next >= queue.count) return;
        std::size_t job = PickJob(queue);
        queue.begun[job] = 1;
        while (queue.next < queue.count && queue.begun[queue.next] != 0) ++queue.next;
        if (queue.groups != nullptr) queue.running[(*queue.groups)[job]]++;
        lock.unlock();
        work(job);
        lock.lock();
        queue.done[job] = 1;
        if (queue.groups != nullptr) queue.running[(*queue.groups)[job]]--;
        queue.changed.notify_all();
    }
}

// Ends the threads, also when showing a result throws.
struct Threads {
    JobQueue& queue;
    std::vector<std::thread> threads;
    ~Threads() {
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            queue.stop = true;
        }
        queue.changed.notify_all();
        for (std::thread& thread : threads) thread.join();
    }
};

}  // namespace

unsigned ProcessorCount() {
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

namespace {

// One job at a time on the calling thread.
void RunHere(std::size_t count, const std::function<void(std::size_t)>& work,
             const std::function<void(std::size_t)>& show) {
    for (std::size_t job = 0; job < count; ++job) {
        work(job);
        show(job);
    }
}

}  // namespace

void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& show, const std::function<void()>& wait,
                const std::vector<std::uint32_t>& groups) {
    if (threads <= 1 || count <= 1) {
        RunHere(count, work, show);
        return;
    }
    JobQueue queue;
    queue.count = count;
    queue.window = 16 * static_cast<std::size_t>(threads) + 64;
    queue.begun.assign(count, 0);
    queue.done.assign(count, 0);
    if (groups.size() == count) {
        queue.groups = &groups;
        queue.running.assign(*std::max_element(groups.begin(), groups.end()) + 1, 0);
    }
    Threads running{queue, {}};
    for (unsigned i = 0; i < threads && i < count; ++i) {
        try {
            running.threads.emplace_back([&queue, &work] { RunJobs(queue, work); });
        } catch (const std::system_error&) {
            // The system gives no more threads (a limit): those running do the work.
            break;
        }
    }
    if (running.threads.empty()) {
        RunHere(count, work, show);
        return;
    }
    for (std::size_t job = 0; job < count; ++job) {
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            while (
                !queue.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return queue.done[job] != 0; })) {
                lock.unlock();
                wait();
                lock.lock();
            }
        }
        show(job);
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            queue.shown = job + 1;
        }
        queue.changed.notify_all();
    }
}

}  // namespace pic2cgm
