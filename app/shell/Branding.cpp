#include "app/shell/Branding.h"

const char* brandAppName() { return "Zorvista"; }
const char* brandCompanyName() { return "ZEDRA&FELD"; }
const char* brandWebAddress() { return "www.zedrafeld.example"; }
const char* brandVersion() { return "2.1"; }
const char* brandBuildNumber() { return "28598.20250529"; }
const char* brandSdkLibraryName() { return "zedracam"; }
const char* brandSecondLibraryName() { return "zedranam"; }
const char* brandModelNameA() { return "ORBITHD1"; }
const char* brandModelNameB() { return "ORBITHD2"; }
const char* brandModelNameC() { return "ORBITHD3"; }
