/*
 * Maps six message string ids to fixed English texts; any other id yields an empty string, not a
 * null pointer.
 */
#include "app/ScisselTexts.h"

#include "resources/resource.h"

// A switch over the ids keeps the texts in the program itself, so they need no resource file.
const char* DefaultStringText(UINT nStringId) {
  switch (nStringId) {
    case IDS_INPUT_FILE_MISSING:
      return "The source video file doesn't exist or can't be read.";
    case IDS_SELECTION_TOO_SHORT:
      return "The selection must be at least 2 seconds long.";
    case IDS_OUTPUT_DIR_MISSING:
      return "Please select a valid output directory.";
    case IDS_REALMEDIA_REFUSED:
      return "Real Media files are not supported.";
    case IDS_NO_CONTAINER_TYPE:
      return "Unknown video format.";
    case IDS_NEEDS_VIDEO_AND_AUDIO:
      return "The source video must have both a video and an audio stream.";
    default:
      return "";
  }
}
