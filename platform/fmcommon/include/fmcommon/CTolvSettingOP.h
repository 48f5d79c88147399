// Service settings read by the alarm database: the database users that
// receive read grants.
#ifndef PLATFORM_FMCOMMON_CTOLVSETTINGOP_H_
#define PLATFORM_FMCOMMON_CTOLVSETTINGOP_H_

#include <list>
#include <string>

#pragma GCC visibility push(default)

namespace Tolvfm {

// Setting holding the users, separated by commas (blanks around a name are
// dropped); none by default.
const char* const SETTING_GRANT_SELECT_USERS = "/tolv/kelt/fm/grantselectusers";

class CTolvSettingOP {
  public:
    static CTolvSettingOP* instance();
    // The users in the order written, read on every call.
    std::list<std::string> getGrantSelectUsers();

  private:
    CTolvSettingOP() = default;
};

}  // namespace Tolvfm

#pragma GCC visibility pop

#endif  // PLATFORM_FMCOMMON_CTOLVSETTINGOP_H_
