/*
 * Supplies the fixed names and version texts of the application; the maker's name alone passes
 * through a replaceable string, which brandCompanyName consults before falling back to the
 * built-in name.
 */
#include "app/shell/Branding.h"

#include <cstdlib>
#include <string>

namespace {

std::string& companyOverride()
{
    // The lambda runs once, at the first call, so a later change of the environment has no effect.
    static std::string name = [] {
        const char* env = std::getenv("ZORVISTA_BRAND_COMPANY");
        return std::string(env ? env : "");
    }();
    return name;
}

} // namespace

const char* brandAppName() { return "Zorvista"; }
const char* brandCompanyName()
{
    // The returned pointer may lead into the shared string and holds until the next override.
    const std::string& name = companyOverride();
    return name.empty() ? "ZEDRA&FELD" : name.c_str();
}

void overrideBrandCompanyName(const char* name) { companyOverride() = name ? name : ""; }
const char* brandWebAddress() { return "www.zedrafeld.example"; }
const char* brandVersion() { return "2.1"; }
const char* brandBuildNumber() { return "28598.20250529"; }
const char* brandSdkLibraryName() { return "zedracam"; }
const char* brandSecondLibraryName() { return "zedranam"; }
const char* brandModelNameA() { return "ORBITHD1"; }
const char* brandModelNameB() { return "ORBITHD2"; }
const char* brandModelNameC() { return "ORBITHD3"; }
