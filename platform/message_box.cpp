// Message boxes, shown to the user the host installed.
#include "message_box.h"

#include "user.h"

int16_t MessageBox(HWND /*hWndOwner*/, const char* text, const char* caption, uint16_t type) {
    const PtxUser* user = ptx::plat::current_user();
    if (user == nullptr || user->messageBox == nullptr) return 0;
    return static_cast<int16_t>(
        user->messageBox(user->ctx, caption != nullptr ? caption : "Error", text != nullptr ? text : "", type));
}
