// Everything the library uses of the database common library.
#ifndef PLATFORM_DBCOMMON_DBCOMMON_H_
#define PLATFORM_DBCOMMON_DBCOMMON_H_

#include "dbcommon/BulkHelpers.h"
#include "dbcommon/DBMaintain.h"
#include "dbcommon/FMDBTools.h"
#include "dbcommon/FMId2DButil.h"
#include "dbcommon/Guards.h"
#include "dbcommon/PoolCloseListeners.h"
#include "dbcommon/ServiceFlag.h"

#pragma GCC visibility push(default)

#pragma GCC visibility pop

#endif  // PLATFORM_DBCOMMON_DBCOMMON_H_
