/*
 * Hands out the tree last set, which is not owned here, or the default one while the pointer is
 * null.
 */
#include "platform/devnode/DevNodeTree.h"
#include "platform/backend/Backends.h"
#include <atomic>

namespace zedra::plat {

namespace {
std::atomic<DevNodeTree*> g_tree{nullptr};
}

DevNodeTree& devNodeTree() {
    DevNodeTree* t = g_tree.load();
    return t ? *t : defaultDevNodeTree();
}

void setDevNodeTree(DevNodeTree* tree) { g_tree.store(tree); }

} // namespace zedra::plat
