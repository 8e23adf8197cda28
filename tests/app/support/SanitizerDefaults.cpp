// What the leak checker leaves out in the Qt test programs (used only when a
// sanitizer runtime is linked in): pieces Qt allocates for itself that stay
// for the life of the process (the offscreen platform's screen, which its
// plugin leaves behind at exit), and the camera libraries' QLibrary handles,
// which are kept on purpose. Objects the application allocates itself are
// still reported: their stacks start in its own code.
#define ZEDRA_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

ZEDRA_SANITIZER_HOOK const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libqoffscreen.so\n"
           "leak:loadWithPrefix\n";
}
