// Fixed texts and addresses of the main window.
#pragma once

inline constexpr const char* kWindowTitle = "Cleavix 7.0";
inline constexpr const char* kResourceLibrary = "ptmutil.dll";
inline constexpr const char* kLinkLabel = "Find More On Quorvane's Website";
inline constexpr const char* kWebsite = "https://www.quorvane.com/";
inline constexpr const char* kSupportMail = "mailto:support@quorvane.com";
inline constexpr const char* kHelpFile = "ptmhlp.chm";
