// Timing and counting aids of the fault-management services: a scoped timer,
// a trace that collects a long text, and named counters with process totals.
#ifndef PLATFORM_FMCOMMON_FMTIMING_H_
#define PLATFORM_FMCOMMON_FMTIMING_H_

#include <chrono>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

// Traces at level 3 how long its scope took and how many items it handled.
class CCalculateTime {
  public:
    CCalculateTime(const std::string& name, long handleNum);
    ~CCalculateTime();
    CCalculateTime(const CCalculateTime&) = delete;
    CCalculateTime& operator=(const CCalculateTime&) = delete;

    void setHandleNum(long n) { _handleNum = n; }
    long getHandleNum() const { return _handleNum; }
    long elapsedMs() const;

  private:
    std::string _name;
    long _handleNum;
    std::chrono::steady_clock::time_point _start;
};

// Collects text after a heading and traces it at level 3 when closed (or at the
// end of its scope), in chunks short enough for one trace body each.
class CFMLongTrace {
  public:
    explicit CFMLongTrace(const std::string& heading);
    ~CFMLongTrace();
    CFMLongTrace(const CFMLongTrace&) = delete;
    CFMLongTrace& operator=(const CFMLongTrace&) = delete;

    void append(const std::string& text);
    void append(long value);
    void close();
    const std::string& text() const { return _text; }

  private:
    std::string _heading;
    std::string _text;
    bool _closed = false;
};

// A counter that adds to the process-wide total of its name; what it added
// leaves the total when it is destroyed (items that are no longer held).
class CFMCounter {
  public:
    explicit CFMCounter(const std::string& name);
    ~CFMCounter();
    CFMCounter(const CFMCounter&) = delete;
    CFMCounter& operator=(const CFMCounter&) = delete;

    void addCount(long n);
    long getCount() const { return _count; }
    const std::string& getName() const { return _name; }
    static long getTotalCount(const std::string& name);

  private:
    std::string _name;
    long _count = 0;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_FMTIMING_H_
