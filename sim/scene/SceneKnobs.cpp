/*
 * Turns "name:value" words into microscope settings and holds the process-wide copy of them. Two
 * sets live behind one mutex: the base, and the set in force, which is rebuilt from the base
 * whenever a control text is applied. A start time goes with the set in force and restarts only
 * when a motion setting changes or on a reset. Readers get a copy of the knobs with that time, and
 * viewAt() turns elapsed seconds into a stage and focus position.
 */
#include "sim/scene/SceneKnobs.h"
#include "platform/time/Clock.h"
#include "sim/scene/Scene.h"
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace zedra::sim::scene {

namespace {

std::mutex g_mutex;
SceneKnobs g_base, g_now;
uint64_t g_since = 0;

// The whole text must be one finite number: "12x", an empty text, "inf" and a leading space all
// fail.
bool parseNumber(const std::string& text, double& out)
{
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// "a/b/c" as numbers; false unless there are exactly `count`.
bool parseNumbers(const std::string& text, size_t count, double* out)
{
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t slash = text.find('/', pos);
        const bool last = i + 1 == count;
        // Only the last number may lack a slash after it: with count 2, "1" fails at the first
        // number and "1/2/3" at the second.
        if (last != (slash == std::string::npos)) return false;
        if (!parseNumber(text.substr(pos, last ? std::string::npos : slash - pos), out[i])) return false;
        pos = slash + 1;
    }
    return true;
}

bool parseSwitch(const std::string& text, bool& out)
{
    if (text == "on") out = true;
    else if (text == "off") out = false;
    else return false;
    return true;
}

// Knobs that move the stage or the focus over time: changing them starts the motion anew.
bool sameMotion(const SceneKnobs& a, const SceneKnobs& b)
{
    return a.stageX == b.stageX && a.stageY == b.stageY && a.driftX == b.driftX && a.driftY == b.driftY &&
           a.sweepFromUm == b.sweepFromUm && a.sweepToUm == b.sweepToUm && a.sweepPeriodS == b.sweepPeriodS;
}

// The caller holds g_mutex, which is not recursive. The comparison has to come before g_now is
// overwritten, or no change of motion would ever be seen.
void setNowLocked(const SceneKnobs& k)
{
    if (!sameMotion(k, g_now)) g_since = plat::nowMs();
    g_now = k;
}

} // namespace

View SceneKnobs::viewAt(double seconds) const
{
    View v;
    v.stageX = stageX + driftX * seconds;
    v.stageY = stageY + driftY * seconds;
    v.zoom = zoom;
    v.focusUm = focusUm;
    if (sweepPeriodS > 0) {
        // The phase is the fraction of the current period, folded into a triangle: a sweep 0/10/4
        // at 3 s has phase 0.75, so the factor is 2 - 1.5 = 0.5 and the focus is 5 µm.
        const double phase = seconds / sweepPeriodS - std::floor(seconds / sweepPeriodS);
        v.focusUm = sweepFromUm + (sweepToUm - sweepFromUm) * (phase < 0.5 ? 2 * phase : 2 - 2 * phase);
    }
    v.light = light;
    v.colourTempK = colourTempK;
    return v;
}

bool isSceneWordName(const std::string& name)
{
    static const char* const names[] = {"pattern", "stage", "drift", "zoom", "focus", "sweep", "light",
                                        "cct",     "noise", "seed",  "temp", "pace",  "cache"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool applySceneWord(SceneKnobs& k, const std::string& word)
{
    const size_t colon = word.find(':');
    if (colon == std::string::npos) return false;
    const std::string name = word.substr(0, colon), value = word.substr(colon + 1);
    // Every change goes into a copy that replaces k only at the end, so a rejected word leaves k
    // untouched.
    SceneKnobs n = k;
    double v[3];
    bool ok = false;
    if (name == "pattern") {
        ok = value == "scene" || value == "stripes";
        n.stripes = value == "stripes";
    } else if (name == "stage") {
        ok = parseNumbers(value, 2, v);
        n.stageX = v[0];
        n.stageY = v[1];
    } else if (name == "drift") {
        ok = parseNumbers(value, 2, v);
        n.driftX = v[0];
        n.driftY = v[1];
    } else if (name == "sweep") {
        ok = parseNumbers(value, 3, v) && v[2] > 0;
        n.sweepFromUm = v[0];
        n.sweepToUm = v[1];
        n.sweepPeriodS = v[2];
    } else if (name == "noise") {
        ok = parseSwitch(value, n.noise);
    } else if (name == "pace") {
        ok = parseSwitch(value, n.pacing);
    } else if (parseNumber(value, v[0])) {
        const double x = v[0];
        if (name == "zoom") {
            ok = x >= 0.01 && x <= 64;
            n.zoom = x;
        } else if (name == "focus") {
            ok = true;
            n.focusUm = x;
            n.sweepPeriodS = 0; // a fixed focus ends a sweep
        } else if (name == "light") {
            ok = x >= 0;
            n.light = x;
        } else if (name == "cct") {
            ok = x >= 1000 && x <= 40000;
            n.colourTempK = x;
        } else if (name == "temp") {
            ok = x >= -60 && x <= 100;
            n.temperatureC = x;
        } else if (name == "seed") {
            ok = x >= 0 && x <= 4294967295.0 && x == std::floor(x);
            n.seed = uint64_t(x);
        } else if (name == "cache") {
            ok = x >= 1 && x <= 1 << 20;
            // This takes effect at once and is no field of the knobs, so going back to the base or
            // the defaults does not undo it. The shift turns MiB into bytes.
            if (ok) Scene::setSharedCacheBytes(size_t(x) << 20);
        }
    }
    if (ok) k = n;
    return ok;
}

SceneKnobs sceneKnobs(uint64_t* sinceMs)
{
    std::lock_guard lock(g_mutex);
    // Read under the same lock as the knobs, so the time belongs to the set returned.
    if (sinceMs) *sinceMs = g_since;
    return g_now;
}

void setBaseSceneKnobs(const SceneKnobs& k)
{
    std::lock_guard lock(g_mutex);
    g_base = k;
    setNowLocked(k);
}

SceneKnobs baseSceneKnobs()
{
    std::lock_guard lock(g_mutex);
    return g_base;
}

void applySceneText(const std::string& text)
{
    std::lock_guard lock(g_mutex);
    // Starting from the base rather than the knobs in force lets a word dropped from the text fall
    // back to its base value. Words apply in order, so a later one overrides an earlier one of the
    // same name.
    SceneKnobs k = g_base;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string word = text.substr(pos, comma - pos);
        const size_t b = word.find_first_not_of(" \t\r\n"), e = word.find_last_not_of(" \t\r\n");
        word = b == std::string::npos ? std::string() : word.substr(b, e - b + 1);
        const size_t colon = word.find(':');
        // Words without a colon or with an unknown name are passed over silently; only a known
        // knob with a bad value is reported, and the remaining words still apply.
        if (colon != std::string::npos && isSceneWordName(word.substr(0, colon)) && !applySceneWord(k, word))
            std::fprintf(stderr, "ZEDRA_SIM_CONTROL: ignoring \"%s\"\n", word.c_str());
        pos = comma + 1;
    }
    setNowLocked(k);
}

void resetSceneKnobs()
{
    std::lock_guard lock(g_mutex);
    g_base = SceneKnobs{};
    g_now = SceneKnobs{};
    // Unlike setNowLocked(), this restarts the time even when no motion setting differs.
    g_since = plat::nowMs();
}

} // namespace zedra::sim::scene
