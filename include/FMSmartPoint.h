// Counted pointer to a record shared between threads: the count lives in a
// counter object guarded by one of a pool of mutexes handed out in turn.
#ifndef ALARMDB_FMSMARTPOINT_H_
#define ALARMDB_FMSMARTPOINT_H_

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <list>
#include <utility>

#include "record/AlmRecord.h"

#pragma GCC visibility push(default)

namespace Tolvfm {

// N mutexes shared by all counters, handed out in turn under an extra mutex.
template <int N>
class FMSmartPointPoolLockStrategy {
  public:
    static ACE_Thread_Mutex* nextMutex() {
        ACE_Guard<ACE_Thread_Mutex> guard(s_indexLock);
        if (s_next == N)
            s_next = 0;
        return &s_mutexes[s_next++];
    }

  private:
    static inline ACE_Thread_Mutex s_mutexes[N];
    static inline int s_next = 0;
    static inline ACE_Thread_Mutex s_indexLock;
};

// One per record: the count, the owned record and the borrowed mutex.
template <class T, class LockStrategy>
class FMCountable {
  public:
    FMCountable(T* object, ACE_Thread_Mutex* mutex)
        : m_count(0), m_object(object), m_mutex(mutex) {}
    virtual ~FMCountable() {
        if (m_count == 0)
            delete m_object;
    }
    FMCountable(const FMCountable&) = delete;
    FMCountable& operator=(const FMCountable&) = delete;

    void addRef() {
        ACE_Guard<ACE_Thread_Mutex> guard(*m_mutex);
        if (m_count >= 0)
            ++m_count;
    }
    // The count after the release; 0 when none is left.
    long decRef() {
        ACE_Guard<ACE_Thread_Mutex> guard(*m_mutex);
        if (m_count < 1)
            return 0;
        --m_count;
        return m_count < 1 ? 0 : m_count;
    }
    T* get() const { return m_object; }

  private:
    long m_count;
    T* m_object;
    ACE_Thread_Mutex* m_mutex;
};

template <class T, class LockStrategy>
class FMSmartPoint {
  public:
    typedef FMCountable<T, LockStrategy> Counter;

    FMSmartPoint() : m_counter(nullptr) {}
    // Takes ownership of the object, also when no counter can be made for
    // it; null makes an empty pointer.
    explicit FMSmartPoint(T* object) : m_counter(nullptr) {
        if (object == nullptr)
            return;
        try {
            m_counter = new Counter(object, LockStrategy::nextMutex());
        } catch (...) {
            delete object;
            throw;
        }
        m_counter->addRef();
    }
    FMSmartPoint(const FMSmartPoint& other) : m_counter(other.m_counter) {
        if (m_counter != nullptr)
            m_counter->addRef();
    }
    FMSmartPoint(FMSmartPoint&& other) noexcept : m_counter(other.m_counter) {
        other.m_counter = nullptr;
    }
    // Counts the new target before releasing the old one, so assigning a
    // pointer to itself (or to a copy of itself) keeps the record alive.
    FMSmartPoint& operator=(const FMSmartPoint& other) {
        Counter* incoming = other.m_counter;
        if (incoming != nullptr)
            incoming->addRef();
        release();
        m_counter = incoming;
        return *this;
    }
    FMSmartPoint& operator=(FMSmartPoint&& other) noexcept {
        if (this != &other) {
            release();
            m_counter = other.m_counter;
            other.m_counter = nullptr;
        }
        return *this;
    }
    ~FMSmartPoint() { release(); }

    T& operator*() const { return *m_counter->get(); }
    T* operator->() const { return m_counter->get(); }
    T* get() const { return m_counter != nullptr ? m_counter->get() : nullptr; }
    bool isNull() const { return m_counter == nullptr; }
    explicit operator bool() const { return m_counter != nullptr; }

  private:
    void release() {
        if (m_counter == nullptr)
            return;
        Counter* counter = m_counter;
        m_counter = nullptr;
        if (counter->decRef() < 1)
            delete counter;
    }

    Counter* m_counter;
};

typedef FMSmartPoint<AlmRecord_t, FMSmartPointPoolLockStrategy<10>> AlmRecordSmartPtr;
typedef std::list<AlmRecordSmartPtr> AlmRecordPtrList;

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // ALARMDB_FMSMARTPOINT_H_
