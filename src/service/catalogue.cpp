// Placeholder until the service connection lands.
#include "service/catalogue.h"

namespace velnor {
bool keyValid(std::string_view) { return false; }
std::string keyPrefixMessage() { return "не реализовано"; }
std::string resolveBase(std::span<const std::string_view> candidates) { return std::string(candidates[0]); }
Result<std::vector<model>> fetchModels(std::string_view, std::string_view) { return Error("проверка ключа ещё не реализована"); }
std::vector<model> clientModels(std::string_view, const std::vector<model>& models) { return models; }
Result<connection> connectionModels(std::string_view, std::string_view) { return Error("проверка ключа ещё не реализована"); }
}  // namespace velnor
