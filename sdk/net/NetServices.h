// The network and frame-grabber back-ends as the rest of the library calls
// them: start with a hot-plug function, enumeration, id queries, opening and
// teardown at unload. The Ethernet (GMngr), PCIe (PciMngr) and GenTL (CtiMngr)
// managers are process-wide and created by the first enable call.
#pragma once
#include <zedracam.h>
#include <functional>
#include <memory>
#include <vector>

namespace zedra {

class ICam;

// Called whenever a back-end's device list changes; may be empty.
using HotplugFn = std::function<void()>;

// First call creates the Ethernet manager and returns its start result; a later
// call installs fn when the manager has none and fn is set (0), else returns 1.
int gige_init(HotplugFn fn);
// Once per process: creates the GenTL manager with the producers of the
// null-ended list (null: those found through GENICAM_GENTL64_PATH) and
// returns the number of producer paths (0: no manager); later calls return 1.
int cticam_init(const zwchar* const* producerPaths, HotplugFn fn);
// Creates the PCIe manager (the caller makes sure this runs once).
void pcicam_create(HotplugFn fn);

// Append one record per device the manager knows; nothing without a manager.
void gige_enum(std::vector<DeviceRecordV2>& list);
void pcicam_enum(std::vector<DeviceRecordV2>& list);
void cticam_enum(std::vector<DeviceRecordV2>& list);
bool cticam_started();

// IP address text of an Ethernet camera; out holds at least 16 bytes.
HRESULT gige_getip(const zwchar* id, char* out);
int gige_read_id(const zwchar* bareIdText, const char* kind, unsigned length, void* out);
HRESULT gige_write_id(const zwchar* bareIdText, const char* kind, unsigned length, const void* data);

// Open a camera of the back-end by id; null when it does not hold the id.
ICam* new_gcam(const zwchar* id, const zwchar* options);
ICam* new_pcicam(const zwchar* id, const zwchar* options);
ICam* new_cticam(const zwchar* id, const zwchar* options);

// The Ethernet manager, held for the duration of a call (null before gige_init).
class GMngr;
std::shared_ptr<GMngr> gigeManager();
// The PCIe manager, held for the duration of a call (null before the PCIe enable call).
class PciMngr;
std::shared_ptr<PciMngr> pciManager();
// Tests: after gigeManagerShutdown, the next gige_init starts a manager again.
void gigeForgetStart();

// The GenTL manager, held for the duration of a call (null unless started
// with at least one producer); after ctiManagerShutdown and ctiForgetStart
// the next cticam_init starts one again (tests).
class CtiMngr;
std::shared_ptr<CtiMngr> ctiManager();
void ctiForgetStart();

// Teardown at unload (gigeManagerShutdown and its two siblings) is declared in
// sdk/runtime/RuntimeSeams.h: each destroys its manager and says whether one existed.

} // namespace zedra
