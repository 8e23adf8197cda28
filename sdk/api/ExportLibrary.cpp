// Library identity exports.
#include <zedracam.h>

ZEDRACAM_API const char* DllPrefix() { return "Zedracam"; }
