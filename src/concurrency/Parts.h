#pragma once

// Work that falls into parts independent of each other (the strips of a large
// image being compressed), and the threads that may take some of the parts
// on. What the parts make never depends on which thread ran them, so the
// result is the same with helpers or without.

#include <cstddef>
#include <functional>

namespace concurrency {

// Runs the parts of another thread's work on threads that help.
class PartRunner {
  public:
    virtual ~PartRunner() = default;
    // Runs part(0) to part(count - 1), each once, on the calling thread and on
    // any thread that helps; returns once every part has run. part does not
    // throw.
    virtual void run(size_t count, const std::function<void(size_t)>& part) = 0;
    // Whether the work waiting for a thread would keep the other threads
    // busy for longer than this work takes: a part that would only wait for
    // its partner does better to leave it to finish alone.
    virtual bool otherWorkOutweighs() { return false; }
};

// While it lives, RunParts on the thread that made it goes to runner. An
// OrderedQueue sets one up for each item it runs.
class ScopedPartRunner {
  public:
    explicit ScopedPartRunner(PartRunner* runner);
    ~ScopedPartRunner();
    ScopedPartRunner(const ScopedPartRunner&) = delete;
    ScopedPartRunner& operator=(const ScopedPartRunner&) = delete;

  private:
    PartRunner* m_previous;
};

// The calling thread's runner; null where it has none.
PartRunner* CurrentPartRunner();

// Runs part(0) to part(count - 1), each once, through the calling thread's
// runner, or in order on the calling thread where it has none; returns once
// every part has run. part does not throw.
void RunParts(size_t count, const std::function<void(size_t)>& part);

} // namespace concurrency
