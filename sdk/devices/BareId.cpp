/*
 * Drops one leading !, @, $ or % and everything from the first semicolon; null gives an empty id.
 */
#include "sdk/devices/OpenCamera.h"

namespace zedra {

std::u16string bareId(const zwchar* id) {
    if (!id) return {};
    std::u16string s(id);
    if (!s.empty() && (s[0] == u'!' || s[0] == u'@' || s[0] == u'$' || s[0] == u'%'))
        s.erase(0, 1);
    if (auto semi = s.find(u';'); semi != std::u16string::npos)
        s.resize(semi);
    return s;
}

} // namespace zedra
