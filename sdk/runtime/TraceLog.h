// Trace-log internals used by start-up and by tests (the line writer and the
// level control are in Trace.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zedra {

// Letter sets of the automatic log file in search order: "", "a", "g", "l",
// "x", "ag", ... "xlga" (65 in all).
const std::vector<std::string>& autoLogLetterSets();

// Looks beside the library for an existing automatic log file and, when one
// opens, makes it the trace file and sets the level and letter bits. Returns
// the path taken, empty when none.
std::string traceOpenAutoLog(const std::string& libraryPath);

// HRESULT for a failed open of the trace file, from the C library's errno.
int32_t traceHresultFromErrno(int err);

// Closes the trace file and clears the start time, so a test starts afresh.
void traceResetForTests();

} // namespace zedra
