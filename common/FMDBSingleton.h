// Double-checked creation and destruction of the library's singletons: the
// instance pointer is read without the lock once it is set.
#ifndef ALARMDB_COMMON_FMDBSINGLETON_H_
#define ALARMDB_COMMON_FMDBSINGLETON_H_

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <atomic>

namespace Tolvfmdb {

// The instance in slot, made by make() under the mutex on first use.
template <class T, class Make>
T* fmdbSingletonInstance(std::atomic<T*>& slot, ACE_Thread_Mutex& mutex, Make make) {
    T* obj = slot.load(std::memory_order_acquire);
    if (obj == nullptr) {
        ACE_Guard<ACE_Thread_Mutex> guard(mutex);
        obj = slot.load(std::memory_order_relaxed);
        if (obj == nullptr) {
            obj = make();
            slot.store(obj, std::memory_order_release);
        }
    }
    return obj;
}

// Hands the instance, if any, to drop() under the mutex and empties the slot.
template <class T, class Drop>
void fmdbSingletonDestroy(std::atomic<T*>& slot, ACE_Thread_Mutex& mutex, Drop drop) {
    ACE_Guard<ACE_Thread_Mutex> guard(mutex);
    T* obj = slot.load(std::memory_order_relaxed);
    if (obj != nullptr) {
        slot.store(nullptr, std::memory_order_release);
        drop(obj);
    }
}

}  // namespace Tolvfmdb

#endif  // ALARMDB_COMMON_FMDBSINGLETON_H_
