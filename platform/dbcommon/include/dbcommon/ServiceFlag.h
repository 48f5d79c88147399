// The service's run state, asked by long loops: 1 means the service is stopping.
#ifndef PLATFORM_DBCOMMON_SERVICEFLAG_H_
#define PLATFORM_DBCOMMON_SERVICEFLAG_H_

#include <atomic>

#pragma GCC visibility push(default)

namespace Tolvfm {

class CFMServiceFlag {
  public:
    static const int SERVICE_RUNNING = 0;
    static const int SERVICE_STOPPING = 1;

    static CFMServiceFlag* instance();
    int getServiceStatus() const;
    // Set by the service when it begins to stop (and by tests).
    void setServiceStatus(int status) { status_.store(status, std::memory_order_release); }

  private:
    CFMServiceFlag() = default;
    mutable std::atomic<int> status_{SERVICE_RUNNING};
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_SERVICEFLAG_H_
