// Capturing sink for tests.
#include "trace/TraceCapture.h"

namespace Tolvcommon {

// Keeps trace lines in memory so that tests can search them, and swaps such a sink into the trace
// client for a scope. CaptureSink guards its lines with its own mutex, so tracing threads may
// write while a test reads. ScopedTraceCapture saves the client's mask and sink, replaces both and
// puts them back in its destructor, so nested scopes must end in reverse order.
void CaptureSink::write(int level, int module, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(TraceLine{level, module, text});
}

std::vector<TraceLine> CaptureSink::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int CaptureSink::count(const std::string& part, int level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& l : lines_) {
        if ((level < 0 || l.level == level) && l.text.find(part) != std::string::npos)
            ++n;
    }
    return n;
}

bool CaptureSink::hasExact(const std::string& text, int level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_) {
        if ((level < 0 || l.level == level) && l.text == text)
            return true;
    }
    return false;
}

void CaptureSink::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

ScopedTraceCapture::ScopedTraceCapture(std::initializer_list<int> levels, int module)
    : module_(module), sink_(std::make_shared<CaptureSink>()) {
    TraceClient* tc = TraceClient::Instance();
    oldMask_ = tc->levelMask(module);
    oldSink_ = tc->sink();
    unsigned mask = 0;
    for (int l : levels) {
        // Shifting by 32 or more, or by a negative count, is undefined, so such levels are
        // skipped; {1, 5} gives 34.
        if (l >= 0 && l < 32)
            mask |= 1u << l;
    }
    // Replaces the whole mask: levels not listed are off for this module during the scope.
    tc->setLevelMask(module, mask);
    tc->setSink(sink_);
}

ScopedTraceCapture::~ScopedTraceCapture() {
    TraceClient* tc = TraceClient::Instance();
    tc->setLevelMask(module_, oldMask_);
    tc->setSink(oldSink_);
}

}  // namespace Tolvcommon
