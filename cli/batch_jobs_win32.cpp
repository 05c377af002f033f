// Jobs of a batch on Windows, where the tool's runtime has no threads: one
// job at a time, in order (see batch_jobs.h).
#include "cli/batch_jobs.h"

namespace pic2cgm {

unsigned ProcessorCount() { return 1; }

void RunInOrder(std::size_t count, unsigned, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& show, const std::function<void()>&,
                const std::vector<std::uint32_t>&) {
    for (std::size_t job = 0; job < count; ++job) {
        work(job);
        show(job);
    }
}

}  // namespace pic2cgm
