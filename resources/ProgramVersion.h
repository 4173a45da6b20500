// The program's name and version, in one place for every text that shows them: the window's
// title, the about box, the skin's banner and the command line's --version.
#pragma once

// Macros, so that they join string literals in the resource tables.
#define SCISSEL_PROGRAM_NAME "Cleavix"
#define SCISSEL_VERSION "7.0"
