/*
 * Keeps a one-line progress bar on standard error, redrawn in place by returning to the line's
 * start and erasing it. advance() adds to the totals and message() prints a line above the bar;
 * both then draw again. render() builds the text from its arguments alone, and draw() supplies the
 * clock and the terminal's width. When standard error is no terminal, only messages are written.
 */
#include "terminal/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace ptx::host {

// Steps of 1000, with one decimal below ten: 999 gives "999 B", 1500 "1.5 kB" and 15000 "15 kB".
// Beyond TB the number just grows.
std::string human_bytes(double bytes) {
    static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    char text[32];
    if (unit == 0) std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
    else std::snprintf(text, sizeof text, bytes < 10.0 ? "%.1f %s" : "%.0f %s", bytes, kUnits[unit]);
    return text;
}

ProgressBar::ProgressBar(std::size_t files, uint64_t bytes, bool enabled)
    : files_(files), totalBytes_(bytes), enabled_(enabled && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {
    if (enabled_) draw();
}

ProgressBar::~ProgressBar() { clear(); }

std::string ProgressBar::render(std::size_t done, std::size_t files, uint64_t bytes, uint64_t totalBytes,
                                double seconds, std::size_t columns) {
    // The rate is left out for the first 0.05 seconds, where dividing by almost nothing would give
    // a meaningless figure.
    const std::string counts = " " + std::to_string(done) + "/" + std::to_string(files) + " files  " +
                               human_bytes(static_cast<double>(bytes)) + "/" +
                               human_bytes(static_cast<double>(totalBytes)) + "  " +
                               (seconds > 0.05 ? human_bytes(static_cast<double>(bytes) / seconds) + "/s" : "");
    // Compared before subtracting, as the unsigned difference would wrap on a narrow screen. With
    // 79 columns and 35 characters of counts, 42 remain and the bar takes its limit of 40.
    const std::size_t room = columns > counts.size() + 12 ? columns - counts.size() - 2 : 10;
    const std::size_t width = std::min<std::size_t>(room, 40);
    // Measured by bytes, by files when the byte total is zero, and full when there is nothing to
    // do.
    const double part = totalBytes > 0 ? static_cast<double>(bytes) / static_cast<double>(totalBytes)
                        : files > 0    ? static_cast<double>(done) / static_cast<double>(files)
                                       : 1.0;
    // Rounded to the nearest cell; the min below caps it should more bytes arrive than were
    // announced.
    const auto full = static_cast<std::size_t>(part * static_cast<double>(width) + 0.5);
    std::string bar = "[" + std::string(std::min(full, width), '#') + std::string(width - std::min(full, width), '.') + "]";
    std::string line = bar + counts;
    if (line.size() > columns && columns > 0) line.resize(columns);
    return line;
}

void ProgressBar::draw() {
    winsize ws{};
    const std::size_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // One column less than the screen, so the line does not wrap and the erase can reach all of
    // it.
    std::cerr << "\r\x1b[K" << render(done_, files_, bytes_, totalBytes_, seconds, columns - 1) << std::flush;
    drawn_ = true;
}

void ProgressBar::advance(uint64_t bytes) {
    ++done_;
    bytes_ += bytes;
    if (enabled_) draw();
}

void ProgressBar::message(const std::string& line) {
    // Erased first, or the message would run on from the bar.
    if (enabled_ && drawn_) std::cerr << "\r\x1b[K";
    std::cerr << line << "\n";
    if (enabled_) draw();
}

void ProgressBar::redraw() {
    if (enabled_) draw();
}

void ProgressBar::clear() {
    if (enabled_ && drawn_) std::cerr << "\r\x1b[K" << std::flush;
    // Makes a second call, such as the destructor's after an explicit one, write nothing.
    drawn_ = false;
}

}  // namespace ptx::host
