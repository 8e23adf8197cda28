// Placeholder writer until the trace log lands: lines go to stderr.
#include "sdk/api/Trace.h"
#include <cstdarg>
#include <cstdio>

namespace zedra {

// Bit set shared by the flag functions below; atomic because any thread may read it.
std::atomic<uint32_t> g_traceFlags{0};

void trace_printf(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    // Cuts a line to 2047 characters and terminates it.
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Printed through "%s" so that percent signs in the finished text are not read as formats.
    fprintf(stderr, "%s\n", buf);
}

void trace_api(const char* traceName, const char* fmt, ...) {
    char args[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(args, sizeof args, fmt, ap);
    va_end(ap);
    trace_printf("%s: arg = (%s)", traceName, args);
}

int32_t traceOpenFile(const char16_t*) { return int32_t(0x80004001); }
int32_t traceSetLevel(int) { return int32_t(0x80004001); }
// Clearing comes first, so a bit in both masks ends up set: flags 6 with set 1 and clear 5 become
// 3.
void tracePutPrivateFlag(uint32_t set, uint32_t clear) { g_traceFlags = set | (g_traceFlags & ~clear); }
uint32_t traceGetPrivateFlag() { return g_traceFlags; }

} // namespace zedra
