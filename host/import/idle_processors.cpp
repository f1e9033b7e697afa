#include "import/idle_processors.h"

#include <sched.h>

#include <cstdio>

namespace ptx::host {

std::size_t idle_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    const auto processors = static_cast<std::size_t>(CPU_COUNT(&set));
    // The fourth field: tasks running or ready to run, then the tasks there are.
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return processors;
    double l1 = 0, l5 = 0, l15 = 0;
    unsigned long running = 0, tasks = 0;
    const int got = std::fscanf(f, "%lf %lf %lf %lu/%lu", &l1, &l5, &l15, &running, &tasks);
    std::fclose(f);
    if (got != 5) return processors;
    return running >= processors ? 0 : processors - static_cast<std::size_t>(running);
}

}  // namespace ptx::host
