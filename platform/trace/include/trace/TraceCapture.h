// Capturing trace sink for tests, and a scope that installs it with chosen levels.
#ifndef PLATFORM_TRACE_TRACECAPTURE_H_
#define PLATFORM_TRACE_TRACECAPTURE_H_

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "trace/TraceClient.h"

namespace Tolvcommon {

struct TraceLine {
    int level;
    int module;
    std::string text;
};

class CaptureSink : public TraceSink {
  public:
    void write(int level, int module, const std::string& text) override;
    std::vector<TraceLine> lines() const;
    // Lines of this level (any level when level < 0) whose text contains part.
    int count(const std::string& part, int level = -1) const;
    bool contains(const std::string& part, int level = -1) const { return count(part, level) > 0; }
    // Whether some line of this level equals text exactly.
    bool hasExact(const std::string& text, int level = -1) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<TraceLine> lines_;
};

// Installs a capturing sink and enables the given levels of one module for
// the scope; restores the previous sink and levels at its end.
class ScopedTraceCapture {
  public:
    explicit ScopedTraceCapture(std::initializer_list<int> levels = {1, 2, 3, 4, 5},
                                int module = 16);
    ~ScopedTraceCapture();
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

    CaptureSink& sink() { return *sink_; }
    CaptureSink* operator->() { return sink_.get(); }

  private:
    int module_;
    unsigned oldMask_;
    std::shared_ptr<TraceSink> oldSink_;
    std::shared_ptr<CaptureSink> sink_;
};

}  // namespace Tolvcommon

#endif  // PLATFORM_TRACE_TRACECAPTURE_H_
