#include "sqlite/sqlite_log_batch.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "sqlite/sqlite_library.h"

namespace velnor {

namespace {

constexpr int kFrameHeaderBytes = 24;

// The frames kept for one write-ahead log: `size` contiguous bytes that belong
// at `start`. The buffer is made when the log is opened, so that keeping a
// write never allocates (nothing may throw back into SQLite).
struct LogBatch {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  sqlite3_int64 start = 0;
  sqlite3_int64 writtenTo = -1;  // where the last write handed over ended
  bool pageDue = false;          // the last kept write was a frame header
  bool commitFrame = false;      // ...and that header ends a transaction

  sqlite3_int64 end() const { return start + static_cast<sqlite3_int64>(size); }
};

// Our file object. SQLite allocates the layer's szOsFile bytes: this struct,
// then the default layer's own file object at `real`.
struct LayeredFile {
  sqlite3_file base;      // must come first: SQLite sees only this
  sqlite3_file* real;
  LogBatch* batch;        // only for a write-ahead log
};

constexpr std::size_t kRealOffset = (sizeof(LayeredFile) + 15) & ~std::size_t{15};

// The default layer, found when this one is registered.
sqlite3_vfs* lower = nullptr;

LayeredFile* layered(sqlite3_file* file) { return reinterpret_cast<LayeredFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return layered(file)->real; }

// Writes out the kept frames; on failure they are dropped and the write's
// error is given.
int flush(LayeredFile* file) {
  LogBatch* batch = file->batch;
  if (batch == nullptr || batch->size == 0) return SQLITE_OK;
  int rc = file->real->pMethods->xWrite(file->real, batch->bytes.get(), static_cast<int>(batch->size), batch->start);
  batch->size = 0;
  batch->pageDue = false;
  batch->commitFrame = false;
  return rc;
}

int layerClose(sqlite3_file* file) {
  LayeredFile* f = layered(file);
  int flushed = flush(f);
  int rc = f->real->pMethods->xClose(f->real);
  delete f->batch;
  f->batch = nullptr;
  return flushed != SQLITE_OK ? flushed : rc;
}

int layerRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (int rc = flush(layered(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xRead(real(file), out, amount, offset);
}

// Keeps the write when it is a frame header or the page after one, appended to
// what is kept; anything else is written through after the kept frames.
int layerWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  LayeredFile* f = layered(file);
  LogBatch* batch = f->batch;
  if (batch != nullptr) {
    // A new frame's header starts where the log's last write ended. SQLite
    // also writes lone headers elsewhere, when it rewrites the checksums of
    // frames already written; those are not followed by a page and go through.
    const bool follows = offset == batch->writtenTo && (batch->size == 0 || offset == batch->end());
    const std::size_t size = static_cast<std::size_t>(amount);
    const bool fits = batch->size + size <= kLogBatchBytes;
    batch->writtenTo = offset + amount;
    if (follows && fits && (batch->pageDue || amount == kFrameHeaderBytes)) {
      if (batch->size == 0) batch->start = offset;
      const auto* bytes = static_cast<const unsigned char*>(data);
      std::memcpy(batch->bytes.get() + batch->size, bytes, size);
      batch->size += size;
      if (batch->pageDue) {
        batch->pageDue = false;
        if (batch->commitFrame) return flush(f);
        return SQLITE_OK;
      }
      batch->pageDue = true;
      // Bytes 4 to 7 of a frame header hold the database size after a
      // commit, and zero in every other frame.
      batch->commitFrame = bytes[4] != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0;
      return SQLITE_OK;
    }
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
  }
  return f->real->pMethods->xWrite(f->real, data, amount, offset);
}

int layerTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = flush(layered(file)); rc != SQLITE_OK) return rc;
  if (layered(file)->batch != nullptr) layered(file)->batch->writtenTo = -1;
  return real(file)->pMethods->xTruncate(real(file), size);
}

int layerSync(sqlite3_file* file, int flags) {
  if (int rc = flush(layered(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xSync(real(file), flags);
}

int layerFileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = flush(layered(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xFileSize(real(file), size);
}

int layerLock(sqlite3_file* file, int level) { return real(file)->pMethods->xLock(real(file), level); }
int layerUnlock(sqlite3_file* file, int level) { return real(file)->pMethods->xUnlock(real(file), level); }
int layerCheckReservedLock(sqlite3_file* file, int* out) {
  return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int layerFileControl(sqlite3_file* file, int op, void* arg) {
  if (int rc = flush(layered(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int layerSectorSize(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }
int layerDeviceCharacteristics(sqlite3_file* file) {
  return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int layerShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return real(file)->pMethods->xShmMap(real(file), region, size, extend, out);
}
int layerShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void layerShmBarrier(sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); }
int layerShmUnmap(sqlite3_file* file, int deleteFlag) {
  return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int layerFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  if (int rc = flush(layered(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xFetch(real(file), offset, amount, out);
}
int layerUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

// One table per version of the methods, so that a file offers exactly what the
// default layer's file offers (SQLite asks the version before using shared
// memory or memory mapping).
sqlite3_io_methods methodsOfVersion(int version) {
  sqlite3_io_methods m{};
  m.iVersion = version;
  m.xClose = layerClose;
  m.xRead = layerRead;
  m.xWrite = layerWrite;
  m.xTruncate = layerTruncate;
  m.xSync = layerSync;
  m.xFileSize = layerFileSize;
  m.xLock = layerLock;
  m.xUnlock = layerUnlock;
  m.xCheckReservedLock = layerCheckReservedLock;
  m.xFileControl = layerFileControl;
  m.xSectorSize = layerSectorSize;
  m.xDeviceCharacteristics = layerDeviceCharacteristics;
  if (version >= 2) {
    m.xShmMap = layerShmMap;
    m.xShmLock = layerShmLock;
    m.xShmBarrier = layerShmBarrier;
    m.xShmUnmap = layerShmUnmap;
  }
  if (version >= 3) {
    m.xFetch = layerFetch;
    m.xUnfetch = layerUnfetch;
  }
  return m;
}

const sqlite3_io_methods kMethods[] = {methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3)};

// `name` is declared sqlite3_filename in newer headers: the same const char*,
// spelled so that older headers build too.
int layerOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* f = new (file) LayeredFile{};
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  std::memset(f->real, 0, static_cast<std::size_t>(lower->szOsFile));
  int rc = lower->xOpen(lower, name, f->real, flags, outFlags);
  const sqlite3_io_methods* methods = f->real->pMethods;
  if (methods == nullptr) return rc;  // nothing to close
  f->base.pMethods = &kMethods[(methods->iVersion < 1 ? 1 : methods->iVersion > 3 ? 3 : methods->iVersion) - 1];
  if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) != 0) {
    f->batch = new (std::nothrow) LogBatch;
    if (f->batch == nullptr) return SQLITE_NOMEM;
    f->batch->bytes.reset(new (std::nothrow) unsigned char[kLogBatchBytes]);
    if (f->batch->bytes == nullptr) return SQLITE_NOMEM;
  }
  return rc;
}

// The layer's calls that concern no open file go straight to the default one.
int layerDelete(sqlite3_vfs*, const char* name, int syncDir) { return lower->xDelete(lower, name, syncDir); }
int layerAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return lower->xAccess(lower, name, flags, out);
}
int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return lower->xFullPathname(lower, name, size, out);
}
void* layerDlOpen(sqlite3_vfs*, const char* name) { return lower->xDlOpen(lower, name); }
void layerDlError(sqlite3_vfs*, int size, char* out) { lower->xDlError(lower, size, out); }
void (*layerDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
  return lower->xDlSym(lower, library, symbol);
}
void layerDlClose(sqlite3_vfs*, void* library) { lower->xDlClose(lower, library); }
int layerRandomness(sqlite3_vfs*, int size, char* out) { return lower->xRandomness(lower, size, out); }
int layerSleep(sqlite3_vfs*, int micros) { return lower->xSleep(lower, micros); }
int layerCurrentTime(sqlite3_vfs*, double* out) { return lower->xCurrentTime(lower, out); }
int layerGetLastError(sqlite3_vfs*, int size, char* out) {
  return lower->xGetLastError != nullptr ? lower->xGetLastError(lower, size, out) : 0;
}
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return lower->xCurrentTimeInt64(lower, out);
}

}  // namespace

Status registerLogBatchVfs() {
  static const Status registered = []() -> Status {
    if (Result<const SqliteApi*> loaded = loadSqlite(); !loaded.ok()) return loaded.error();
    const SqliteApi& api = sqliteApi();
    sqlite3_vfs* found = api.vfs_find(nullptr);
    if (found == nullptr) return Error("sqlite: no default file layer");
    lower = found;
    static sqlite3_vfs vfs{};
    vfs.iVersion = found->iVersion >= 2 && found->xCurrentTimeInt64 != nullptr ? 2 : 1;
    vfs.szOsFile = static_cast<int>(kRealOffset) + found->szOsFile;
    vfs.mxPathname = found->mxPathname;
    vfs.zName = kLogBatchVfs;
    vfs.xOpen = layerOpen;
    vfs.xDelete = layerDelete;
    vfs.xAccess = layerAccess;
    vfs.xFullPathname = layerFullPathname;
    vfs.xDlOpen = layerDlOpen;
    vfs.xDlError = layerDlError;
    vfs.xDlSym = layerDlSym;
    vfs.xDlClose = layerDlClose;
    vfs.xRandomness = layerRandomness;
    vfs.xSleep = layerSleep;
    vfs.xCurrentTime = layerCurrentTime;
    vfs.xGetLastError = layerGetLastError;
    if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = layerCurrentTimeInt64;
    int rc = api.vfs_register(&vfs, 0);
    if (rc != SQLITE_OK) return Error(std::string("sqlite: ") + api.errstr(rc));
    return {};
  }();
  return registered;
}

}  // namespace velnor
