// The camera's factory defect-pixel table: the stored record read from the
// device's defect memory, parsed into one list per readout slot, checked
// against the frame of its resolution, and the serial text stored behind it.
#pragma once
#include "sdk/core/IDefectMemory.h"
#include "sdk/pipeline/PlDefect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zedra {

inline constexpr size_t kMaxDefectLists = 32;

// What the table needs to know of the camera.
struct DefectModel {
    uint32_t listCount = 0;      // the model's number of defect lists
    bool skip = false;           // model flag 0x20: two slots per resolution above 0
    bool remote = false;         // network or frame-grabber model: no serial text read
    struct Size { uint16_t width, height; };
    std::vector<Size> resolutions;
    // The device's ISP offset list: fills up to 32 values, returns the count.
    std::function<uint32_t(std::array<int16_t, 32>&)> ispOffsets;
    // Clears the engine's copy of the lists.
    std::function<void()> clearEngine;
};

// Parses one list of the uncompressed table; the bytes used, or -1.
int ParseDefectList(DefectList& list, const uint8_t* data, size_t length, char version);

class DefectTable {
public:
    explicit DefectTable(DefectModel model);
    ~DefectTable();

    void DefectClear();
    // Loads the table from the device once: S_FALSE when already loaded,
    // S_OK when a valid table was loaded, else E_FAIL. The hook (the
    // transport's) gets the data read, or null.
    int32_t PlbInitDefect(IDefectMemory& device,
                          const std::function<void(const std::vector<uint8_t>*)>& hook = {});
    // record: the defect memory as read; memLength: how many bytes of it exist.
    bool PlbOnReadDefect(const uint8_t* record, size_t memLength);
    // fromMark: the record from its format mark on; recordLength: L.
    bool PlbOnReadDefectV2(const uint8_t* fromMark, uint32_t recordLength, size_t memLength);

    // The list the engine uses for a resolution, or null.
    const DefectList* DefectListFor(uint32_t resolution, bool ispInUse, bool skipOn = false);
    void MakeShiftedDefectList(uint32_t resolution, bool skipOn = false);

    bool present() const { return present_; }
    const std::string& serial() const { return serial_; }
    // Network devices tell the serial number themselves.
    void setSerial(const std::string& text)
    {
        serial_ = text;
        serialLength_ = int(text.size());
    }
    int serialLength() const { return serialLength_; }
    const DefectList& list(size_t slot) const { return lists_[slot]; }
    const DefectList& shiftedList(size_t slot) const { return shiftedLists_[slot]; }
    uint32_t slotFor(uint32_t resolution, bool skipOn) const;

private:
    bool frameOf(uint32_t resolution, DefectModel::Size& size) const;
    uint32_t resolutionOfSlot(uint32_t slot) const;
    void traceLists() const;

    DefectModel model_;
    std::array<DefectList, kMaxDefectLists> lists_;
    std::array<DefectList, kMaxDefectLists> shiftedLists_;
    bool present_ = false;
    std::string serial_;
    int serialLength_ = 0;
};

} // namespace zedra
