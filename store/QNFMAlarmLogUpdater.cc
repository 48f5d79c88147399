// The attribute update: one statement naming each defined column, every value
// bound, run once per chunk of serial numbers.
#include "QNFMAlarmLogUpdater.h"

#include <cerrno>
#include <cstdlib>
#include <set>

#include <fieldprop/QNFMAlarmFieldPropManager.h>

#include "store/AlarmWriteSupport.h"

namespace {

const char* const LABEL = "QNFMAlarmLogUpdater::setAlarmAttribute";

bool isIntegerColumn(int dbType) {
    return dbType == QNFMAlarmFieldProp::DB_TYPE_INT ||
           dbType == QNFMAlarmFieldProp::DB_TYPE_INT_EXT;
}

// A decimal integer with an optional sign and nothing else, within a long.
bool parseDecimal(const std::string& text, long& value) {
    const size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() <= digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    errno = 0;
    value = std::strtol(text.c_str(), nullptr, 10);
    return errno == 0;
}

// The longest start of text within length bytes that does not split a UTF-8
// character (a character is at most four bytes).
std::string cutAtCharacter(const std::string& text, size_t length) {
    size_t cut = length;
    for (int back = 0;
         back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        cut = length;  // not UTF-8 there: the byte count alone decides
    return text.substr(0, cut);
}

// The assignments and their values; FMDB_SUCCESS, or the failure of a column
// without definition (FMDB_DB_FAIL), of a value that is not an integer or of a
// column named twice (FMDB_UPDATE_FAIL).
long buildAssignments(const std::map<std::string, std::string>& attrs, std::string& assignments,
                      alarmstore::BoundValues& values) {
    using alarmstore::BoundValue;
    QNFMAlarmFieldPropManager* props = QNFMAlarmFieldPropManager::instance();
    std::set<const QNFMAlarmFieldProp*> named;
    for (const auto& attr : attrs) {
        QNFMAlarmFieldProp* prop = props->getPropByDbName(attr.first);
        if (!prop) {
            FMDB_TRACE(5, "QNFMAlarmLogUpdater::setAlarmAttribute pProp is NULL !!");
            return FMDB_DB_FAIL;
        }
        // Names differing in case only are one column: which value the order
        // meant is not known, and the engines would not agree on one.
        if (!named.insert(prop).second) {
            FMDB_TRACE(5, "QNFMAlarmLogUpdater::setAlarmAttribute, column twice:%s",
                       prop->getDbName().c_str());
            return FMDB_UPDATE_FAIL;
        }
        if (!values.empty())
            assignments += ",";
        assignments += prop->getDbName() + " = :v" + std::to_string(values.size() + 1);
        const std::string& value = attr.second;
        if (isIntegerColumn(prop->getDbType())) {
            long number = 0;
            if (!parseDecimal(value, number)) {
                FMDB_TRACE(5, "QNFMAlarmLogUpdater::setAlarmAttribute, not an integer:%s,%s",
                           prop->getDbName().c_str(), value.c_str());
                return FMDB_UPDATE_FAIL;
            }
            values.push_back(BoundValue::longValue(number));
        } else if (value.empty()) {
            values.push_back(BoundValue::nullValue());
        } else if (prop->getDbLength() >= 0 &&
                   value.size() > static_cast<size_t>(prop->getDbLength())) {
            std::string cut = cutAtCharacter(value, static_cast<size_t>(prop->getDbLength()));
            FMDB_TRACE(5, "QNFMAlarmLogUpdater::setAlarmAttribute, too long:%ld,%s",
                       static_cast<long>(cut.size()), cut.c_str());
            values.push_back(BoundValue::textValue(cut));
        } else {
            values.push_back(BoundValue::textValue(value));
        }
    }
    return FMDB_SUCCESS;
}

// Appends csns under FMDB_UPDATE_FAIL; no serial numbers add no entry.
template <class Csns>
void listFailed(const Csns& csns, std::map<long, std::list<long>>& failures) {
    if (csns.empty())
        return;
    std::list<long>& failed = failures[FMDB_UPDATE_FAIL];
    failed.insert(failed.end(), csns.begin(), csns.end());
}

long runChunk(const std::string& sql, const alarmstore::BoundValues& values) {
    FMDB_CONNECTION_GUARD(conn, FMDB_DB_FAIL);
    try {
        alarmstore::runBoundStatement(conn.ptr(), sql, values, std::string());
        return FMDB_SUCCESS;
    }
    FMDB_CATCH_RETURN(LABEL, FMDB_DB_FAIL)
}

}  // namespace

long QNFMAlarmLogUpdater::setAlarmAttribute(const Tolvfm::AlarmAttribute_t& order,
                                            std::map<long, std::list<long>>& failures,
                                            const std::string& table) {
    std::string assignments;
    alarmstore::BoundValues values;
    long r = buildAssignments(order.m_attrs, assignments, values);
    if (r == FMDB_UPDATE_FAIL) {
        // No statement could store it: none of the alarms is changed.
        listFailed(order.m_csns, failures);
        return FMDB_DB_FAIL;
    }
    if (r != FMDB_SUCCESS)
        return r;
    const std::string head = " update " + table + " set " + assignments + " where ";
    long result = FMDB_SUCCESS;
    Tolvfmdb::forEachKeyChunk(order.m_csns, [&](const Tolvfmdb::KeyChunk& chunk) {
        // After a failed chunk the later ones are not run, and listed as failed.
        if (result == FMDB_SUCCESS) {
            const std::string sql = head + Tolvfmdb::keyInList("Csn", chunk);
            if (runChunk(sql, values) == FMDB_SUCCESS)
                return true;
            FMDB_TRACE(5, "QNFMAlarmLogUpdater::setAlarmAttribute,szSql:%s failed", sql.c_str());
            result = FMDB_DB_FAIL;
        }
        listFailed(chunk, failures);
        return true;
    });
    return result;
}
