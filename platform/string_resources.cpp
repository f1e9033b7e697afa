// String resources of a module's string table.
#include "string_resources.h"

#include <algorithm>
#include <cstring>

#include "module_table.h"

int16_t LoadString(HINSTANCE hInstance, uint16_t id, char* buffer, int16_t bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) return 0;
    // Emptied before the lookup, so each later return of 0 leaves a terminated string.
    buffer[0] = '\0';
    const ptx::plat::ModuleResources* res = ptx::plat::module_resources(hInstance);
    if (res == nullptr || res->strings == nullptr) return 0;
    for (uint16_t i = 0; i < res->stringCount; ++i) {
        const ptx::plat::StringResource& s = res->strings[i];
        // An entry without text does not end the search: a later one with the same id can still
        // answer.
        if (s.id != id || s.text == nullptr) continue;
        // With bufferMax 5, room is 4: "Cancel" becomes "Canc" and 4 is returned.
        const std::size_t room = static_cast<std::size_t>(bufferMax) - 1;
        const std::size_t len = std::min(std::strlen(s.text), room);
        std::memcpy(buffer, s.text, len);
        buffer[len] = '\0';
        return static_cast<int16_t>(len);
    }
    return 0;
}
