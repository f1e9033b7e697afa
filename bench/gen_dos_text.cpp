// Writes a DOS-era text file of a given size for the benchmarks (see
// dos_text.h for what it holds). The same size and seed always give the same
// bytes.
//
//   gen_dos_text OUT BYTES [SEED]
#include <cstdio>
#include <cstdlib>

#include "dos_text.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_dos_text OUT BYTES [SEED]\n");
        return 2;
    }
    const unsigned long long bytes = std::strtoull(argv[2], nullptr, 10);
    const unsigned long long seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = ptx::bench::write_dos_text(f, bytes, seed) && std::fclose(f) == 0;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
