// The service's run state, asked by long loops: 1 means the service is stopping.
#ifndef PLATFORM_DBCOMMON_SERVICEFLAG_H_
#define PLATFORM_DBCOMMON_SERVICEFLAG_H_

#include <atomic>

namespace Tolvfm {

class CFMServiceFlag {
  public:
    static const int SERVICE_RUNNING = 0;
    static const int SERVICE_STOPPING = 1;

    static CFMServiceFlag* instance();
    int getServiceStatus() const {
        if (countdown_.load(std::memory_order_relaxed) > 0 && countdown_.fetch_sub(1) == 1)
            status_.store(SERVICE_STOPPING, std::memory_order_release);
        return status_.load(std::memory_order_acquire);
    }
    // Set by the service when it begins to stop (and by tests).
    void setServiceStatus(int status) {
        countdown_.store(0);
        status_.store(status, std::memory_order_release);
    }
    // Tests: the next n questions answer running, the later ones stopping.
    void stopAfterQuestions(int n) {
        setServiceStatus(n > 0 ? SERVICE_RUNNING : SERVICE_STOPPING);
        countdown_.store(n > 0 ? n + 1 : 0);
    }

  private:
    CFMServiceFlag() = default;
    mutable std::atomic<int> status_{SERVICE_RUNNING};
    mutable std::atomic<int> countdown_{0};
};

}  // namespace Tolvfm

#endif  // PLATFORM_DBCOMMON_SERVICEFLAG_H_
