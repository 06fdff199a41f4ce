// Placeholder until connection records land.
#include "service/connection.h"

namespace velnor {
Status saveConnection(std::string_view, std::string_view, std::string_view, std::string_view, const std::vector<model>&) { return Error("сохранение подключения ещё не реализовано"); }
Status setupFiles(std::string_view, std::string_view, std::string_view, std::string_view) { return Error("сохранение подключения ещё не реализовано"); }
Status removeConnection(std::string_view) { return Error("отключение ещё не реализовано"); }
}  // namespace velnor
