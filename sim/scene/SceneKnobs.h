// The microscope's knobs, shared by every simulated camera of the process:
// stage and drift, focus and a focus sweep, light, noise, the stripe test
// pattern and frame pacing. ZEDRA_SIM words set them at start-up and the
// control file's words apply on top while a program runs (docs/simulation.md).
#pragma once
#include "sim/scene/SceneTypes.h"
#include <cstdint>
#include <string>

namespace zedra::sim::scene {

struct SceneKnobs {
    bool stripes = false;     // the stripe test pattern instead of the scene
    bool pacing = true;       // frames at the rate the sensor was programmed for (off: as fast as taken)
    bool noise = true;
    uint64_t seed = 1;
    double stageX = 8192, stageY = 8192;
    double driftX = 0, driftY = 0; // specimen pixels a second
    double zoom = 1;
    double focusUm = 0;
    double sweepFromUm = 0, sweepToUm = 0, sweepPeriodS = 0; // a sweep runs while the period is above 0
    double light = 1;
    double colourTempK = 5000;
    double temperatureC = 25;

    // Where the optics are `seconds` after the knobs were set: the stage has
    // drifted and the sweep (up and back over its period) has moved the focus.
    View viewAt(double seconds) const;
};

// Applies one "name:value" word to k; false when the word is not a knob or
// its value is malformed (k is then unchanged). Names: pattern (scene,
// stripes), stage (X/Y), drift (VX/VY), zoom, focus, sweep (FROM/TO/SECONDS),
// light, cct, noise (on, off), seed, temp, pace (on, off), cache (MiB).
bool applySceneWord(SceneKnobs& k, const std::string& word);
// The knob names applySceneWord knows.
bool isSceneWordName(const std::string& name);

// The knobs in force, and the platform time (ms) they were set at.
SceneKnobs sceneKnobs(uint64_t* sinceMs = nullptr);
// From ZEDRA_SIM: the knobs everything starts from (and returns to when the
// control file stops naming a knob).
void setBaseSceneKnobs(const SceneKnobs& k);
SceneKnobs baseSceneKnobs();
// The words of a control-file text on top of the base knobs; unchanged
// knobs keep their time, so a drift goes on undisturbed.
void applySceneText(const std::string& text);
// Back to the defaults (tests).
void resetSceneKnobs();

} // namespace zedra::sim::scene
