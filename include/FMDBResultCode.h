// Result codes answered by the library's database operations, with what each
// means. Not every operation answers one: see the README.
#ifndef ALARMDB_FMDB_RESULT_CODE_H_
#define ALARMDB_FMDB_RESULT_CODE_H_

#pragma GCC visibility push(default)

// 33002, 33031 and 35910 are all failures to reach or read the database, and
// differ in who answers them: 33002 is the general failure of nearly every
// operation (its connection guard, a caught SQL exception, a failed statement,
// a stopping service); 33031 is the failure of a read that did not complete,
// so its out-parameters are incomplete; 35910 comes only from the log-table
// bookkeeping, whose statements are tried three times, and from the batch
// reads, whose reader was no longer valid after its fetch loop.
enum FMDBResultCode : long {
    // done
    FMDB_SUCCESS = 33000,
    // done, but fewer rows changed than expected, or one step of several failed
    FMDB_PARTLY_DONE = 33001,
    // failure: no connection (most operations), SQL exception, failed statement, stopping
    FMDB_DB_FAIL = 33002,
    // bad argument; nothing was done
    FMDB_PARAM_ERROR = 33021,
    // a read did not complete (condition not built, SQL exception, inconsistent rows)
    FMDB_QUERY_FAIL = 33031,
    // an insert gave up after its tries
    FMDB_INSERT_FAIL = 33032,
    // an update statement failed
    FMDB_UPDATE_FAIL = 33033,
    // a delete statement threw
    FMDB_DELETE_FAIL = 33034,
    // a query condition holds more than 250 relations
    FMDB_TOO_MANY_CONDITIONS = 33035,
    // no database connection, where an operation names this code for it (the counts among them)
    FMDB_NO_CONNECTION = 33038,
    // the rule-count query threw
    FMDB_COUNT_FAIL = 33039,
    // an update touched no row
    FMDB_NO_RECORD_TO_UPDATE = 33041,
    // a delete touched no row (most callers take it as success)
    FMDB_NO_RECORD_TO_DELETE = 33042,
    // a requested serial number was not among the records read
    FMDB_RECORD_NOT_QUERIED = 33051,
    // the ADMC rule exists already
    FMDB_ADMC_RULE_EXISTS = 33310,
    // the ADMC rule limit of 2000 is reached
    FMDB_ADMC_RULE_LIMIT = 33311,
    // the object group name is taken
    FMDB_OBJ_GROUP_EXISTS = 33320,
    // the alarm-name group name is taken
    FMDB_NAME_GROUP_EXISTS = 33328,
    // index queries would buffer more than 90,000,000 records
    FMDB_QUERY_BUFFER_FULL = 33710,
    // the target table does not exist
    FMDB_TABLE_NOT_EXIST = 33912,
    // the record was not found
    FMDB_RECORD_NOT_FOUND = 33922,
    // log-table bookkeeping failed three tries, or a batch reader went invalid after fetching
    FMDB_DB_ERROR = 35910,
};

// Every trace of the library goes to this module.
const int FMDB_TRACE_MODULE = 16;

#pragma GCC visibility pop

#endif  // ALARMDB_FMDB_RESULT_CODE_H_
