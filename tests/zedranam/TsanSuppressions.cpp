// Read by the thread sanitizer at start-up (the tsan preset); unused otherwise.
// FFmpeg, behind the MP4 writer and OpenCV's reader, is not built for the
// sanitizer: its worker threads synchronise in ways it cannot see.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:libavutil.so\n";
}
