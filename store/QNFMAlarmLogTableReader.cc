// Reads a bulk reader's result block by block into pooled column buffers.
#include "QNFMAlarmLogTableReader.h"

#include <dbcommon/BulkHelpers.h>

#include "FMDBResultCode.h"
#include "FMDBStringConst.h"
#include "QNFMAlarmLogFieldBinderManager.h"

namespace {
// Rows of one block.
const long READER_BLOCK_ROWS = 200;
// What a cleared masked alarm reports as its clearing operator and clear type.
const long MASKED_CLEAR_OPERATOR = -2;
const long MASKED_CLEAR_TYPE = 1;
}  // namespace

QNFMAlarmLogTableReader::QNFMAlarmLogTableReader(const std::string& logName,
                                                 SABulkReaderHelper* reader)
    : QNFMAlarmLogTableOperator(logName, READER_BLOCK_ROWS),
      _bulkReader(reader),
      _rows(0),
      _cursor(0),
      _bound(true) {
    _binderManager->bindBulkReader(_bulkReader);
}

QNFMAlarmLogTableReader::QNFMAlarmLogTableReader(const std::string& logName,
                                                 SABulkReaderHelper* reader,
                                                 const std::list<std::string>& fieldNames)
    : QNFMAlarmLogTableOperator(logName, READER_BLOCK_ROWS),
      _bulkReader(reader),
      _rows(0),
      _cursor(0),
      _bound(false) {
    // Buffers that do not line up with the SELECT would put values into the
    // wrong members: such a reader reads nothing and reports itself invalid.
    _bound = _binderManager->setSelectField(fieldNames);
    if (_bound)
        _binderManager->bindBulkReader(_bulkReader);
}

QNFMAlarmLogTableReader::~QNFMAlarmLogTableReader() {
    _binderManager->cleanSelectField();
}

long QNFMAlarmLogTableReader::getAlarm(Tolvfm::AlmRecord_t& record, bool keepIntFdn) {
    if (!_bound)
        return -1;
    if (_fdnFailed)
        return -1;
    if (_cursor >= _rows) {
        _binderManager->clearBuffer();
        _cursor = 0;
        _fdnTextsLoaded = false;
        _rows = _bulkReader->fetch();
        if (_rows < 1)
            return -1;
    }
    // The block's FDN texts as one set, when the first record wants them. A
    // record without its texts is no record: the read has failed.
    if (!keepIntFdn && !_fdnTextsLoaded) {
        if (_binderManager->loadFdnTexts(_rows) != FMDB_SUCCESS) {
            _fdnFailed = true;
            return -1;
        }
        _fdnTextsLoaded = true;
    }
    _binderManager->writeAlarmField(_cursor, keepIntFdn, record);
    ++_cursor;
    return 0;
}

long QNFMAlarmLogTableReader::getBatchAlarm(std::list<Tolvfm::AlmRecord_t>& records) {
    Tolvfm::AlmRecord_t record(_binderManager->getLogName());
    const long defaultClearType = record.getClearType();
    const bool masked = _binderManager->getLogName() == Tolvfmdb::TBL_MASK_ALM;
    for (;;) {
        long r = getAlarm(record, false);
        if (r != 0)
            return r;
        if (masked && record.getIsCleared() == 1) {
            record.setClearOperator(MASKED_CLEAR_OPERATOR);
            record.setClearType(MASKED_CLEAR_TYPE);
        }
        records.push_back(record);
        // Both marks belong to that record alone, not to the rows after it.
        record.setClearOperator(0);
        record.setClearType(defaultClearType);
        if (records.size() >= static_cast<size_t>(_rows))
            return 0;
    }
}

bool QNFMAlarmLogTableReader::isReaderValid() const {
    return _bound && !_fdnFailed && _bulkReader->isValid();
}
