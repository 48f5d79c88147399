// Seconds to calendar date and time of day (proleptic Gregorian, civil-from-days).
#include "fmcommon/QNFMTimeUtil.h"

#include "setting/Setting.h"

namespace Tolvfm {

namespace {
const long kSecondsPerDay = 86400;

// Floor division, so that negative seconds fall on the day before 1970.
long floorDiv(long a, long b) {
    long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
}  // namespace

void QNFMTimeUtil::Seconds2Time(long seconds, long& date, long& time) {
    long days = floorDiv(seconds, kSecondsPerDay);
    long rest = seconds - days * kSecondsPerDay;
    // Days since 1970-01-01 to year, month and day.
    long z = days + 719468;
    long era = floorDiv(z, 146097);
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    long day = doy - (153 * mp + 2) / 5 + 1;
    long month = mp < 10 ? mp + 3 : mp - 9;
    long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    date = year * 10000 + month * 100 + day;
    time = (rest / 3600) * 10000 + (rest % 3600 / 60) * 100 + rest % 60;
}

CSysAttr* CSysAttr::Instance() {
    static CSysAttr* instance = new CSysAttr();  // never destroyed: used until exit
    return instance;
}

long CSysAttr::GetSvrTimeZone() {
    return TolvSetting::Setting::instance()->getLong("/tolv/kelt/fm/svrtimezone", 0);
}

}  // namespace Tolvfm
