// Trace client: per-module level masks read from the settings, printf-style
// bodies and line sinks (standard error or a file).
#include "trace/TraceClient.h"

#include <strings.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "setting/Setting.h"

namespace Tolvcommon {

namespace {

// Decides per module and level whether a trace line is written, formats it and hands it to a sink.
// A caller asks checkValid first, which reads one atomic mask without a lock, and only then pays
// for setBody and trace. Under mutex_, trace picks the sink given to setSink, else the one
// reloadSettings built. FuncTraceWrapper takes the same path for the entry and exit lines of a
// scope. A module without a valid setting traces level 5 alone.
const unsigned kDefaultMask = 1u << 5;

// Writes "<time> L<level> M<module> <text>" lines to a stdio stream.
class StreamSink : public TraceSink {
  public:
    StreamSink(FILE* out, bool owned) : out_(out), owned_(owned) {}
    ~StreamSink() override {
        // Standard error belongs to the whole process, so only a stream opened for this sink is
        // closed.
        if (owned_)
            std::fclose(out_);
    }
    void write(int level, int module, const std::string& text) override {
        char stamp[32];
        std::time_t now = std::time(nullptr);
        std::tm tmv;
        localtime_r(&now, &tmv);
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tmv);
        std::fprintf(out_, "%s L%d M%d %s\n", stamp, level, module, text.c_str());
        // Flushed per line, so that lines already traced do not sit in the buffer if the process
        // dies.
        std::fflush(out_);
    }

  private:
    FILE* out_;
    bool owned_;
};

// Trace levels a setting may name: function entry and exit (1) to failures (5).
const int kLowestLevel = TraceClient::FUNC_TRACE_LEVEL;
const int kHighestLevel = 5;

// "2,3,5", "all" or "none" (any case, blanks around the items allowed) to a
// mask; false for anything else, an empty value among it: a mistake must not
// switch the traces off.
bool parseLevels(const std::string& text, unsigned& mask) {
    const char* ws = " \t";
    size_t b = text.find_first_not_of(ws);
    size_t e = text.find_last_not_of(ws);
    // For blank text b is npos and t is empty; the loop below then finds no item and the result is
    // false.
    const std::string t = b == std::string::npos ? "" : text.substr(b, e - b + 1);
    if (strcasecmp(t.c_str(), "all") == 0) {
        mask = ~0u;
        return true;
    }
    if (strcasecmp(t.c_str(), "none") == 0) {
        mask = 0;
        return true;
    }
    unsigned levels = 0;
    std::stringstream in(t);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t first = item.find_first_not_of(ws);
        size_t last = item.find_last_not_of(ws);
        // An empty item between commas, as in "2,,3", refuses the whole text.
        if (first == std::string::npos)
            return false;
        item = item.substr(first, last - first + 1);
        // An item is a single digit from 1 to 5, so "0", "6" and "12" are refused.
        if (item.size() != 1 || item[0] < '0' + kLowestLevel || item[0] > '0' + kHighestLevel)
            return false;
        // Bit n stands for level n: "2,3,5" gives 4 + 8 + 32 = 44.
        levels |= 1u << (item[0] - '0');
    }
    if (levels == 0)
        return false;
    // Written only on success, so the default that reloadSettings put into mask survives a refused
    // text.
    mask = levels;
    return true;
}

}  // namespace

TraceClient* TraceClient::Instance() {
    // Never destroyed: static destructors elsewhere may still trace.
    static TraceClient* client = new TraceClient();
    return client;
}

TraceClient::TraceClient() {
    // Gives the atomics a value before anything can read them.
    for (auto& m : masks_) m.store(kDefaultMask, std::memory_order_relaxed);
    reloadSettings();
}

// Maps any module number to a valid index of masks_: -3 gives 0, and both 63 and 70 give 63.
int TraceClient::slot(int module) {
    if (module < 0)
        return 0;
    return module > MAX_MODULE ? MAX_MODULE : module;
}

bool TraceClient::checkValid(int level, int module) const {
    // Shifting a 32-bit mask by a negative count or by 32 and more is undefined, hence the range
    // test first.
    if (level < 0 || level > 31)
        return false;
    return (masks_[slot(module)].load(std::memory_order_relaxed) >> level) & 1u;
}

// Formats into a stack buffer and makes a second pass only for longer text. A null format or a
// formatting error gives an empty body, which still counts in bodies_.
TraceBody TraceClient::setBody(const char* fmt, ...) {
    bodies_.fetch_add(1, std::memory_order_relaxed);
    if (fmt == nullptr)
        return TraceBody();
    char small[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(small, sizeof(small), fmt, args);
    va_end(args);
    if (n < 0)
        return TraceBody();
    // n leaves out the terminating zero, so 511 characters fit and 512 do not.
    if (static_cast<size_t>(n) < sizeof(small))
        return TraceBody(std::string(small, n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up args, so it must be started again before the format is read a second
    // time.
    va_start(args, fmt);
    std::vsnprintf(&big[0], big.size(), fmt, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    return TraceBody(std::move(big));
}

// Repeats the level test, so a body built without asking first is still dropped. The lock is held
// during the write: lines from several threads do not mix, and a sink must not call trace, setSink
// or sink, because mutex_ is not recursive.
void TraceClient::trace(int level, int module, const TraceBody& body) {
    if (!checkValid(level, module))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    TraceSink* out = sink_ ? sink_.get() : settingsSink_.get();
    if (out)
        out->write(level, module, body.text());
}

void TraceClient::setLevelMask(int module, unsigned mask) {
    masks_[slot(module)].store(mask, std::memory_order_relaxed);
}

unsigned TraceClient::levelMask(int module) const {
    return masks_[slot(module)].load(std::memory_order_relaxed);
}

void TraceClient::enableLevel(int module, int level, bool on) {
    if (level < 0 || level > 31)
        return;
    auto& m = masks_[slot(module)];
    if (on) {
        // An atomic read-modify-write, so threads switching different levels of one module do not
        // lose each other's change.
        m.fetch_or(1u << level, std::memory_order_relaxed);
    } else {
        m.fetch_and(~(1u << level), std::memory_order_relaxed);
    }
}

// Masks change one module at a time, so another thread may briefly see new levels for some modules
// and old ones for others. A sink given to setSink stays in force.
void TraceClient::reloadSettings() {
    TolvSetting::Setting* s = TolvSetting::Setting::instance();
    for (int module = 0; module <= MAX_MODULE; ++module) {
        std::string text;
        unsigned mask = kDefaultMask;
        const std::string key = TolvSetting::keys::TRACE_LEVELS_PREFIX + std::to_string(module);
        if (s->getParamValue(key, text) == 0 && !parseLevels(text, mask)) {
            s->warn(key + " = \"" + text + "\" is not a list of trace levels " +
                    std::to_string(kLowestLevel) + " to " + std::to_string(kHighestLevel) +
                    ", \"all\" or \"none\"; the default \"5\" is used");
        }
        masks_[module].store(mask, std::memory_order_relaxed);
    }
    std::string file = s->getString(TolvSetting::keys::TRACE_FILE, "");
    std::shared_ptr<TraceSink> out;
    FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "a");
    // Saved at once, since the calls that build the warning may change errno.
    int openError = errno;
    if (f != nullptr) {
        out = std::make_shared<StreamSink>(f, true);
    } else {
        if (!file.empty()) {
            s->warn(std::string(TolvSetting::keys::TRACE_FILE) + " = " + file +
                    " cannot be opened (" + std::strerror(openError) + "); standard error is used");
        }
        out = std::make_shared<StreamSink>(stderr, false);
    }
    // The new sink is complete before the lock is taken, so tracing waits only for the swap.
    std::lock_guard<std::mutex> lock(mutex_);
    settingsSink_ = out;
}

void TraceClient::setSink(std::shared_ptr<TraceSink> sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

// Null while the settings' sink is in use; handing that null back to setSink restores the same
// state.
std::shared_ptr<TraceSink> TraceClient::sink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_;
}

// The name is kept only when the entry was traced: most calls run with the
// level off and then cost no copy of their name.
FuncTraceWrapper::FuncTraceWrapper(int module, const char* name) : module_(module) {
    TraceClient* tc = TraceClient::Instance();
    if (tc->checkValid(TraceClient::FUNC_TRACE_LEVEL, module_)) {
        traced_ = true;
        name_ = name ? name : "";
        tc->trace(TraceClient::FUNC_TRACE_LEVEL, module_, tc->setBody("Enter %s", name_.c_str()));
    }
}

FuncTraceWrapper::FuncTraceWrapper(int module, const std::string& name)
    : FuncTraceWrapper(module, name.c_str()) {}

FuncTraceWrapper::~FuncTraceWrapper() {
    TraceClient* tc = TraceClient::Instance();
    // The mask is asked again, so a level switched off meanwhile drops the exit line of a traced
    // entry.
    if (traced_ && tc->checkValid(TraceClient::FUNC_TRACE_LEVEL, module_)) {
        tc->trace(TraceClient::FUNC_TRACE_LEVEL, module_, tc->setBody("Exit %s", name_.c_str()));
    }
}

}  // namespace Tolvcommon
