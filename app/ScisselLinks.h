// Fixed texts and addresses of the main window.
#pragma once

#include "resources/ProgramVersion.h"

// Literal concatenation puts one space between program name and version, so both macros must be
// string literals.
inline constexpr const char* kWindowTitle = SCISSEL_PROGRAM_NAME " " SCISSEL_VERSION;
inline constexpr const char* kResourceLibrary = "ptmutil.dll";
inline constexpr const char* kLinkLabel = "Find More On Quorvane's Website";
inline constexpr const char* kWebsite = "https://www.quorvane.com/";
// A mailto address, so opening it starts the user's mail program.
inline constexpr const char* kSupportMail = "mailto:support@quorvane.com";
inline constexpr const char* kHelpFile = "ptmhlp.chm";
