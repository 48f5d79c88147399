// One alarm field definition: the field's name, its column in the alarm
// tables (name, type, length, flags) and, for extension fields, its slot.
#ifndef PLATFORM_FIELDPROP_QNFMALARMFIELDPROP_H_
#define PLATFORM_FIELDPROP_QNFMALARMFIELDPROP_H_

#include <string>

#pragma GCC visibility push(default)

// Holds one field definition as plain values: the setters store what they are given without checks
// or locking. It describes the field twice, once as a database column (name, type, length, flags),
// which createTable reads, and once for the service (type and length). The registry hands out
// non-const pointers to its shared objects, so a setter called on one of them changes the
// definition for every reader; set the values before the object is shared.
class QNFMAlarmFieldProp {
  public:
    // Column types.
    static const int DB_TYPE_INT = 1;
    // Together with DB_TYPE_STRING_EXT this is what createTable turns into a varchar column; the
    // integer types fall into its default branch.
    static const int DB_TYPE_STRING = 2;
    // Types 6 and 7 mark extension fields, which the registry can also find by type, group and
    // index instead of by name.
    static const int DB_TYPE_INT_EXT = 6;
    static const int DB_TYPE_STRING_EXT = 7;

    // The named fields, in the order in which binders and providers test them.
    static const std::string ALARM_FIELD_NAME_LOG_ID;
    // These are string objects rather than compile-time constants, so they can't be switch labels,
    // and static initialisers in other source files can't count on them being constructed yet.
    static const std::string ALARM_FIELD_NAME_FDN;
    static const std::string ALARM_FIELD_NAME_CATEGORY;
    static const std::string ALARM_FIELD_NAME_NETYPE;
    static const std::string ALARM_FIELD_NAME_NEFDN;
    static const std::string ALARM_FIELD_NAME_DEVCSN;
    static const std::string ALARM_FIELD_NAME_ID;
    static const std::string ALARM_FIELD_NAME_TYPE;
    static const std::string ALARM_FIELD_NAME_ALMLEVEL;
    static const std::string ALARM_FIELD_NAME_RESTORE;
    static const std::string ALARM_FIELD_NAME_CONFIRM;
    static const std::string ALARM_FIELD_NAME_OPERATOR;
    static const std::string ALARM_FIELD_NAME_CLEAR_OPERATOR;
    static const std::string ALARM_FIELD_NAME_PARA1;
    static const std::string ALARM_FIELD_NAME_PARA2;
    static const std::string ALARM_FIELD_NAME_PARA3;
    static const std::string ALARM_FIELD_NAME_PARA4;
    static const std::string ALARM_FIELD_NAME_PARA5;
    static const std::string ALARM_FIELD_NAME_PARA6;
    static const std::string ALARM_FIELD_NAME_PARA7;
    static const std::string ALARM_FIELD_NAME_PARA8;
    static const std::string ALARM_FIELD_NAME_PARA9;
    static const std::string ALARM_FIELD_NAME_PARA10;
    static const std::string ALARM_FIELD_NAME_LOCATION;
    static const std::string ALARM_FIELD_NAME_LINKFDN;
    static const std::string ALARM_FIELD_NAME_LINKTYPE;
    static const std::string ALARM_FIELD_NAME_RESONID;
    static const std::string ALARM_FIELD_NAME_FDN_STR;
    static const std::string ALARM_FIELD_NAME_NEFDN_STR;
    static const std::string ALARM_FIELD_NAME_LINKFDN_STR;

    QNFMAlarmFieldProp() = default;

    // For a text column this is the varchar length; for an integer column it only chooses between
    // short (up to 4) and long.
    long getDbLength() const { return m_dbLength; }
    void setDbLength(long v) { m_dbLength = v; }
    // The reference points into this object, so it is valid only while the object lives, and a
    // later setDbName changes what it shows.
    const std::string& getDbName() const { return m_dbName; }
    void setDbName(const std::string& v) { m_dbName = v; }
    int getDbType() const { return m_dbType; }
    void setDbType(int v) { m_dbType = v; }
    const std::string& getDescription() const { return m_description; }
    void setDescription(const std::string& v) { m_description = v; }
    // Group and index form the slot of an extension field; with the column type they make up the
    // key of the registry's three-argument getProp.
    long getGroup() const { return m_group; }
    void setGroup(long v) { m_group = v; }
    // Identifier-map kind ("static" for fields with an identifier-map table).
    const std::string& getIdMap() const { return m_idMap; }
    void setIdMap(const std::string& v) { m_idMap = v; }
    long getIndex() const { return m_index; }
    void setIndex(long v) { m_index = v; }
    bool getIsDbIndex() const { return m_isDbIndex; }
    void setIsDbIndex(bool v) { m_isDbIndex = v; }
    bool getIsDBnullAllowed() const { return m_isDBnullAllowed; }
    void setIsDBnullAllowed(bool v) { m_isDBnullAllowed = v; }
    // Part of the table's key.
    bool getIsDBUnique() const { return m_isDBUnique; }
    // Fields with this flag share one composite key, so a single column among several may still
    // hold duplicates.
    void setIsDBUnique(bool v) { m_isDBUnique = v; }
    bool getIsPersistent() const { return m_isPersistent; }
    void setIsPersistent(bool v) { m_isPersistent = v; }
    // Separate from getDbLength: createTable doesn't look at this value when it sizes the column.
    long getLength() const { return m_length; }
    void setLength(long v) { m_length = v; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    const std::string& getTitle() const { return m_title; }
    void setTitle(const std::string& v) { m_title = v; }
    // Value type of the field for the service (0 integer, 1 text).
    int getType() const { return m_type; }
    void setType(int v) { m_type = v; }

  private:
    long m_dbLength = 0;
    std::string m_dbName;
    // The default 0 equals none of the DB_TYPE constants, and createTable would make an integer
    // column of it, a short one while the length is 0 too.
    int m_dbType = 0;
    std::string m_description;
    long m_group = 0;
    std::string m_idMap;
    long m_index = 0;
    bool m_isDbIndex = false;
    // Unless told otherwise, a column accepts nulls, is outside the key and has no index.
    bool m_isDBnullAllowed = true;
    bool m_isDBUnique = false;
    bool m_isPersistent = true;
    long m_length = 0;
    std::string m_name;
    std::string m_title;
    int m_type = 0;
};

#pragma GCC visibility pop

#endif  // PLATFORM_FIELDPROP_QNFMALARMFIELDPROP_H_
