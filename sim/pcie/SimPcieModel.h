// What a simulated PCIe board's camera is: identity, sensor, pixel formats,
// and where each of its features lies in the register space. The board
// writes its GenICam description from this (SimPcieDescription.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zedra::sim {

struct SimPcieFeature {
    std::string name;
    std::string element; // "IntReg", "Integer", "StringReg", "Enumeration", "Boolean", "Command", "Float"
    uint64_t address = 0;
    uint32_t length = 4;
    int64_t min = 0, max = 0, inc = 0, value = 0; // Integer; value also for Enumeration, Float (x1000)
    bool hasDefault = false;
    int64_t def = 0;
    bool isSigned = false;
    std::vector<std::pair<std::string, uint32_t>> entries; // Enumeration
    uint32_t commandValue = 1;
    std::string text; // StringReg contents
};

struct SimPcieModel {
    std::string modelName, clsName, deviceId, userId;
    uint32_t sensorWidth = 0, sensorHeight = 0;
    int cfa = -1; // colour filter code (0 GB, 1 RG, 2 BG, 3 GR), -1 monochrome
    std::vector<SimPcieFeature> features;
    const SimPcieFeature* find(const std::string& name) const;
};

// Preset 1 or 2 (see SimPcieBoard); null for any other.
const SimPcieModel* simPcieModel(int preset);
// The GenICam description of the model, as XML text.
std::string simPcieDescription(const SimPcieModel& model);
// A zip archive holding one file (deflated).
std::vector<uint8_t> simZipOne(const std::string& name, const std::string& content);

} // namespace zedra::sim
