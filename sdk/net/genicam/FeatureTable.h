// The feature names the library knows of a GenICam description, with the type
// each is expected to have. Features not in the table a map is built with are
// ignored.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zedra {

enum class FeatureType : uint8_t {
    String = 1,
    Integer = 2,
    Float = 3,
    Command = 4,
    Enumeration = 5,
    Boolean = 6,
};

using FeatureTable = std::map<std::string, FeatureType, std::less<>>;

// A camera's own description (120 features).
const FeatureTable& CameraFeatureTable();
// A frame grabber's description: pixel format, width, height, tap geometry.
const FeatureTable& GrabberFeatureTable();
// A Camera Link frame grabber's description.
const FeatureTable& ClGrabberFeatureTable();
// The link-configuration description.
const FeatureTable& LinkFeatureTable();

} // namespace zedra
