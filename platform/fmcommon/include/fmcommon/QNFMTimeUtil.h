// Time helpers of the fault-management service: seconds split into a date and
// a time of day, and the server's time zone.
#ifndef PLATFORM_FMCOMMON_QNFMTIMEUTIL_H_
#define PLATFORM_FMCOMMON_QNFMTIMEUTIL_H_

#pragma GCC visibility push(default)

namespace Tolvfm {

class QNFMTimeUtil {
  public:
    // Seconds since 1970-01-01 00:00:00 split into date yyyymmdd and time
    // hhmmss of that calendar (no zone is applied). Negative seconds count
    // back from 1970.
    static void Seconds2Time(long seconds, long& date, long& time);
};

class CSysAttr {
  public:
    static CSysAttr* Instance();
    // The server's offset from UTC in seconds, from the setting
    // "/tolv/kelt/fm/svrtimezone" (default 0), read on every call.
    long GetSvrTimeZone();

  private:
    CSysAttr() = default;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_QNFMTIMEUTIL_H_
