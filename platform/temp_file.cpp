// GetTempFileName and the drive letters it may be asked for.
#include "temp_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ansi_names.h"
#include "open_file.h"
#include "syscalls.h"

namespace ptx::plat {
namespace {

constexpr std::size_t kTempNameField = 124;  // what the file record's name field holds
constexpr std::size_t kPrefixMax = 3;        // the old system used three prefix letters

std::array<std::array<char, PATH_MAX>, 26> g_drives{};

const char* drive_dir(uint8_t drive) {
    const char letter = static_cast<char>(drive & ~TF_FORCEDRIVE);
    int i = -1;
    if (letter >= 'A' && letter <= 'Z') i = letter - 'A';
    if (letter >= 'a' && letter <= 'z') i = letter - 'a';
    if (i >= 0 && g_drives[i][0] != 0) return g_drives[i].data();
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && tmp[0] != 0) ? tmp : "/tmp";
}

// The prefix becomes part of a file name: it may not climb out of the
// directory or carry control characters.
void safe_prefix(const char* prefix, char (&out)[kPrefixMax + 1]) {
    std::size_t n = 0;
    if (prefix != nullptr) {
        for (; n < kPrefixMax && prefix[n] != 0; ++n) {
            const auto c = static_cast<uint8_t>(prefix[n]);
            out[n] = (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) ? '_' : static_cast<char>(c);
        }
    }
    out[n] = 0;
}

uint16_t g_next = 0;

uint16_t next_unique() {
    if (g_next == 0) {
        g_next = static_cast<uint16_t>(static_cast<unsigned>(getpid()) * 2654435761u ^
                                       static_cast<unsigned>(std::time(nullptr)));
    }
    if (++g_next == 0) ++g_next;
    return g_next;
}

}  // namespace

void map_drive(char letter, const char* utf8Dir) {
    int i = -1;
    if (letter >= 'A' && letter <= 'Z') i = letter - 'A';
    if (letter >= 'a' && letter <= 'z') i = letter - 'a';
    if (i < 0) return;
    auto& slot = g_drives[i];
    slot[0] = 0;
    if (utf8Dir != nullptr && std::strlen(utf8Dir) < slot.size()) std::strcpy(slot.data(), utf8Dir);
}

}  // namespace ptx::plat

using namespace ptx::plat;

uint16_t GetTempFileName(uint8_t drive, const char* lpPrefixString, uint16_t uUnique,
                         char* lpTempFileName) {
    if (lpTempFileName == nullptr) return 0;
    // Everything is worked out before anything is written or created, so a
    // failure leaves an empty name and no file.
    char dir[PATH_MAX];
    std::snprintf(dir, sizeof dir, "%s", drive_dir(drive));
    std::size_t dirLen = std::strlen(dir);
    while (dirLen > 1 && dir[dirLen - 1] == '/') dir[--dirLen] = 0;

    char prefix[kPrefixMax + 1];
    safe_prefix(lpPrefixString, prefix);
    Utf8Name prefixUtf8;
    char dirAnsi[kTempNameField];
    if (ansi_name_to_utf8(prefix, sizeof prefix, &prefixUtf8) != 0 ||
        !utf8_to_ansi(dir, dirAnsi, sizeof dirAnsi)) {
        lpTempFileName[0] = 0;
        return 0;
    }
    const char* sep = (dirLen == 1 && dir[0] == '/') ? "" : "/";

    char ansi[kTempNameField + 16];
    char utf8[PATH_MAX + 32];
    const auto compose = [&](uint16_t n) {
        std::snprintf(ansi, sizeof ansi, "%s%s~%s%04X.TMP", dirAnsi, sep, prefix, n);
        std::snprintf(utf8, sizeof utf8, "%s%s~%s%04X.TMP", dir, sep, prefixUtf8.text, n);
        return std::strlen(ansi) < kTempNameField;
    };

    if (uUnique != 0) {  // a name only: the caller makes the file
        if (!compose(uUnique)) {
            lpTempFileName[0] = 0;
            return 0;
        }
        std::strcpy(lpTempFileName, ansi);
        return uUnique;
    }
    for (uint32_t attempt = 0; attempt < 0xFFFF; ++attempt) {
        const uint16_t n = next_unique();
        if (!compose(n)) break;
        // O_EXCL makes name and file one step: no other process can slip
        // in between, and an existing file is never taken over.
        const int fd = sys().open(utf8, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        sys().close(fd);
        std::strcpy(lpTempFileName, ansi);
        return n;
    }
    lpTempFileName[0] = 0;
    return 0;
}
