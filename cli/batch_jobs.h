// Jobs of a batch run at once with their results taken in order: each
// job's work runs on one of a number of threads, and the calling thread
// shows each job's result in the order of the jobs as soon as it and
// every one before it are done, so that what a batch writes on its
// standard streams is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pic2cgm {

// The number of processors, at least 1 (1 on Windows, where a batch runs
// one job at a time).
unsigned ProcessorCount();

// Runs work(i) for each i below `count`, `threads` at once, and show(i) on
// the calling thread in the order of i, each once work(i) has returned
// and show(i - 1) has run; while it waits, wait() runs on the calling
// thread about every 200 ms. One thread, or a system that gives no thread,
// runs work(i) and show(i) in turn on the calling thread. `groups`, when
// it has a number for each job, keeps jobs of one group (the outputs of
// one folder, whose creation and renaming the file system does one at a
// time) from running at once while a job of another group is there to
// begin. Work runs at most a bounded number of jobs
// ahead of the last shown. `work` must not throw; when `show` or `wait`
// throws, the jobs not begun are dropped, those running end, and the
// exception goes on.
void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& show, const std::function<void()>& wait,
                const std::vector<std::uint32_t>& groups = {});

}  // namespace pic2cgm
