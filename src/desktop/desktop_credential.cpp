#include "desktop/desktop_credential.h"

#include "base/fs.h"
#include "service/catalogue.h"
#include "store/connection_record.h"

namespace velnor {

Status requireDesktopCredentialPipe(int fd) {
  if (isPipeOrSocket(fd)) return {};
  return Error("вывод ключа доступен только через канал помощника авторизации приложения");
}

Status desktopCredential(const StateDir& state, const ClientInfo& client, Writer& out) {
  Result<ConnectionRecord> record = readConnectionRecord(state, client.id);
  if (!record || !keyValid(record->key)) return Error("ключ Velnor отсутствует или недействителен");
  return out.write(record->key + "\n");
}

}  // namespace velnor
