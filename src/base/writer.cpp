/*
 * Writes text to a C stream, failing when fwrite takes fewer bytes.
 */
#include "base/writer.h"

namespace velnor {

Status StreamWriter::write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
    return Error("не удалось записать вывод");
  }
  return {};
}

}  // namespace velnor
