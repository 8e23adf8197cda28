/*
 * Provides two parallel tables, aperture codes and f-number texts, as plain pointers. One index
 * means the same stop in both: index 4 is code 24 and "2".
 */
#include "sdk/usb/LensApertures.h"

namespace zedra {

namespace {
// Codes must stay ascending, since buildApertureList() searches them from both ends.
constexpr uint8_t kCodes[kApertureCodeCount] = {13, 16, 19, 22, 24, 26, 29, 32, 35, 37, 40, 43, 45, 48, 51,
                                                53, 56, 59, 61, 64, 67, 69, 72, 75, 77, 79, 82, 85, 88, 91};
constexpr const char* kTexts[kApertureCodeCount] = {"1.2", "1.4", "1.6", "1.8", "2",  "2.2", "2.5", "2.8",
                                                    "3.2", "3.5", "4",   "4.5", "5",  "5.6", "6.3", "7.1",
                                                    "8",   "9",   "10",  "11",  "13", "14",  "16",  "18",
                                                    "20",  "22",  "25",  "29",  "32", "36"};
} // namespace

const uint8_t* apertureCodes() { return kCodes; }
const char* const* apertureTexts() { return kTexts; }

} // namespace zedra
