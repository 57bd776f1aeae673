#pragma once

// Work of the imaging layer that falls into parts independent of each other
// (the strips of a large image being compressed), and the threads that may
// take some of the parts on. What the parts make never depends on which
// thread ran them, so the result is the same with helpers or without.

#include <cstddef>
#include <functional>

namespace imaging {

// Threads that run parts of the work of another thread.
class PartHelpers {
  public:
    virtual ~PartHelpers() = default;
    // Runs part(0) to part(count - 1), each once, on the calling thread and on
    // any thread that helps; returns once every part has run. part does not
    // throw.
    virtual void run(size_t count, const std::function<void(size_t)>& part) = 0;
};

// While it lives, RunParts on the thread that made it hands parts to helpers.
class ScopedPartHelpers {
  public:
    explicit ScopedPartHelpers(PartHelpers* helpers);
    ~ScopedPartHelpers();
    ScopedPartHelpers(const ScopedPartHelpers&) = delete;
    ScopedPartHelpers& operator=(const ScopedPartHelpers&) = delete;

  private:
    PartHelpers* m_previous;
};

// Runs part(0) to part(count - 1), each once, with the helpers of the calling
// thread, or in order on the calling thread alone when it has none; returns
// once every part has run. part does not throw.
void RunParts(size_t count, const std::function<void(size_t)>& part);

} // namespace imaging
