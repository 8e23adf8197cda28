// What the sanitizers of this test program take by default. The thread
// sanitizer cannot see the atomics and locks of libraries built without it
// (OpenCV's thread pool runs on TBB; reading the sample images loads GDAL's
// plugins). One test asks for a canvas too large to allocate: under the
// address sanitizer the allocation must fail as it does without, not stop the
// program (under either sanitizer). The runtimes call these only when they
// are linked in.
#define ZEDRA_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

ZEDRA_SANITIZER_HOOK const char* __tsan_default_suppressions()
{
    return "called_from_lib:libtbb.so.12\n"
           "called_from_lib:libgdal.so.32\n"
           "deadlock:libgdal.so.32\n";
}

ZEDRA_SANITIZER_HOOK const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

ZEDRA_SANITIZER_HOOK const char* __asan_default_options() { return "allocator_may_return_null=1"; }
