/*
 * Opens the SQLite shared library at run time and fills one process-wide table with the addresses
 * of its functions. The first call of loadSqlite() does the work, and later calls get the same
 * stored result, be it the table or the error. sqliteApi() hands out that table without any check,
 * so it must come after a load that succeeded.
 */
#include "sqlite/sqlite_library.h"

#include <string>

#include "base/settings.h"
#include "base/shared_library.h"

namespace velnor {

namespace {

SqliteApi api;

}  // namespace

Result<const SqliteApi*> loadSqlite() {
  // The initializer of a function-local static runs once, even when several threads arrive
  // together: the others wait for it. A failure is kept too, so a later call reports the same
  // error without trying again.
  static const Result<const SqliteApi*> loaded = []() -> Result<const SqliteApi*> {
    std::string name(sqliteLibrary());
    std::string why;
    void* library = openSharedLibrary(name, why);
    if (library == nullptr) return Error("cannot load " + name + (why.empty() ? "" : ": " + why));
    // The chain stops at the first symbol that does not resolve, which leaves the later pointers
    // null. A new member of SqliteApi needs its own line here, or it stays null although the load
    // succeeds.
    bool ok = resolveSymbol(library, "sqlite3_open_v2", api.open_v2) &&
              resolveSymbol(library, "sqlite3_close_v2", api.close_v2) &&
              resolveSymbol(library, "sqlite3_busy_handler", api.busy_handler) &&
              resolveSymbol(library, "sqlite3_progress_handler", api.progress_handler) &&
              resolveSymbol(library, "sqlite3_errcode", api.errcode) &&
              resolveSymbol(library, "sqlite3_errmsg", api.errmsg) &&
              resolveSymbol(library, "sqlite3_errstr", api.errstr) &&
              resolveSymbol(library, "sqlite3_get_autocommit", api.get_autocommit) &&
              resolveSymbol(library, "sqlite3_prepare_v2", api.prepare_v2) &&
              resolveSymbol(library, "sqlite3_prepare_v3", api.prepare_v3) &&
              resolveSymbol(library, "sqlite3_finalize", api.finalize) &&
              resolveSymbol(library, "sqlite3_reset", api.reset) &&
              resolveSymbol(library, "sqlite3_clear_bindings", api.clear_bindings) &&
              resolveSymbol(library, "sqlite3_bind_parameter_count", api.bind_parameter_count) &&
              resolveSymbol(library, "sqlite3_bind_text64", api.bind_text64) &&
              resolveSymbol(library, "sqlite3_bind_null", api.bind_null) &&
              resolveSymbol(library, "sqlite3_step", api.step) &&
              resolveSymbol(library, "sqlite3_column_count", api.column_count) &&
              resolveSymbol(library, "sqlite3_column_type", api.column_type) &&
              resolveSymbol(library, "sqlite3_column_text", api.column_text) &&
              resolveSymbol(library, "sqlite3_column_bytes", api.column_bytes);
    if (!ok) return Error(name + ": missing SQLite functions");
    return &api;
  }();
  return loaded;
}

const SqliteApi& sqliteApi() { return api; }

}  // namespace velnor
