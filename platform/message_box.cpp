// Message boxes, shown to the user the host installed.
#include "dialog_manager.h"
#include "user.h"

// Returns the button the user chose. With no user there is no one to show
// the box to: it cannot be created, and the result is 0, as for a box that
// could not be made. A null caption reads "Error".
int16_t MessageBox(HWND /*hWndOwner*/, const char* text, const char* caption, uint16_t type) {
    const PtxUser* user = ptx::plat::current_user();
    if (user == nullptr || user->messageBox == nullptr) return 0;
    return static_cast<int16_t>(
        user->messageBox(user->ctx, caption != nullptr ? caption : "Error", text != nullptr ? text : "", type));
}
