/*
 * Each thread keeps its own current runner, so RunParts finds helpers without being passed one.
 */
#include "concurrency/Parts.h"

namespace concurrency {

namespace {

thread_local PartRunner* t_runner = nullptr;

} // namespace

ScopedPartRunner::ScopedPartRunner(PartRunner* runner) : m_previous(t_runner) {
    t_runner = runner;
}

ScopedPartRunner::~ScopedPartRunner() {
    // Scopes may nest, so they must end in reverse order, on the thread that made them.
    t_runner = m_previous;
}

PartRunner* CurrentPartRunner() {
    return t_runner;
}

void RunParts(size_t count, const std::function<void(size_t)>& part) {
    if (count == 0) {
        return;
    }
    // A lone part skips the runner, having nothing to share.
    if (t_runner == nullptr || count == 1) {
        for (size_t i = 0; i < count; ++i) {
            part(i);
        }
        return;
    }
    t_runner->run(count, part);
}

} // namespace concurrency
