// The main window's message texts.
#pragma once

#include "platform/win/types.h"

// Plain texts are shown as they stand; the ones with format fields must go through a Format call
// with matching arguments.
inline constexpr const char* kTextInputIsDirectory = "Invalid source video, it's a directory";
// Before the refusal of an input that cannot be read: what stands at its name ("%s": the path,
// then what it is).
inline constexpr const char* kTextInputNotRegular = "The input '%s' is not a regular file but %s.\n";
// Worded as a yes-or-no question, so it suits a box with Yes and No buttons.
inline constexpr const char* kTextIndexPrompt =
    "This stream file doesn't have index, we must add the index before conversion, do u want to continue, \n it may "
    "take a long time according to the length of original movie.";
inline constexpr const char* kTextIndexBusy =
    "An index copy is still being made; please wait until it has finished before loading another file.";
inline constexpr const char* kTextIndexThreadFailed =
    "The index copy could not be started; the file is loaded without it.";
inline constexpr const char* kTextIndexCopyUnreadable =
    "The indexed copy cannot be read and was removed; the split reads the original file.";
inline constexpr const char* kTextIndexStillMade =
    "The index copy is still being made; please press Start again when it has finished.";
inline constexpr const char* kTextStopBeforeExit = "Please stop splitting before exit!";
inline constexpr const char* kTextNoInput = "Please select a source video first.";
// Shown with the failing result through ShowError when a profile's video type cannot be had.
inline constexpr const char* kTextProfileFormat = "Can't get the format of select ASF profile";
// Takes the profile's width and height, then the fields' width and height: a 320 by 240 profile
// with fields of 640 by 480 reads 320 * 240, then 640 * 480; answering Yes puts the profile's size
// into the fields.
inline constexpr const char* kTextProfileSizeQuestion =
    "The video dimension of WMV is only determined by the profile, which is %d * %d (unchangable), \nand the clip "
    "dimension you specified is %d * %d.\nDo you want to continue? (You should select another profile to change the "
    "dimension)";
// Both suffixes start with a line break, so they can be added after another message.
inline constexpr const char* kTextErrorSuffix =
    "\n. Please insure you have DirectX 9.0 and Windows Media SDK installed!";
inline constexpr const char* kTextCodecHint = "\n Please insure you have installed ffdshow codecs package\n";
inline constexpr const char* kTextBrowseOutput = "Please select the output directory for the target file:";
// Its one %s takes the help file's name.
inline constexpr const char* kTextHelpMissing = "The help file %s could not be opened.";
inline constexpr const char* kTextDirectXMissing =
    "Unknow version of DirectX was installed, this software need DirectX 9.0 or later to run!";
inline constexpr const char* kTextProcessing = "Processing...";

// The English text of a string of the companion resource library, for when it cannot be loaded.
const char* DefaultStringText(UINT nStringId);
