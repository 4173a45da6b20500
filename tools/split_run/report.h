// split_run's report on standard output: a line for every clip written and the progress. When
// nobody reads it any more (`split_run … | head -1` after its first line, a closed viewer), the
// run stops as an interrupt stops it: the finished clips stay, the one in work goes, and the
// message says so on standard error. Going on would keep writing clips that no report names, for a
// reader who has gone, which is what a pipeline's writer does not do when its reader ends.
#pragma once

// Prints a line (printf-style) and flushes it; false once standard output can take nothing more.
bool Report(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// The reason standard output was lost (errno), 0 while it works.
int ReportLost();

// Whether the run must stop: a stop signal came or the report was lost.
bool StopAsked();

// The reason for a stop as split_run's messages give it: "stopped by signal N" or "stopped:
// the standard output was closed (…)".
const char* StopReason();
