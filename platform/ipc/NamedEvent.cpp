#include "platform/ipc/NamedEvent.h"
#include <boost/interprocess/sync/named_semaphore.hpp>

namespace zedra::plat {

namespace bip = boost::interprocess;

struct NamedEvent::Sem {
    explicit Sem(const std::string& name) : s(bip::open_or_create, name.c_str(), 0) {}
    bip::named_semaphore s;
};

NamedEvent::NamedEvent(const std::string& name)
{
    try {
        sem_ = std::make_unique<Sem>(name);
    } catch (const std::exception&) {
        sem_.reset();
    }
}

NamedEvent::~NamedEvent() = default;

void NamedEvent::set()
{
    if (!sem_) return;
    // An event holds at most one signal: take a pending one before posting.
    sem_->s.try_wait();
    sem_->s.post();
}

bool NamedEvent::tryWait() { return sem_ && sem_->s.try_wait(); }

} // namespace zedra::plat
