#pragma once
// Names of the application, its maker and its two camera libraries. The
// maker's name can be replaced at run time (an OEM build, or a test of one):
// ZORVISTA_BRAND_COMPANY in the environment, or overrideBrandCompanyName.

const char* brandAppName();
const char* brandCompanyName();
// Replaces the maker's name until called again; null or "" restores the built-in one.
void overrideBrandCompanyName(const char* name);
const char* brandWebAddress();
const char* brandVersion();
const char* brandBuildNumber();
const char* brandSdkLibraryName();
const char* brandSecondLibraryName();
const char* brandModelNameA();
const char* brandModelNameB();
const char* brandModelNameC();
