// What the library reports: it opens no window, so every message goes into the log file of the
// call ("<logname>log"), and a problem refused at load is dumped into "ERR_in_RezGet".
#pragma once
#include <string>

namespace dud3 {

struct Workspace;

// The log file of a call with the given base name.
std::string LogPathOf(const char* logname);

// Appends "caption: text" as one line to the log file (written with one call, so lines of
// threads that share the file do not mix). Past 8 MB the file moves to "<log>.1" and starts
// anew. Failures to write are ignored.
void LogLine(const char* logname, const char* caption, const std::string& text);

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The refusal dump, written into the folder of logname (the current folder when it has none).
// Written to a temporary name and renamed, so concurrent refusals never leave a mixed file.
// Returns the path written, or an empty string when the file could not be created.
std::string WriteRefusalDump(const char* logname, const Workspace& ws, int numcols, int numrows);

}  // namespace dud3
