// Notification of changes to the computer's addresses and links: a netlink
// route socket (IPv4 addresses, links) plus an in-process signal that the
// simulated network raises when its adapters change.
#pragma once

namespace zedra::plat {

class AddressWatch {
public:
    AddressWatch();
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    enum Result { Changed, Stopped, TimedOut, Failed };
    // Waits at most timeoutMs (real time) for a change or for stop().
    Result wait(int timeoutMs);
    // Ends the current and every later wait with Stopped.
    void stop();

private:
    int netlink_ = -1;
    int wake_ = -1; // eventfd: in-process changes
    int stop_ = -1; // eventfd
};

// Tells every AddressWatch of the process that the adapters changed.
void notifyAddressChange();

} // namespace zedra::plat
