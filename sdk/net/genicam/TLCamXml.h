// A GenTL or PCIe camera's model, built from its own GenICam description: the
// node map of the camera features, the identity strings and sensor size read
// from the camera, and the model-table row derived from them.
#pragma once
#include "sdk/net/genicam/TLXml.h"
#include "sdk/usb/ModelTable.h"
#include <string>
#include <string_view>
#include <vector>

namespace zedra {

class TLCamXml : public TLXml {
public:
    // Parses with CameraFeatureTable() and, when that worked, reads the camera
    // through reader. status(): S_OK; E_FAIL (parse), E_NOTIMPL (no "ClsName"),
    // E_INVALIDARG (description incomplete) or the reader's failure.
    TLCamXml(const std::string& xmlText, const RegisterPort& reader);
    ~TLCamXml() override;

    // Read from the camera.
    std::string clsName, modelName, fpgaVersion, hardwareVersion, deviceId, userId, productionDate;

    // Entry 0 is the sensor size; the rest stay zero.
    ResolutionEntry resolutions[ZEDRACAM_MAX_RES] = {};
    // Raw format codes in the order found: 0/1/2/3/4 for 8/10/12/14/16 bits,
    // 12 for 12-bit packed, 19 for other packed depths.
    std::vector<uint8_t> pixelFormats;
    // The derived row. Its name, class text and resolution table point into
    // this object; claimCameraModel() gives a row that outlives it.
    ModelEntry model = {};
    // Entry names of "Binning" (only when it has several), and of
    // "BinningMode" or the single "Skip"; they view the node map.
    std::vector<std::string_view> binNames, binModes;
    uint32_t multiRoiInc = 64, sequencerInc = 16, ioInc = 4;
    uint32_t autoExposureStep = 3;

private:
    void init(const RegisterPort& reader);
    bool initmodel();
    void rawflag(uint32_t depth);

    std::u16string displayName_;
    std::string classText_;
};

// One bit per optional feature the map holds (see TLCamXml.cpp).
uint32_t featureBits(const TLXml& xml);

// The model-table row of the camera's class text (clsName, else modelName):
// found when an earlier camera claimed it, else a free row filled from
// xml.model with copies that live as long as the table. Null when the
// description failed or the table is full.
const ModelInfoV2* claimCameraModel(const TLCamXml& xml);

} // namespace zedra
