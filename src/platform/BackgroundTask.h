#pragma once

// Work run on a thread of its own, watched through a flag that the caller
// polls. Nothing here waits on a signal that a thread which never started, or
// an allocation that failed, could leave unsent: where no thread can be had,
// the work runs on the caller's thread at once, and work that throws gives
// the failure result.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

template <typename Result> class BackgroundTask {
  public:
    BackgroundTask(std::function<Result()> work, std::function<Result()> onFailure)
        : m_state(std::make_shared<State>()) {
        auto run = [state = m_state, work = std::move(work), onFailure]() {
            try {
                state->result = work();
            } catch (...) {
                state->result = onFailure();
            }
            state->finished.store(true, std::memory_order_release);
        };
        try {
            m_thread = std::thread(run);
        } catch (const std::system_error&) {
            run();
        } catch (const std::bad_alloc&) {
            run();
        }
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // A started thread always ends, so waiting for it here is safe.
    ~BackgroundTask() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    bool isFinished() const { return m_state->finished.load(std::memory_order_acquire); }

    // The result, once isFinished(); waits for the thread to end first.
    Result takeResult() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return std::move(m_state->result);
    }

  private:
    struct State {
        std::atomic<bool> finished{false};
        Result result{};
    };

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace platform
