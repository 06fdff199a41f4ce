#pragma once
// The SQLite library, loaded when the first database is opened rather than at
// start, so that commands which never open a database map nothing more than
// before. Only sqlite.cpp calls through it.

#include <sqlite3.h>

#include "base/error.h"

namespace velnor {

struct SqliteApi {
  decltype(&sqlite3_open_v2) open_v2 = nullptr;
  decltype(&sqlite3_close_v2) close_v2 = nullptr;
  decltype(&sqlite3_busy_handler) busy_handler = nullptr;
  decltype(&sqlite3_progress_handler) progress_handler = nullptr;
  decltype(&sqlite3_errcode) errcode = nullptr;
  decltype(&sqlite3_errmsg) errmsg = nullptr;
  decltype(&sqlite3_errstr) errstr = nullptr;
  decltype(&sqlite3_get_autocommit) get_autocommit = nullptr;
  decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
  decltype(&sqlite3_prepare_v3) prepare_v3 = nullptr;
  decltype(&sqlite3_finalize) finalize = nullptr;
  decltype(&sqlite3_reset) reset = nullptr;
  decltype(&sqlite3_clear_bindings) clear_bindings = nullptr;
  decltype(&sqlite3_bind_parameter_count) bind_parameter_count = nullptr;
  decltype(&sqlite3_bind_text64) bind_text64 = nullptr;
  decltype(&sqlite3_bind_null) bind_null = nullptr;
  decltype(&sqlite3_step) step = nullptr;
  decltype(&sqlite3_column_count) column_count = nullptr;
  decltype(&sqlite3_column_type) column_type = nullptr;
  decltype(&sqlite3_column_text) column_text = nullptr;
  decltype(&sqlite3_column_bytes) column_bytes = nullptr;
};

// Loads the library named by the build setting once per process; it stays
// loaded until exit. An error names the library when it cannot be loaded or
// lacks a function.
Result<const SqliteApi*> loadSqlite();

// The loaded library. Only valid once loadSqlite() has succeeded, which every
// handle's existence implies.
const SqliteApi& sqliteApi();

}  // namespace velnor
