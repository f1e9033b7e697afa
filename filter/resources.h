// The module's resources (dialog template 1, string table entries 1 to 3),
// compiled from plaintx.rc at build time.
#pragma once

#include "module_table.h"

extern const ptx::plat::ModuleResources kPlaintxResources;
