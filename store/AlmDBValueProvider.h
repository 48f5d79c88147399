// Value providers: each binds one column of an insert from an alarm record.
#ifndef ALARMDB_STORE_ALMDBVALUEPROVIDER_H_
#define ALARMDB_STORE_ALMDBVALUEPROVIDER_H_

#include <string>

#include "record/AlmRecord.h"
#include "store/AlmFieldAccess.h"

class SACommand;
class SAParam;
class QNFMAlarmFieldProp;

class CAlmDBValueProvider {
  public:
    explicit CAlmDBValueProvider(const std::string& dbName) : m_dbName(dbName) {}
    virtual ~CAlmDBValueProvider() = default;
    CAlmDBValueProvider(const CAlmDBValueProvider&) = delete;
    CAlmDBValueProvider& operator=(const CAlmDBValueProvider&) = delete;

    // Binds the record's field into the parameter at that position (from 0).
    virtual void setValue(SACommand& cmd, const Tolvfm::AlmRecord_t& record, int position,
                          bool isOracle) = 0;
    const std::string& getDbName() const { return m_dbName; }

    // A non-empty text as itself; an empty one as "" on Oracle, else NULL.
    static void setStringParam(SAParam& param, const std::string& text, bool isOracle);

  private:
    std::string m_dbName;
};

// The providers of the 30 named fields: one class per kind of record member,
// told apart by their entry of the field access table.
class CAlmDBMemberValueProvider : public CAlmDBValueProvider {
  public:
    CAlmDBMemberValueProvider(const std::string& dbName, const AlmFieldAccess& access)
        : CAlmDBValueProvider(dbName), m_access(access) {}
    void setValue(SACommand& cmd, const Tolvfm::AlmRecord_t& record, int position,
                  bool isOracle) override;
    const AlmFieldAccess& access() const { return m_access; }

  private:
    const AlmFieldAccess& m_access;
};

// The providers of extension slots: the slot (group, index) is the same for
// both kinds, only the value's type differs.
class CAlmDBExtValueProvider : public CAlmDBValueProvider {
  public:
    CAlmDBExtValueProvider(const std::string& dbName, long group, long index)
        : CAlmDBValueProvider(dbName), m_group(group), m_index(index) {}

  protected:
    long m_group;
    long m_index;
};

class CAlmDBIntExtValueProvider : public CAlmDBExtValueProvider {
  public:
    using CAlmDBExtValueProvider::CAlmDBExtValueProvider;
    void setValue(SACommand& cmd, const Tolvfm::AlmRecord_t& record, int position,
                  bool isOracle) override;
};

class CAlmDBStrExtValueProvider : public CAlmDBExtValueProvider {
  public:
    using CAlmDBExtValueProvider::CAlmDBExtValueProvider;
    void setValue(SACommand& cmd, const Tolvfm::AlmRecord_t& record, int position,
                  bool isOracle) override;
};

// The provider of a definition: named fields first, then column type 6 or 7;
// null when none fits.
CAlmDBValueProvider* createAlmDBValueProvider(const QNFMAlarmFieldProp& prop,
                                              const std::string& dbName);

#endif  // ALARMDB_STORE_ALMDBVALUEPROVIDER_H_
