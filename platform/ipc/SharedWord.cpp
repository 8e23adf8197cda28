/*
 * Opens or creates named shared memory, sets its size and maps it, keeping the mapping for as long
 * as the object lives. A Boost exception at any step becomes a null word and an error text.
 */
#include "platform/ipc/SharedWord.h"
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

namespace zedra::plat {

namespace bip = boost::interprocess;

struct SharedWord::Mapping {
    bip::shared_memory_object object;
    bip::mapped_region region;
};

SharedWord::SharedWord(const std::string& name)
{
    try {
        auto m = std::make_unique<Mapping>();
        m->object = bip::shared_memory_object(bip::open_or_create, name.c_str(), bip::read_write);
        bip::offset_t size = 0;
        // An object already 4 bytes long is left alone, so the value other processes have stored
        // survives.
        if (!m->object.get_size(size) || size != 4) m->object.truncate(4); // cut when longer, zeros when shorter
        m->region = bip::mapped_region(m->object, bip::read_write, 0, 4);
        word_ = static_cast<uint32_t*>(m->region.get_address());
        map_ = std::move(m);
    } catch (const std::exception& e) {
        error_ = e.what();
        word_ = nullptr;
    }
}

SharedWord::~SharedWord() = default;

} // namespace zedra::plat
