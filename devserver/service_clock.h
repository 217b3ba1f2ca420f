#pragma once
// "Now" for the service: the system clock plus an offset that tests move forward to let tokens and codes
// expire without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tavimo::devserver {

class ServiceClock {
  public:
    // Milliseconds since 1970-01-01 UTC.
    std::int64_t nowMs() const {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + m_offsetMs.load();
    }
    void advance(std::chrono::milliseconds by) { m_offsetMs += by.count(); }

  private:
    std::atomic<std::int64_t> m_offsetMs{0};
};

} // namespace tavimo::devserver
