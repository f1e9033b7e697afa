// Code page 1252 (the filter's ANSI text) to and from UTF-8, the encoding of
// everything the host writes for people and for other programs. The
// conversions are the ones the module's platform uses for names (common/).
#pragma once

#include "utf8_ansi.h"

namespace ptx::host {

using ptx::cp::ansi_to_utf8;
using ptx::cp::append_utf8;
using ptx::cp::decode_utf8_lossy;
using ptx::cp::utf8_to_ansi;

}  // namespace ptx::host
