// A one-line progress bar on standard error (files done, bytes, rate), drawn
// only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ptx::host {

class ProgressBar {
public:
    ProgressBar(std::size_t files, uint64_t bytes, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void advance(uint64_t bytes);         // one more file done
    void message(const std::string& line);  // a line above the bar
    void clear();
    void redraw();  // after something else had the terminal

    // The bar's text for a width of columns, for tests.
    static std::string render(std::size_t done, std::size_t files, uint64_t bytes, uint64_t totalBytes,
                              double seconds, std::size_t columns);

private:
    void draw();

    std::size_t files_;
    uint64_t totalBytes_;
    bool enabled_;
    std::size_t done_ = 0;
    uint64_t bytes_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
};

// "1.5 MB", "312 kB", "12 B": decimal units, one decimal under 10.
std::string human_bytes(double bytes);

}  // namespace ptx::host
