// Hook state shared by the sources of the database common library.
#ifndef PLATFORM_DBCOMMON_HOOKSTATE_H_
#define PLATFORM_DBCOMMON_HOOKSTATE_H_

#include <atomic>
#include <mutex>
#include <string>

namespace Tolvfmdb {
namespace testhooks {

struct HookState {
    std::atomic<long> initResult{0};
    std::atomic<long> initCalls{0};
    std::atomic<int> lastInitArg{0};
    std::mutex mutex;
    int getConnFailures = 0;
    int getConnCode = 0;
    std::string getConnText;
};

HookState& state();
// Whether this getConn must throw, and with what.
bool takeGetConnFailure(int& code, std::string& text);

}  // namespace testhooks
}  // namespace Tolvfmdb

#endif  // PLATFORM_DBCOMMON_HOOKSTATE_H_
