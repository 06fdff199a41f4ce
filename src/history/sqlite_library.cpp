/*
 * Opens the SQLite shared library at run time and fills one process-wide table of function
 * pointers from it. The first loadSqlite call does the work, and its outcome, table or error, is
 * kept for later calls. sqliteApi returns the same table without loading anything, so loadSqlite
 * must have succeeded before its pointers are used.
 */
#include "history/sqlite_library.h"

#include <dlfcn.h>

#include <string>

#include "base/settings.h"

namespace velnor {

namespace {

SqliteApi api;

template <class F>
bool resolve(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

}  // namespace

Result<const SqliteApi*> loadSqlite() {
  // A function-local static is initialised once even when threads race here; a failure is kept
  // too, so no later call retries.
  static const Result<const SqliteApi*> loaded = []() -> Result<const SqliteApi*> {
    std::string name(sqliteLibrary());
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call; RTLD_LOCAL keeps the
    // library's symbols out of later lookups.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      return Error("cannot load " + name + (why ? std::string(": ") + why : ""));
    }
    // Stops at the first missing name, leaving the slots after it unfilled.
    bool ok = resolve(library, "sqlite3_open_v2", api.open_v2) &&
              resolve(library, "sqlite3_close_v2", api.close_v2) &&
              resolve(library, "sqlite3_busy_timeout", api.busy_timeout) &&
              resolve(library, "sqlite3_errcode", api.errcode) &&
              resolve(library, "sqlite3_errmsg", api.errmsg) &&
              resolve(library, "sqlite3_errstr", api.errstr) &&
              resolve(library, "sqlite3_get_autocommit", api.get_autocommit) &&
              resolve(library, "sqlite3_prepare_v2", api.prepare_v2) &&
              resolve(library, "sqlite3_prepare_v3", api.prepare_v3) &&
              resolve(library, "sqlite3_finalize", api.finalize) &&
              resolve(library, "sqlite3_reset", api.reset) &&
              resolve(library, "sqlite3_clear_bindings", api.clear_bindings) &&
              resolve(library, "sqlite3_bind_parameter_count", api.bind_parameter_count) &&
              resolve(library, "sqlite3_bind_text64", api.bind_text64) &&
              resolve(library, "sqlite3_bind_null", api.bind_null) &&
              resolve(library, "sqlite3_step", api.step) &&
              resolve(library, "sqlite3_column_count", api.column_count) &&
              resolve(library, "sqlite3_column_type", api.column_type) &&
              resolve(library, "sqlite3_column_text", api.column_text) &&
              resolve(library, "sqlite3_column_bytes", api.column_bytes);
    if (!ok) return Error(name + ": missing SQLite functions");
    return &api;
  }();
  return loaded;
}

const SqliteApi& sqliteApi() { return api; }

}  // namespace velnor
