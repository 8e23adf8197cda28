/*
 * Formats trace lines and sends them to one trace file or, while none is open, to the debug
 * output. The public calls build the text in a fixed buffer and pass it to writeLine, which adds
 * time and thread id. Neither trace_printf nor trace_api tests the level bits, so a line that
 * reaches them is written whatever traceSetLevel chose. The flag word and file pointer are atomics
 * shared by all threads; g_openMutex serialises opening and closing, and the first file opened
 * stays until the reset.
 */
#include "sdk/runtime/Trace.h"
#include "sdk/runtime/TraceLog.h"

#include "platform/debugout/DebugOutput.h"
#include "platform/module/ModulePath.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/TextCodec.h"
#include "platform/time/Clock.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace zedra {

std::atomic<uint32_t> g_traceFlags{0};

namespace {

constexpr int32_t kS_OK = 0, kS_FALSE = 1;
constexpr int32_t kE_UNEXPECTED = int32_t(0x8000FFFF), kE_INVALIDARG = int32_t(0x80070057),
                  kE_ACCESSDENIED = int32_t(0x80070005), kE_FAIL = int32_t(0x80004005);
constexpr size_t kLineBuffer = 2048;

// The trace file is opened once and then only written; lines of different
// threads stay whole because each stdio call locks the stream.
std::atomic<FILE*> g_traceFile{nullptr};
std::atomic<uint32_t> g_startMs{0};
std::mutex g_openMutex;

uint32_t monotonicMs32() { return static_cast<uint32_t>(plat::nowMs()); }

void writeLine(const char* text) {
    const uint32_t tid = plat::currentThreadId();
    if (FILE* file = g_traceFile.load(std::memory_order_acquire)) {
        if (g_traceFlags.load(std::memory_order_relaxed) & kTraceWallClock) {
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            tm local{};
            localtime_r(&ts.tv_sec, &local);
            std::fprintf(file, "[%02d%02d %02d:%02d:%02d.%03d][%u]%s%s", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000), tid, text, "\n");
        } else {
            // Elapsed time since the automatic log was opened; unsigned subtraction stays right
            // across a wrap of the 32-bit counter. 3723004 ms prints as 01:02:03.004.
            const uint32_t ms = monotonicMs32() - g_startMs.load(std::memory_order_relaxed);
            std::fprintf(file, "[%02u:%02u:%02u.%03u][%u]%s%s", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
                         tid, text, "\n");
        }
        std::fflush(file);
        return;
    }
    const uint32_t ms = monotonicMs32();
    char line[kLineBuffer];
    int n = std::snprintf(line, sizeof line, "#:[%u:%02u:%02u.%03u][%u]%s\n", ms / 3600000, ms / 60000 % 60,
                          ms / 1000 % 60, ms % 1000, tid, text);
    if (n < 0) return;
    // snprintf returns the length the full line would have had, so a result of 2048 or more means
    // it was cut. The newline then replaces the last character kept, at index 2046, and 2047 bytes
    // are sent.
    if (static_cast<size_t>(n) >= sizeof line) {
        line[sizeof line - 2] = '\n'; // a cut line still ends its line
        n = sizeof line - 1;
    }
    plat::debugOutput(std::string_view(line, static_cast<size_t>(n)));
}

// Changes the flags in one atomic step; a failed exchange reloads old, so bits changed by another
// thread meanwhile are kept. A bit in both masks ends up set.
void updateFlags(uint32_t clear, uint32_t set) {
    uint32_t old = g_traceFlags.load(std::memory_order_relaxed);
    while (!g_traceFlags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_relaxed)) {
    }
}

// Gives 65 sets, shortest first: the empty one, then 4, 12, 24 and 24 ordered choices. "ag" and
// "ga" are separate entries because they make different file extensions.
std::vector<std::string> buildLetterSets() {
    std::vector<std::string> sets{""};
    const std::string letters = "aglx";
    // Ordered choices of k different letters, each letter in "aglx" order in turn.
    auto extend = [&](auto& self, std::string prefix, size_t k) -> void {
        if (prefix.size() == k) {
            sets.push_back(prefix);
            return;
        }
        for (char c : letters)
            if (prefix.find(c) == std::string::npos) self(self, prefix + c, k);
    };
    for (size_t k = 1; k <= letters.size(); ++k) extend(extend, "", k);
    return sets;
}

} // namespace

void trace_printf(const char* fmt, ...) {
    char text[kLineBuffer];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap); // a longer line is cut at the buffer's end
    va_end(ap);
    writeLine(text);
}

void trace_api(const char* traceName, const char* fmt, ...) {
    char args[kLineBuffer];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(args, sizeof args, fmt, ap);
    va_end(ap);
    // The part before the first underscore is replaced, so "Abc_Open" is traced as
    // "Zedracam_Open"; a name without one is kept whole.
    if (const char* underscore = std::strchr(traceName, '_'))
        trace_printf("%s%s: arg = (%s)", "Zedracam", underscore, args);
    else
        trace_printf("%s: arg = (%s)", traceName, args);
}

int32_t traceHresultFromErrno(int err) {
    switch (err) {
    case ENOENT:
    case EEXIST:
    case EINVAL:
        return kE_INVALIDARG;
    case EACCES:
        return kE_ACCESSDENIED;
    default:
        return kE_FAIL;
    }
}

int32_t traceOpenFile(const char16_t* path) {
    std::lock_guard lock(g_openMutex);
    if (g_traceFile.load()) return kE_UNEXPECTED;
    if (!path || !*path) return traceHresultFromErrno(EINVAL);
    const std::string name = plat::utf16ToUtf8(path);
    FILE* file = std::fopen(name.c_str(), "w");
    // errno is read straight after fopen, before another call can overwrite it.
    if (!file) return traceHresultFromErrno(errno);
    g_traceFile.store(file, std::memory_order_release);
    updateFlags(0, kTraceWallClock);
    return kS_OK;
}

int32_t traceSetLevel(int level) {
    // Only the three level bits are compared and changed. With both 0x100 and 0x200 set, level 1
    // still clears 0x200 and returns kS_OK; kS_FALSE means the level was already exactly that.
    const uint32_t c = g_traceFlags.load() & 0x8300;
    switch (level) {
    case 0:
        if (!c) return kS_FALSE;
        updateFlags(0x8300, 0);
        return kS_OK;
    case 1:
        if (c == 0x100) return kS_FALSE;
        updateFlags(0x8200, 0x100);
        return kS_OK;
    case 2:
        if (c == 0x200) return kS_FALSE;
        updateFlags(0x8100, 0x200);
        return kS_OK;
    case 3:
    case 4:
        if (c == 0x8000) return kS_FALSE;
        updateFlags(0x300, 0x8000);
        return kS_OK;
    default:
        return kE_INVALIDARG;
    }
}

void tracePutPrivateFlag(uint32_t set, uint32_t clear) { updateFlags(clear, set); }

uint32_t traceGetPrivateFlag() { return g_traceFlags.load(); }

const std::vector<std::string>& autoLogLetterSets() {
    static const std::vector<std::string> sets = buildLetterSets();
    return sets;
}

std::string traceOpenAutoLog(const std::string& libraryPath) {
    std::lock_guard lock(g_openMutex);
    if (g_traceFile.load()) return {};
    // The first candidate that exists and opens wins, so a plain "log" file beats "alog"; one that
    // cannot be opened is passed over.
    for (const auto& letters : autoLogLetterSets()) {
        const std::string candidate = plat::siblingWithExtension(libraryPath, letters + "log");
        if (candidate.empty()) return {};
        // Only a file someone put there is used; the library never creates one.
        if (::access(candidate.c_str(), F_OK) != 0) continue;
        const bool append = letters.find('a') != std::string::npos;
        FILE* file = std::fopen(candidate.c_str(), append ? "a" : "w");
        if (!file) continue;
        uint32_t set = kTraceVerbose;
        if (letters.find('g') != std::string::npos) set |= kTraceDetail;
        if (letters.find('l') != std::string::npos) set |= kTraceWallClock;
        if (letters.find('x') != std::string::npos) set |= kTraceGenTLDump;
        // Flags and start time are set before the file pointer is published, so a thread that sees
        // the file also sees the matching time format.
        updateFlags(kTraceError | kTraceDebug | kTraceDetail | kTraceWallClock | kTraceGenTLDump, set);
        g_startMs.store(monotonicMs32());
        g_traceFile.store(file, std::memory_order_release);
        return candidate;
    }
    return {};
}

// Leaves the flags as they are. No other thread may be tracing, since writeLine uses the file
// without taking g_openMutex.
void traceResetForTests() {
    std::lock_guard lock(g_openMutex);
    if (FILE* file = g_traceFile.exchange(nullptr)) std::fclose(file);
    g_startMs.store(0);
}

} // namespace zedra
