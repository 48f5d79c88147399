// The column buffers of one alarm log: one binder per column, all with the same
// row count, driven together between records and bulk readers or inserters.
#ifndef ALARMDB_QNFMALARMLOGFIELDBINDERMANAGER_H_
#define ALARMDB_QNFMALARMLOGFIELDBINDERMANAGER_H_

#include <list>
#include <map>
#include <string>
#include <vector>

#include <record/AlmRecord.h>

#pragma GCC visibility push(default)

class QNFMAlarmLogFieldBinder;
class SABulkReaderHelper;
class SABulkInserterHelper;
class SAInserterHelper;

class QNFMAlarmLogFieldBinderManager {
  public:
    QNFMAlarmLogFieldBinderManager();
    ~QNFMAlarmLogFieldBinderManager();
    // Held through a pointer only: a copy would share the binders.
    QNFMAlarmLogFieldBinderManager(const QNFMAlarmLogFieldBinderManager&) = delete;
    QNFMAlarmLogFieldBinderManager& operator=(const QNFMAlarmLogFieldBinderManager&) = delete;

    void initialize(const std::string& logName, long rows);

    void bindBulkReader(SABulkReaderHelper* reader);
    // Reads, as one set, the texts of the FDN identifiers that the first rows
    // of the buffers hold, for writeAlarmField to give them from; 33000, or
    // 33002 when the FDN map could not be read. clearBuffer forgets them.
    long loadFdnTexts(long rows);
    void writeAlarmField(long row, bool keepIntFdn, Tolvfm::AlmRecord_t& record);
    void bindInserter(SAInserterHelper* inserter, const Tolvfm::AlmRecord_t& record);
    void bindBulkInserter(SABulkInserterHelper* inserter);
    void bindAlarmField(long row, const Tolvfm::AlmRecord_t& record);
    void clearBuffer();
    void unsetNull();

    void bindSelector(SABulkReaderHelper* reader, const std::string& table);
    void bindSelector(SABulkReaderHelper* reader, const std::string& logTable,
                      const std::string& listTable);

    // Appends the binder of each name (any case) to the selected list. A name
    // without a binder selects nothing and makes the answer false: the caller's
    // SELECT would then no longer line up with the buffers.
    bool setSelectField(const std::list<std::string>& names);
    void cleanSelectField();
    long getSelectedCount() const { return static_cast<long>(_selected.size()); }

    std::string getLogName() const { return _logName; }
    long getBufferSize() const;
    long getBinderCount() const { return static_cast<long>(_binders.size()); }

  private:
    static bool isAlarmListTableField(const std::string& column);
    const std::vector<QNFMAlarmLogFieldBinder*>& readBinders() const {
        return _selected.empty() ? _binders : _selected;
    }

    std::string _logName;
    std::vector<QNFMAlarmLogFieldBinder*> _binders;   // owned
    std::vector<QNFMAlarmLogFieldBinder*> _selected;  // not owned
    // The texts of the identifiers of the rows in the buffers, once loaded.
    std::map<long, std::string> _fdnTexts;
    bool _fdnTextsLoaded = false;
};

#pragma GCC visibility pop

#endif  // ALARMDB_QNFMALARMLOGFIELDBINDERMANAGER_H_
