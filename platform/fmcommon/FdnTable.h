// The table behind the FDN map, tbl_fdn_mgr (fdnid long not null, the key;
// fdnname string(255) not null, unique): its creation, and the statements
// that read identifiers and names and give new names their identifiers. Sets
// of names or identifiers go in IN lists of a few fixed sizes, so each
// engine prepares one text per size, and each statement is prepared once on
// its connection. The statements throw SAException.
#ifndef PLATFORM_FMCOMMON_FDNTABLE_H_
#define PLATFORM_FMCOMMON_FDNTABLE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sqlaccess/SQLAccess.h"

namespace Tolvfm {
namespace fdntable {

extern const char* const FDN_TABLE;

// The statements over the table on one connection, which outlives them.
class FdnTable {
  public:
    explicit FdnTable(SAConnection* conn);
    ~FdnTable();
    FdnTable(const FdnTable&) = delete;
    FdnTable& operator=(const FdnTable&) = delete;

    // Creates the table and its unique index on fdnname when they are
    // missing; one that another process made at the same moment is an
    // existing one. Without the index the table cannot be used. The
    // connection has no open transaction.
    void ensureTable();

    // Adds to ids the identifier of each name that the table holds.
    void readIds(const std::vector<std::string>& names, std::map<std::string, long>& ids);
    // Adds to texts the name of each identifier that the table holds.
    void readNames(const std::vector<long>& ids, std::map<long, std::string>& texts);
    // Gives the names that have no identifier one, in one short transaction
    // of its own, and adds every name of the list to ids. A name that
    // another process numbered first keeps that process's identifier.
    void assignIds(const std::vector<std::string>& names, std::map<std::string, long>& ids);

    // The name of the identifier, "" when the table has none.
    std::string nameOf(long id);

    enum ListKind { IDS_BY_NAME, NAMES_BY_ID, NUMBERING, LIST_KINDS };
    static const size_t SIZE_KINDS = 4;

  private:
    // The statement of that kind for lists of that size kind, prepared once.
    SACommand& listCommand(ListKind kind, size_t sizeKind);
    template <class Value, class OnRow>
    void runInLists(ListKind kind, const std::vector<Value>& values, OnRow onRow);
    std::vector<std::string> numberOnce(const std::vector<std::string>& names, long& next,
                                        std::map<std::string, long>& ids);
    long highestId();

    SAConnection* m_conn;
    std::unique_ptr<SACommand> m_lists[LIST_KINDS][SIZE_KINDS];
    std::unique_ptr<SACommand> m_nameOf;
};

}  // namespace fdntable
}  // namespace Tolvfm

#endif  // PLATFORM_FMCOMMON_FDNTABLE_H_
