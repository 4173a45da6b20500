/*
 * Holds one English sentence per known result code and finds it through a hash map built once from
 * the array. Win32 error numbers are turned into their HRESULT form first, so one table serves
 * both kinds of code. An unknown code yields nullptr, which callers such as FormatMessage report
 * as a missing message.
 */
#include "platform/win/hresult.h"

#include <unordered_map>

namespace {

// One table row pairs a result code with its sentence.
struct ResultText {
  HRESULT hr;
  // A string literal, so the pointer stays valid for the whole program and callers may keep it.
  const char* text;
};

// One English sentence per result that the layers and the program report. Win32 errors appear in
// their HRESULT form so that one lookup serves both.
constexpr ResultText kTexts[] = {
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "The operation completed, but with a partial or negative result."},
    {E_UNEXPECTED, "Catastrophic failure."},
    {E_NOTIMPL, "Not implemented."},
    {E_OUTOFMEMORY, "Not enough memory is available to complete this operation."},
    {E_INVALIDARG, "One or more arguments are invalid."},
    {E_NOINTERFACE, "No such interface supported."},
    {E_POINTER, "Invalid pointer."},
    {E_HANDLE, "Invalid handle."},
    {E_ABORT, "Operation aborted."},
    {E_FAIL, "Unspecified error."},
    {E_ACCESSDENIED, "General access denied error."},
    {E_PENDING, "The data necessary to complete this operation is not yet available."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)."},
    {CLASS_E_CLASSNOTAVAILABLE, "The class factory cannot supply the requested class."},
    {REGDB_E_CLASSNOTREG, "Class not registered."},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {MK_E_UNAVAILABLE, "Operation unavailable."},
    {STG_E_FILENOTFOUND, "The file could not be found."},
    {STG_E_ACCESSDENIED, "Access denied to the storage or stream."},
    {STG_E_INVALIDPARAMETER, "An invalid parameter was passed to the storage function."},
    {STG_E_WRITEFAULT, "A disk error occurred during a write operation."},
    {STG_E_INVALIDFUNCTION, "Unable to perform requested operation."},
    {STG_E_PATHNOTFOUND, "The path could not be found."},
    {STG_E_INVALIDPOINTER, "Invalid pointer error."},
    {STG_E_FILEALREADYEXISTS, "The file already exists."},
    {STG_E_MEDIUMFULL, "There is insufficient disk space to complete the operation."},
    {STG_E_INVALIDNAME, "The name is not valid."},
    {STG_E_INVALIDFLAG, "Invalid flag error."},
    {STG_E_REVERTED, "The object has been invalidated by a revert operation above it in the transaction tree."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_BADVARTYPE, "Bad variable type."},

    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified."},
    {HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), "Not enough memory resources are available to process this command."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_DATA), "The data is invalid."},
    {HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), "Reached the end of the file."},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), "The data area passed to a system call is too small."},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "The specified module could not be found."},
    {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), "The specified procedure could not be found."},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), "Cannot create a file when that file already exists."},
    {HRESULT_FROM_WIN32(ERROR_MORE_DATA), "More data is available."},
    {HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS), "No more data is available."},
    {HRESULT_FROM_WIN32(ERROR_TIMEOUT), "This operation returned because the timeout period expired."},
    {HRESULT_FROM_WIN32(ERROR_BADKEY), "The configuration registry key is invalid."},
    {HRESULT_FROM_WIN32(ERROR_CANTOPEN), "The configuration registry key could not be opened."},
    {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), "The request is not supported."},
    {HRESULT_FROM_WIN32(ERROR_TOO_MANY_POSTS), "Too many posts were made to a semaphore."},
    {HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION), "No application is associated with the specified file for this operation."},
    {HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND), "The specified resource type cannot be found in the image file."},
    {HRESULT_FROM_WIN32(ERROR_MR_MID_NOT_FOUND), "The system cannot find message text for the message number."},

    {VFW_S_NO_MORE_ITEMS, "Reached the end of the list."},
    {VFW_S_DUPLICATE_NAME, "An attempt to add a filter with a duplicate name succeeded with a modified name."},
    {VFW_S_STATE_INTERMEDIATE, "The state transition has not completed."},
    {VFW_S_PARTIAL_RENDER, "Some of the streams in this movie are in an unsupported format."},
    {VFW_S_SOME_DATA_IGNORED, "The file contained some property settings that were not used."},
    {VFW_S_CONNECTIONS_DEFERRED, "Some connections have failed and have been deferred."},
    {VFW_S_VIDEO_NOT_RENDERED, "The video in this movie could not be played back."},
    {VFW_S_AUDIO_NOT_RENDERED, "The audio in this movie could not be played back."},
    {VFW_S_ESTIMATED, "The value returned had to be estimated. Its accuracy cannot be guaranteed."},
    {VFW_S_CANT_CUE, "The filter is active, but cannot deliver data."},
    {VFW_S_NO_STOP_TIME, "The stop time for the sample was not set."},
    {VFW_E_INVALIDMEDIATYPE, "An invalid media type was specified."},
    {VFW_E_INVALIDSUBTYPE, "An invalid media subtype was specified."},
    {VFW_E_NEED_OWNER, "This object can only be created as an aggregated object."},
    {VFW_E_ENUM_OUT_OF_SYNC, "The enumerator has become invalid."},
    {VFW_E_ALREADY_CONNECTED, "At least one of the pins involved in the operation is already connected."},
    {VFW_E_FILTER_ACTIVE, "This operation cannot be performed because the filter is active."},
    {VFW_E_NO_TYPES, "One of the specified pins supports no media types."},
    {VFW_E_NO_ACCEPTABLE_TYPES, "There is no common media type between these pins."},
    {VFW_E_INVALID_DIRECTION, "Two pins of the same direction cannot be connected together."},
    {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
    {VFW_E_NO_ALLOCATOR, "No sample buffer allocator is available."},
    {VFW_E_RUNTIME_ERROR, "A run-time error occurred."},
    {VFW_E_BUFFER_NOTSET, "No buffer space has been set."},
    {VFW_E_BUFFER_OVERFLOW, "The buffer is not big enough."},
    {VFW_E_BADALIGN, "An invalid alignment was specified."},
    {VFW_E_ALREADY_COMMITTED, "Cannot change allocated memory while the filter is active."},
    {VFW_E_BUFFERS_OUTSTANDING, "One or more buffers are still active."},
    {VFW_E_NOT_COMMITTED, "Cannot allocate a sample when the allocator is not active."},
    {VFW_E_SIZENOTSET, "Cannot allocate memory because no size has been set."},
    {VFW_E_NO_CLOCK, "Cannot lock for synchronization because no clock has been defined."},
    {VFW_E_NO_SINK, "Quality messages could not be sent because no quality sink has been defined."},
    {VFW_E_NO_INTERFACE, "A required interface has not been implemented."},
    {VFW_E_NOT_FOUND, "An object or name was not found."},
    {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
    {VFW_E_CANNOT_RENDER, "No combination of filters could be found to render the stream."},
    {VFW_E_CHANGING_FORMAT, "Could not change formats dynamically."},
    {VFW_E_NO_COLOR_KEY_SET, "No color key has been set."},
    {VFW_E_NOT_OVERLAY_CONNECTION, "Current pin connection is not using the overlay transport."},
    {VFW_E_NOT_SAMPLE_CONNECTION, "Current pin connection is not using the sample transport."},
    {VFW_E_PALETTE_SET, "The source filter of this overlay connection has set a palette."},
    {VFW_E_COLOR_KEY_SET, "The source filter of this overlay connection has set a color key."},
    {VFW_E_NO_COLOR_KEY_FOUND, "No matching color key is available."},
    {VFW_E_NO_PALETTE_AVAILABLE, "No palette is available."},
    {VFW_E_NO_DISPLAY_PALETTE, "Display does not use a palette."},
    {VFW_E_TOO_MANY_COLORS, "Too many colors for the current display settings."},
    {VFW_E_STATE_CHANGED, "The state changed while waiting to process the sample."},
    {VFW_E_NOT_STOPPED, "The operation could not be performed because the filter is not stopped."},
    {VFW_E_NOT_PAUSED, "The operation could not be performed because the filter is not paused."},
    {VFW_E_NOT_RUNNING, "The operation could not be performed because the filter is not running."},
    {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
    {VFW_E_START_TIME_AFTER_END, "The sample start time is after the sample end time."},
    {VFW_E_INVALID_RECT, "The supplied rectangle is invalid."},
    {VFW_E_TYPE_NOT_ACCEPTED, "This pin cannot use the supplied media type."},
    {VFW_E_SAMPLE_REJECTED, "This sample cannot be rendered."},
    {VFW_E_SAMPLE_REJECTED_EOS, "This sample cannot be rendered because the end of the stream has been reached."},
    {VFW_E_DUPLICATE_NAME, "An attempt to add a filter with a duplicate name failed."},
    {VFW_E_TIMEOUT, "A time-out has expired."},
    {VFW_E_INVALID_FILE_FORMAT, "The file format is invalid."},
    {VFW_E_ENUM_OUT_OF_RANGE, "The list has already been exhausted."},
    {VFW_E_CIRCULAR_GRAPH, "The filter graph is circular."},
    {VFW_E_NOT_ALLOWED_TO_SAVE, "Updates are not allowed in this state."},
    {VFW_E_TIME_ALREADY_PASSED, "An attempt was made to queue a command for a time in the past."},
    {VFW_E_ALREADY_CANCELLED, "The queued command has already been canceled."},
    {VFW_E_CORRUPT_GRAPH_FILE, "Cannot render the file because it is corrupt."},
    {VFW_E_ADVISE_ALREADY_SET, "An overlay advise link already exists."},
    {VFW_E_NO_MODEX_AVAILABLE, "No full-screen modes are available."},
    {VFW_E_NO_ADVISE_SET, "This advise cannot be canceled because it was not successfully set."},
    {VFW_E_NO_FULLSCREEN, "A full-screen mode is not available."},
    {VFW_E_IN_FULLSCREEN_MODE, "Cannot call IVideoWindow methods while in full-screen mode."},
    {VFW_E_UNKNOWN_FILE_TYPE, "The media type of this file is not recognized."},
    {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "The source filter for this file could not be loaded."},
    {VFW_E_FILE_TOO_SHORT, "A file appeared to be incomplete."},
    {VFW_E_INVALID_FILE_VERSION, "The version number of the file is invalid."},
    {VFW_E_INVALID_CLSID, "This file is corrupt: it contains an invalid class identifier."},
    {VFW_E_INVALID_MEDIA_TYPE, "This file is corrupt: it contains an invalid media type."},
    {VFW_E_SAMPLE_TIME_NOT_SET, "No time stamp has been set for this sample."},
    {VFW_E_MEDIA_TIME_NOT_SET, "No media time stamp has been set for this sample."},
    {VFW_E_NO_TIME_FORMAT_SET, "No media time format has been selected."},
    {VFW_E_MONO_AUDIO_HW, "Cannot change balance because audio device is mono only."},
    {VFW_E_NO_DECOMPRESSOR, "Cannot play back the video stream: no suitable decompressor could be found."},
    {VFW_E_NO_AUDIO_HARDWARE, "Cannot play back the audio stream: no audio hardware is available, or the hardware is not responding."},
    {VFW_E_RPZA, "Cannot play back the video stream: format 'RPZA' is not supported."},
    {VFW_E_PROCESSOR_NOT_SUITABLE, "The processor is not suitable for this operation."},
    {VFW_E_UNSUPPORTED_AUDIO, "Cannot play back the audio stream: the audio format is not supported."},
    {VFW_E_UNSUPPORTED_VIDEO, "Cannot play back the video stream: the video format is not supported."},
    {VFW_E_MPEG_NOT_CONSTRAINED, "The video stream cannot be played back because it is not a constrained MPEG stream."},
    {VFW_E_NOT_IN_GRAPH, "Cannot perform the requested function on an object that is not in the filter graph."},
    {VFW_E_NO_TIME_FORMAT, "Cannot get or set time related information on an object that is using a time format of TIME_FORMAT_NONE."},
    {VFW_E_READ_ONLY, "The connection cannot be made because the stream is read only and the filter alters the data."},
    {VFW_E_BUFFER_UNDERFLOW, "The buffer is not full enough."},
    {VFW_E_UNSUPPORTED_STREAM, "Cannot play back the file: the format is not supported."},
    {VFW_E_NO_TRANSPORT, "Pins cannot connect because they do not support the same transport."},
    {VFW_E_BAD_VIDEOCD, "The Video CD cannot be read correctly by the device or the data is corrupt."},
    {VFW_E_OUT_OF_VIDEO_MEMORY, "There is not enough video memory at this display resolution and number of colors."},
    {VFW_E_FRAME_STEP_UNSUPPORTED, "Frame stepping is not supported by this configuration."},
};

// The map is built on the first call. Initialisation of the function-local static is thread-safe,
// so concurrent first lookups build it only once.
const std::unordered_map<HRESULT, const char*>& TextTable() {
  static const auto table = [] {
    std::unordered_map<HRESULT, const char*> t;
    // emplace keeps the first row for a key, so if two constants share a value, the earlier
    // sentence is the one returned.
    for (const auto& e : kTexts) t.emplace(e.hr, e.text);
    return t;
  }();
  return table;
}

}  // namespace

const char* HResultText(HRESULT hr) {
  const auto& t = TextTable();
  // Each lookup is a single hash probe; no partial or facility-based matching is tried, so a code
  // absent from the table gives nullptr.
  auto it = t.find(hr);
  return it == t.end() ? nullptr : it->second;
}

// A Win32 number has text only when its HRESULT form appears in the table, as ERROR_FILE_NOT_FOUND
// does.
const char* Win32ErrorText(DWORD error) { return HResultText(HRESULT_FROM_WIN32(error)); }
