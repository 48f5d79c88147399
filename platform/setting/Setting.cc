// Settings store: file values read once (and on reload), code values on top.
#include "setting/Setting.h"

#include <climits>
#include <cstdlib>
#include <fstream>

namespace TolvSetting {

namespace {

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool parseLong(const std::string& text, long& out) {
    std::string t = trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (end == nullptr || *end != '\0')
        return false;
    out = v;
    return true;
}

}  // namespace

Setting* Setting::instance() {
    // Never destroyed: static destructors elsewhere may still read settings.
    static Setting* setting = new Setting();
    return setting;
}

Setting::Setting() {
    reload();
}

int Setting::getParamValue(const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = codeValues_.find(key);
    if (it != codeValues_.end()) {
        value = it->second;
        return 0;
    }
    it = fileValues_.find(key);
    if (it != fileValues_.end()) {
        value = it->second;
        return 0;
    }
    return -1;
}

int Setting::getParamValue(const std::string& key, long& value) {
    std::string text;
    if (getParamValue(key, text) != 0)
        return -1;
    return parseLong(text, value) ? 0 : -1;
}

std::string Setting::getString(const std::string& key, const std::string& def) {
    std::string value;
    return getParamValue(key, value) == 0 ? value : def;
}

long Setting::getLong(const std::string& key, long def) {
    long value = 0;
    return getParamValue(key, value) == 0 ? value : def;
}

void Setting::setParamValue(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    codeValues_[key] = value;
    changed();
}

void Setting::setParamValue(const std::string& key, long value) {
    setParamValue(key, std::to_string(value));
}

void Setting::removeParamValue(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    codeValues_.erase(key);
    changed();
}

void Setting::clearCodeValues() {
    std::lock_guard<std::mutex> lock(mutex_);
    codeValues_.clear();
    changed();
}

void Setting::reload() {
    const char* path = std::getenv("ALARMDB_SETTINGS");
    if (path == nullptr || *path == '\0') {
        std::lock_guard<std::mutex> lock(mutex_);
        fileValues_.clear();
        changed();
        return;
    }
    if (loadFile(path) != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        fileValues_.clear();
        changed();
    }
}

int Setting::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return -1;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trim(t.substr(0, eq));
        if (!key.empty())
            values[key] = trim(t.substr(eq + 1));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fileValues_.swap(values);
    changed();
    return 0;
}

int CachedSettingInt::get() {
    Setting* s = Setting::instance();
    // Read before the value, so a value is never labelled newer than it is.
    uint32_t gen = s->generation() + 1;
    if (gen == 0)
        gen = 1;
    uint64_t packed = packed_.load(std::memory_order_acquire);
    if ((packed >> 32) == gen)
        return static_cast<int32_t>(static_cast<uint32_t>(packed));
    long v = s->getLong(key_, def_);
    int value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    packed_.store((static_cast<uint64_t>(gen) << 32) | static_cast<uint32_t>(value),
                  std::memory_order_release);
    return value;
}

}  // namespace TolvSetting
