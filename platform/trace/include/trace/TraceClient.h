// Trace client: levels enabled per module, printf-style bodies, and a sink
// (standard error, a file, or a capturing sink installed by tests).
#ifndef PLATFORM_TRACE_TRACECLIENT_H_
#define PLATFORM_TRACE_TRACECLIENT_H_

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvcommon {

// The text of one trace, built by setBody only once a level is known enabled.
class TraceBody {
  public:
    TraceBody() = default;
    explicit TraceBody(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }

  private:
    std::string text_;
};

// Where trace lines go. write() is called under the client's lock.
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void write(int level, int module, const std::string& text) = 0;
};

class TraceClient {
  public:
    // Highest module number with its own levels; larger ones share the last.
    static const int MAX_MODULE = 63;
    // Level of the entry and exit lines of FuncTraceWrapper.
    static const int FUNC_TRACE_LEVEL = 1;

    static TraceClient* Instance();

    // Whether traces of this level and module are written.
    bool checkValid(int level, int module) const;
    // Builds a body; call only after checkValid answered true.
    TraceBody setBody(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Writes the body when the level is enabled.
    void trace(int level, int module, const TraceBody& body);

    // Levels enabled per module: bit n of the mask enables level n (0..31).
    void setLevelMask(int module, unsigned mask);
    unsigned levelMask(int module) const;
    void enableLevel(int module, int level, bool on);
    // Re-reads levels and the trace file from the settings.
    void reloadSettings();
    // Null restores the sink chosen by the settings.
    void setSink(std::shared_ptr<TraceSink> sink);
    std::shared_ptr<TraceSink> sink() const;

    // Bodies built so far (lets tests see that a disabled level built none).
    long bodiesBuilt() const { return bodies_.load(std::memory_order_relaxed); }

  private:
    TraceClient();
    static int slot(int module);

    std::array<std::atomic<unsigned>, MAX_MODULE + 1> masks_;
    std::atomic<long> bodies_{0};
    mutable std::mutex mutex_;
    std::shared_ptr<TraceSink> sink_;
    std::shared_ptr<TraceSink> settingsSink_;
};

// Traces entry and exit of a scope at FUNC_TRACE_LEVEL: "Enter <name>",
// "Exit <name>". The exit line follows only an entry line.
class FuncTraceWrapper {
  public:
    FuncTraceWrapper(int module, const char* name);
    FuncTraceWrapper(int module, const std::string& name);
    ~FuncTraceWrapper();
    FuncTraceWrapper(const FuncTraceWrapper&) = delete;
    FuncTraceWrapper& operator=(const FuncTraceWrapper&) = delete;

  private:
    int module_;
    bool traced_ = false;
    std::string name_;
};

}  // namespace Tolvcommon

#pragma GCC visibility pop

#endif  // PLATFORM_TRACE_TRACECLIENT_H_
