// Failure injection in the database common library, used only by tests.
#ifndef PLATFORM_DBCOMMON_TESTHOOKS_H_
#define PLATFORM_DBCOMMON_TESTHOOKS_H_

#include <string>

namespace Tolvfmdb {
namespace testhooks {

// The next Init calls answer this code without opening anything (0 = off).
void setInitResult(long code);
// The next `times` getConn calls throw SAException(code, text) (times < 0: all).
void failGetConn(int times, int code, const std::string& text);
// The service flag reports stopping (true) or running.
void setServiceStopping(bool stopping);
// The service flag answers running to the next n questions, stopping after.
void stopServiceAfterQuestions(int n);
// Init calls made so far, and the argument of the last one.
long initCalls();
int lastInitArgument();
// Clears every hook above (the pool itself is left as it is).
void reset();

}  // namespace testhooks
}  // namespace Tolvfmdb

#endif  // PLATFORM_DBCOMMON_TESTHOOKS_H_
