// The progress line of a batch on standard error: done/total, pictures a
// second, the time left and the current file, one line rewritten in place.
// Shown only when standard error is a terminal and --quiet was not given.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace pic2cgm {

// Whether a run shows progress: standard error is a terminal and `quiet`
// is false.
bool ShowsProgress(bool quiet);

class ProgressLine {
public:
    // A line for `total` inputs; `shown` false makes every call do nothing.
    ProgressLine(bool shown, std::size_t total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `done` inputs finished, `current` being converted. Drawn at most
    // every 100 ms unless `now` (the first and the last).
    void Update(std::size_t done, const std::string& current, bool now = false);
    // Redraws the last state, for the timer while the run waits.
    void Tick();
    // Takes the line off the terminal, so that a message can stand there;
    // the next Update or Tick draws it again.
    void Clear();

private:
    void Draw();

    bool shown_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::string current_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace pic2cgm
