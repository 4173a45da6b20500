// The resources the executable itself carries: the main dialog's template and the program icon.
#pragma once

#include "platform/win/types.h"

namespace user {
struct ResourceTable;
}

// The table of the program's own resources (template 102 and icon 128).
const user::ResourceTable& ProgramResourceTable();
// Installs that table under the program's instance handle.
void RegisterProgramResources(HINSTANCE program);
