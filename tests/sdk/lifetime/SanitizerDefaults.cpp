// What the thread sanitizer takes by default in this program (used only when
// its runtime is linked in): the hosts these tests play exit with the
// library's threads still running, as real hosts do, so threads the process
// never joined are the case under test, not a leak to report.
#define ZEDRA_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

ZEDRA_SANITIZER_HOOK const char* __tsan_default_options() { return "report_thread_leaks=0"; }
