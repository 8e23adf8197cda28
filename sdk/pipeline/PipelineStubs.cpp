// Stand-ins for the pipeline's stand-alone functions until the pipeline lands.
#include "sdk/pipeline/PipelineServices.h"

namespace zedra {

int TempTint2Gain(int, int, int gain[3]) {
    if (gain) gain[0] = gain[1] = gain[2] = 256;
    return 256;
}

bool Gain2TempTint(const int*, int* temperature, int* tint) {
    if (temperature) *temperature = 6503;
    if (tint) *tint = 1000;
    return false;
}

double ClarityFactor(const void*, int, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) { return -1.0; }
int DllAwbOnce(unsigned char*, int, int, int, int, int, int, int) { return 1; }

} // namespace zedra
