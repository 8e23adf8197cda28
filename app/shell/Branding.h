#pragma once
// Fixed names of the application, its maker and its two camera libraries.

const char* brandAppName();
const char* brandCompanyName();
const char* brandWebAddress();
const char* brandVersion();
const char* brandBuildNumber();
const char* brandSdkLibraryName();
const char* brandSecondLibraryName();
const char* brandModelNameA();
const char* brandModelNameB();
const char* brandModelNameC();
