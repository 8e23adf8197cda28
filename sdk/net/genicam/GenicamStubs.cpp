// Stand-ins until the node map's parser and register access are built: every
// description fails to parse and every access is refused.
#include "sdk/net/genicam/TLCamXml.h"
#include <zedracam.h>

namespace zedra {

// The text is ignored and nodes_ stays empty, so findNode returns null for every name. The failed
// status is what tells callers that nothing was parsed.
TLXml::TLXml(const std::string&, const FeatureTable* table) : status_(ZC_E_FAIL), table_(table) {}
TLXml::~TLXml() = default;
const TLNode* TLXml::findNode(std::string_view name) const
{
    auto it = nodes_.find(name);
    return it == nodes_.end() ? nullptr : &it->second;
}
const std::string* TLXml::matchNodeName(std::string_view) const { return nullptr; }
void TLXml::laneTable(std::vector<uint8_t>& out) const { out.clear(); }

// Clearing out keeps text from an earlier read from being taken for this file's content.
void readFile(const std::string&, std::string& out) { out.clear(); }
void readZipFile(const std::string&, std::string& out) { out.clear(); }
bool unzip(std::string_view, std::string& out)
{
    out.clear();
    return false;
}

// The access functions leave their output arguments untouched, so callers must test the result
// before using a value.
int32_t TLReadString(const RegisterPort&, const TLXml*, std::string_view, std::string&) { return ZC_E_NOTIMPL; }
int32_t TLWriteString(const RegisterPort&, const TLXml*, const char*) { return ZC_E_NOTIMPL; }
int32_t TLReadIntegral(const RegisterPort&, const TLXml*, std::string_view, uint32_t&) { return ZC_E_NOTIMPL; }
int32_t TLReadIntegral(const RegisterPort&, const TLXml*, std::string_view, int32_t&, uint32_t) { return ZC_E_NOTIMPL; }
int32_t WriteIntegral(const RegisterPort&, const TLNode*, uint64_t) { return ZC_E_NOTIMPL; }
int32_t WriteIntegral(const RegisterPort&, const TLNode*, uint32_t) { return ZC_E_NOTIMPL; }
int32_t WriteIntegral(const RegisterPort&, const TLNode*, uint16_t) { return ZC_E_NOTIMPL; }
int32_t WriteIntegral(const RegisterPort&, const TLNode*, uint8_t) { return ZC_E_NOTIMPL; }
int32_t WriteIntegral(const RegisterPort&, const TLNode*, uint32_t, uint32_t) { return ZC_E_NOTIMPL; }
int32_t WriteIntegral(const RegisterPort&, const TLNode*, int32_t, uint32_t) { return ZC_E_NOTIMPL; }

// The reader is not used and status_ keeps the failure set by the base class. TLCamXml.cpp defines
// this constructor, featureBits and claimCameraModel too, so a program can link only one of the
// two files.
TLCamXml::TLCamXml(const std::string& xmlText, const RegisterPort&) : TLXml(xmlText, &CameraFeatureTable()) {}
TLCamXml::~TLCamXml() = default;
uint32_t featureBits(const TLXml&) { return 0; }
// Null is also what the full implementation returns for a description with a failed status, so
// callers need one check for both.
const ModelInfoV2* claimCameraModel(const TLCamXml&) { return nullptr; }

} // namespace zedra
