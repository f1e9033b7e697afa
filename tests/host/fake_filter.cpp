// A stand-in filter module for the host's tests of what the real filter
// cannot be made to do on demand. It imports a file as plain text, one line
// of it per token, and obeys a first line of the form
//   FAKE read-error AFTER STATUS   IT_ERROR STATUS once AFTER bytes are out
//   FAKE open-status STATUS        OPENTEXTIMPORT answers STATUS
//   FAKE hang                      the first token never comes
//   FAKE crash                     the process dies in the first token
//   FAKE shrink | grow | touch     the file is cut to 10 bytes, grows by 10
//                                  bytes, or gets another time, once read
// It exports what the host looks up and nothing of the real module's logic.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "plaintx.h"

namespace {

struct Import {
    bool live = false;
    std::string text;
    std::size_t at = 0;
    long failAfter = -1;
    uint16_t failStatus = 0;
};
Import gImport;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int16_t GETFILTERINFO(int16_t v, char*, uint16_t*, uint16_t*) {
    return v == 2 ? 1 : 0;
}
__attribute__((visibility("default"))) void GETFILTERPREF(uint16_t, uint16_t, uint16_t, uint16_t) {}
__attribute__((visibility("default"))) int16_t DISPDIALOG(uint16_t, uint16_t, uint16_t, int32_t) { return 0; }
__attribute__((visibility("default"))) void ptxplat_set_user(const PtxUser*) {}
__attribute__((visibility("default"))) void ptxplat_set_file_prompt(PtxFilePrompt, void*) {}
__attribute__((visibility("default"))) int ptxplat_mark_removable(const char*) { return 0; }

__attribute__((visibility("default"))) uint16_t OPENTEXTIMPORT(const FileSpec* spec, uint16_t* handle, uint16_t*,
                                                               uint16_t) {
    FILE* f = std::fopen(spec->fullName, "rb");
    if (f == nullptr) return 2;
    gImport = Import{};
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) gImport.text.append(chunk, n);
    std::fclose(f);
    unsigned a = 0, b = 0;
    if (std::sscanf(gImport.text.c_str(), "FAKE open-status %u", &a) == 1) return static_cast<uint16_t>(a);
    if (std::sscanf(gImport.text.c_str(), "FAKE read-error %u %u", &a, &b) == 2) {
        gImport.failAfter = a;
        gImport.failStatus = static_cast<uint16_t>(b);
    }
    gImport.live = true;
    *handle = 1;
    if (gImport.text.rfind("FAKE hang", 0) == 0) {
        // Short sleeps rather than pause(): a sanitizer's runtime holds a
        // signal that comes between two of its calls until its next one,
        // which a thread already in pause() never makes.
        const timespec tick{0, 10'000'000};
        for (;;) nanosleep(&tick, nullptr);
    }
    if (gImport.text.rfind("FAKE crash", 0) == 0) raise(SIGKILL);
    if (gImport.text.rfind("FAKE shrink", 0) == 0 && truncate(spec->fullName, 10) != 0) return 30;
    if (gImport.text.rfind("FAKE grow", 0) == 0) {
        FILE* g = std::fopen(spec->fullName, "ab");
        if (g == nullptr) return 30;
        std::fputs("0123456789", g);
        std::fclose(g);
    }
    if (gImport.text.rfind("FAKE touch", 0) == 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {631152000, 0}};
        if (utimensat(AT_FDCWD, spec->fullName, times, 0) != 0) return 30;
    }
    return 0;
}

__attribute__((visibility("default"))) uint16_t GETTEXTIMPORTTOKEN(uint16_t handle, uint8_t* buf, uint16_t size) {
    if (handle != 1 || !gImport.live) return IT_ERROR;
    if (gImport.failAfter >= 0 && gImport.at >= static_cast<std::size_t>(gImport.failAfter)) {
        buf[0] = static_cast<uint8_t>(gImport.failStatus);
        buf[1] = static_cast<uint8_t>(gImport.failStatus >> 8);
        return IT_ERROR;
    }
    if (gImport.at >= gImport.text.size()) return IT_END_OF_FILE;
    std::size_t n = std::min<std::size_t>(size - 1, gImport.text.size() - gImport.at);
    if (gImport.failAfter >= 0) n = std::min<std::size_t>(n, gImport.failAfter - gImport.at);
    std::memcpy(buf, gImport.text.data() + gImport.at, n);
    buf[n] = 0;
    gImport.at += n;
    return IT_STRING;
}

__attribute__((visibility("default"))) uint16_t CLOSETEXTIMPORT(uint16_t) {
    gImport.live = false;
    return 0;
}

}  // extern "C"
