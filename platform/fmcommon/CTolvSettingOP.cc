// The database users that receive read grants, from the settings.
#include "fmcommon/CTolvSettingOP.h"

#include <sstream>

#include "setting/Setting.h"

namespace Tolvfm {

CTolvSettingOP* CTolvSettingOP::instance() {
    static CTolvSettingOP* op = new CTolvSettingOP();  // never destroyed: used until exit
    return op;
}

std::list<std::string> CTolvSettingOP::getGrantSelectUsers() {
    std::string value;
    std::list<std::string> users;
    if (TolvSetting::Setting::instance()->getParamValue(SETTING_GRANT_SELECT_USERS, value) != 0)
        return users;
    std::stringstream in(value);
    std::string user;
    while (std::getline(in, user, ',')) {
        size_t b = user.find_first_not_of(" \t");
        size_t e = user.find_last_not_of(" \t");
        if (b != std::string::npos)
            users.push_back(user.substr(b, e - b + 1));
    }
    return users;
}

}  // namespace Tolvfm
