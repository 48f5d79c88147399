// Connections kept outside the pool, opened from its data source, closed
// together with it: their owner registers a listener, and
// CDBMaintain::Shutdown calls every listener before it closes the pool, so
// that the database file alone holds what was committed.
#ifndef PLATFORM_DBCOMMON_POOLCLOSELISTENERS_H_
#define PLATFORM_DBCOMMON_POOLCLOSELISTENERS_H_

#include <functional>

#pragma GCC visibility push(default)

namespace Tolvfmdb {

// Registers a listener for every later shut-down; it stays registered. A
// listener runs while Shutdown holds the pool's lock, after GetDBPool and
// GetDatabaseRef answer null: it must not call Init or Shutdown, nor wait for
// a thread that does.
void addPoolCloseListener(std::function<void()> listener);

// Calls every listener, in the order registered (CDBMaintain::Shutdown).
void notifyPoolClose();

}  // namespace Tolvfmdb

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_POOLCLOSELISTENERS_H_
