// Read by the thread sanitizer at start-up (the tsan preset); unused otherwise.
// umockdev answers the faked nodes on a worker thread of its own, and it and
// GLib (neither built for the sanitizer) hand their objects between threads
// through locks the sanitizer cannot see released, and GObject's type
// registry takes its own locks in an order the sanitizer cannot follow.
// libusb (tests/platform/usbfs) reads a synchronous transfer's completion
// flag, which its event thread sets, without a lock the sanitizer sees, then
// frees the transfer whose lock that thread last held; libudev seeds its
// hash tables from one global, on libusb's hot-plug thread and ours alike.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libumockdev.so\n"
           "race:libumockdev.so\n"
           "race:libglib-2.0.so\n"
           "race:libusb-1.0.so\n"
           "race:libudev.so\n"
           "race:g_rec_mutex_clear\n"
           "race:g_slice_alloc0\n"
           "mutex:libglib-2.0.so\n"
           "deadlock:libglib-2.0.so\n"
           "deadlock:libgobject-2.0.so\n";
}
