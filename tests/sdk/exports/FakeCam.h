// A camera object for testing the export layer: every slot records its name
// and answers `result`; tests override the slots whose arguments they check.
#pragma once
#include "sdk/core/CameraRegistry.h"
#include "sdk/core/ICam.h"

#include <string>
#include <type_traits>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class FakeCam : public zedra::ICam {
public:
    std::vector<std::string> calls;
    HRESULT result = ZC_S_OK;
    void* interface = nullptr; // handed out for `interfaceId`
    zedra::Guid interfaceId{};

    HRESULT QueryInterface(const zedra::Guid& iid, void** out) override {
        *out = nullptr;
        if (!interface || !(iid == interfaceId)) return ZC_E_NOINTERFACE;
        *out = interface;
        return ZC_S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 2; }

    bool called(const std::string& slot) const {
        for (const auto& c : calls)
            if (c == slot) return true;
        return false;
    }

#define ZEDRA_FAKE_SLOT(R, name, params) \
    R name params override {             \
        calls.push_back(#name);          \
        return answer<R>();              \
    }
    ZEDRA_ICAM_SLOTS(ZEDRA_FAKE_SLOT)
#undef ZEDRA_FAKE_SLOT

private:
    template <class R>
    R answer() {
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return nullptr;
        else
            return static_cast<R>(result);
    }
};

#pragma GCC diagnostic pop

// Registers a camera as a live handle for the length of a scope.
class LiveHandle {
public:
    explicit LiveHandle(zedra::ICam* cam) : cam_(cam) { zedra::registerCamera(cam); }
    ~LiveHandle() { zedra::unregisterCamera(cam_); }
    HZedracam get() const { return zedra::toHandle(cam_); }

private:
    zedra::ICam* cam_;
};
