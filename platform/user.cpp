// The user and the missing-file prompt that the host installs.
#include "user.h"

#include <cstddef>
#include <cstring>

#include "fault_points.h"
#include "module_lock.h"
#include "win_types.h"

namespace {

PtxUser g_user{};
bool g_haveUser = false;

PtxFilePrompt g_prompt = nullptr;
void* g_promptCtx = nullptr;

// Long enough for the sentence around the longest name OpenFile accepts.
constexpr std::size_t kNameMax = 128;
constexpr char kBefore[] = "Cannot find ";
constexpr char kAfter[] = ". Insert the disk that holds it.";

}  // namespace

extern "C" void ptxplat_set_user(const PtxUser* user) {
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    g_haveUser = user != nullptr;
    g_user = g_haveUser ? *user : PtxUser{};
}

extern "C" void ptxplat_set_file_prompt(PtxFilePrompt prompt, void* ctx) {
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    g_prompt = prompt;
    g_promptCtx = ctx;
}

namespace ptx::plat {

const PtxUser* current_user() { return g_haveUser ? &g_user : nullptr; }

int file_prompt(const char* ansiFileName) {
    switch (fault_probe("prompt")) {
        case FaultHit::Once:
            return IDRETRY;
        case FaultHit::Always:
            return IDCANCEL;
        case FaultHit::None:
            break;
    }
    if (g_prompt == nullptr) return IDCANCEL;

    // The name is copied no further than kNameMax bytes, so an unterminated
    // name cannot run the text off its buffer.
    char name[kNameMax + 1] = {};
    if (ansiFileName != nullptr) {
        const void* end = std::memchr(ansiFileName, 0, kNameMax);
        const std::size_t len =
            end ? static_cast<std::size_t>(static_cast<const char*>(end) - ansiFileName) : kNameMax;
        std::memcpy(name, ansiFileName, len);
    }
    char text[sizeof kBefore + kNameMax + sizeof kAfter] = {};
    std::strcpy(text, kBefore);
    std::strcat(text, name);
    std::strcat(text, kAfter);
    return g_prompt(g_promptCtx, text, name) == PTX_IDRETRY ? IDRETRY : IDCANCEL;
}

}  // namespace ptx::plat
