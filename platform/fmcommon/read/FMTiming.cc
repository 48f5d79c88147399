// Scoped timer, long trace and named counters of the fault-management services.
#include "fmcommon/FMTiming.h"

#include <map>
#include <mutex>

#include <trace/TraceClient.h>

namespace Tolvfm {

namespace {

const int TIMING_TRACE_LEVEL = 3;
const int TIMING_TRACE_MODULE = 16;
// Longest stretch of a long trace written in one body.
const size_t LONG_TRACE_CHUNK = 1024;

// Totals per counter name; built on first use, never torn down before the
// counters that use it (function-local statics).
struct CounterTotals {
    // Guards totals; the counters of all names share this one lock.
    std::mutex lock;
    std::map<std::string, long> totals;
};

CounterTotals& counterTotals() {
    static CounterTotals totals;
    return totals;
}

}  // namespace

CCalculateTime::CCalculateTime(const std::string& name, long handleNum)
    : _name(name), _handleNum(handleNum), _start(std::chrono::steady_clock::now()) {}

CCalculateTime::~CCalculateTime() {
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    // Asked first so that no body is formatted when the level is off for this module.
    if (tc->checkValid(TIMING_TRACE_LEVEL, TIMING_TRACE_MODULE)) {
        tc->trace(
            TIMING_TRACE_LEVEL, TIMING_TRACE_MODULE,
            tc->setBody("%s cost %ld ms, handle num: %ld", _name.c_str(), elapsedMs(), _handleNum));
    }
}

long CCalculateTime::elapsedMs() const {
    // The steady clock does not jump when the system time is set, so the difference cannot turn
    // negative.
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - _start)
                                 .count());
}

CFMLongTrace::CFMLongTrace(const std::string& heading) : _heading(heading) {}

CFMLongTrace::~CFMLongTrace() {
    close();
}

void CFMLongTrace::append(const std::string& text) {
    _text += text;
}

void CFMLongTrace::append(long value) {
    _text += std::to_string(value);
}

// Writes the collected text once, either on an explicit call or from the destructor. The flag is
// set before the trace check, so a text dropped because tracing was off is not written by a later
// call.
void CFMLongTrace::close() {
    if (_closed)
        return;
    _closed = true;
    Tolvcommon::TraceClient* tc = Tolvcommon::TraceClient::Instance();
    if (!tc->checkValid(TIMING_TRACE_LEVEL, TIMING_TRACE_MODULE))
        return;
    size_t pos = 0;
    // The body runs at least once, so an empty text still traces its heading. A text of 2500
    // characters gives pieces of 1024, 1024 and 452, each behind the heading.
    do {
        std::string chunk = _text.substr(pos, LONG_TRACE_CHUNK);
        tc->trace(TIMING_TRACE_LEVEL, TIMING_TRACE_MODULE,
                  tc->setBody("%s%s", _heading.c_str(), chunk.c_str()));
        pos += LONG_TRACE_CHUNK;
    } while (pos < _text.size());
}

CFMCounter::CFMCounter(const std::string& name) : _name(name) {}

CFMCounter::~CFMCounter() {
    if (_count == 0)
        return;
    CounterTotals& t = counterTotals();
    std::lock_guard<std::mutex> guard(t.lock);
    // Takes back what this counter added, so a total covers living counters: after adding 5 and 3
    // under one name the total is 8, and 3 once the first counter is gone.
    t.totals[_name] -= _count;
}

void CFMCounter::addCount(long n) {
    CounterTotals& t = counterTotals();
    std::lock_guard<std::mutex> guard(t.lock);
    t.totals[_name] += n;
    _count += n;
}

long CFMCounter::getTotalCount(const std::string& name) {
    CounterTotals& t = counterTotals();
    std::lock_guard<std::mutex> guard(t.lock);
    // A look-up with find, since operator[] would create an entry for each name asked about.
    auto it = t.totals.find(name);
    return it == t.totals.end() ? 0 : it->second;
}

}  // namespace Tolvfm
