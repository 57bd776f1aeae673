/*
 * Keeps one helpers pointer per thread, which a scope object sets and later puts back, so that
 * scopes nest; RunParts hands its parts to those helpers or loops over them itself.
 */
#include "imaging/ParallelParts.h"

namespace imaging {

namespace {

thread_local PartHelpers* g_helpers = nullptr;

} // namespace

ScopedPartHelpers::ScopedPartHelpers(PartHelpers* helpers) : m_previous(g_helpers) {
    g_helpers = helpers;
}

ScopedPartHelpers::~ScopedPartHelpers() {
    g_helpers = m_previous;
}

void RunParts(size_t count, const std::function<void(size_t)>& part) {
    if (count == 0) {
        return;
    }
    if (g_helpers == nullptr || count == 1) {
        for (size_t i = 0; i < count; ++i) {
            part(i);
        }
        return;
    }
    g_helpers->run(count, part);
}

} // namespace imaging
