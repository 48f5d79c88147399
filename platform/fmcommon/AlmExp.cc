// The check an alarm explanation must pass before the service uses it.
#include "fmcommon/AlmExp.h"

namespace Tolvfm {

long checkAlmExp(const AlmExp_t& exp) {
    return !exp.alarmName.empty() && !exp.reasons.empty() ? 33000 : 33002;
}

}  // namespace Tolvfm
