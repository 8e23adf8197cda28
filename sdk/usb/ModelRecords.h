// Public model and device records, as the library header declares them.
#pragma once
#include <zedracam.h>
