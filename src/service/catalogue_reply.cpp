#include "service/catalogue_reply.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>

#include "base/json.h"
#include "store/model_id.h"

namespace velnor {

namespace {

const char* const kBadReply = "неверный ответ каталога";
const char* const kNoModels = "этому ключу не доступно ни одной модели";

// The fewest reply bytes a kept entry takes: {"id":"x"} and a comma.
constexpr std::size_t kSmallestEntry = 11;

// The list is checked for repeated ids whenever it has grown to this many
// entries, and then whenever it has doubled since the last check.
constexpr std::size_t kFirstRepeatCheck = 1024;

// Drops every entry whose id an earlier entry already has; the rest keep their
// order. O(n log n) whatever the ids are, and needs four bytes per entry.
void dropRepeatedIds(std::vector<Model>& models) {
  std::vector<std::uint32_t> order(models.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&models](std::uint32_t a, std::uint32_t b) {
    int c = models[a].id.compare(models[b].id);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<bool> repeated(models.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (models[order[i]].id == models[order[i - 1]].id) repeated[order[i]] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (!repeated[i]) {
      if (kept != i) models[kept] = std::move(models[i]);
      ++kept;
    }
  }
  models.resize(kept);
}

// Follows the reply's structure and keeps only the entries of its `data` list.
class CatalogueReader : public json::Handler {
 public:
  // The list is reserved for the most entries a reply of this size can hold,
  // so it never moves while it grows: memory it does not fill is never touched.
  explicit CatalogueReader(std::size_t replySize) { models_.reserve(replySize / kSmallestEntry + 1); }

  bool null() override { return value(Token::Null, nullptr); }
  bool boolean(bool) override { return value(Token::Other, nullptr); }
  bool number(std::string) override { return value(Token::Other, nullptr); }
  bool string(std::string text) override { return value(Token::String, &text); }
  bool beginObject() override { return value(Token::Object, nullptr); }
  bool beginArray() override { return value(Token::Array, nullptr); }
  bool endObject() override { return end(); }
  bool endArray() override { return end(); }

  bool key(std::string name) override {
    if (ignored_ > 0) return true;
    if (level_ == Level::Reply) {
      memberIsData_ = json::nameMatches(name, "data");
    } else if (level_ == Level::Entry) {
      field_ = json::nameMatches(name, "id") ? &id_ : json::nameMatches(name, "display_name") ? &name_ : nullptr;
    }
    return true;
  }

  // The cleaned list, once the whole reply has been read.
  Result<std::vector<Model>> take() {
    if (dataBad_) return Error(kBadReply);
    dropRepeatedIds(models_);
    // std::string compares bytes as unsigned values, which is the order wanted.
    std::sort(models_.begin(), models_.end(), [](const Model& a, const Model& b) { return a.id < b.id; });
    if (models_.empty()) return Error(kNoModels);
    return std::move(models_);
  }

 private:
  enum class Token { Null, String, Other, Object, Array };
  // Where the next value stands: the reply itself, a member of the reply, an
  // entry of the data list, a member of an entry.
  enum class Level { Top, Reply, Data, Entry };

  // A text member of an entry: the last member of that name decides.
  struct Field {
    std::string text;
    bool bad = false;  // neither a string nor null
  };

  bool value(Token token, std::string* text) {
    if (ignored_ > 0) return ignore(token);
    switch (level_) {
      case Level::Top:
        if (token == Token::Null) return true;     // reads as an empty catalogue
        if (token != Token::Object) return false;  // not a catalogue reply
        level_ = Level::Reply;
        return true;
      case Level::Reply:
        if (!memberIsData_) return ignore(token);
        // A later `data` member replaces an earlier one.
        models_.clear();
        nextRepeatCheck_ = kFirstRepeatCheck;
        dataBad_ = false;
        if (token == Token::Null) return true;
        if (token == Token::Array) {
          level_ = Level::Data;
          return true;
        }
        dataBad_ = true;
        return ignore(token);
      case Level::Data:
        if (dataBad_) return ignore(token);
        if (token == Token::Null) return true;  // an entry without an id: dropped
        if (token == Token::Object) {
          id_ = {};
          name_ = {};
          field_ = nullptr;
          level_ = Level::Entry;
          return true;
        }
        spoilData();
        return ignore(token);
      case Level::Entry:
        if (field_ == nullptr) return ignore(token);
        field_->bad = token != Token::String && token != Token::Null;
        field_->text = token == Token::String ? std::move(*text) : std::string();
        return ignore(token);
    }
    return false;
  }

  // Skips a value that plays no part; a container is skipped to its end.
  bool ignore(Token token) {
    if (token == Token::Object || token == Token::Array) ++ignored_;
    return true;
  }

  bool end() {
    if (ignored_ > 0) {
      --ignored_;
      return true;
    }
    switch (level_) {
      case Level::Entry:
        finishEntry();
        level_ = Level::Data;
        return true;
      case Level::Data:
        level_ = Level::Reply;
        return true;
      case Level::Reply:
        level_ = Level::Top;
        return true;
      case Level::Top:
        return false;
    }
    return false;
  }

  void finishEntry() {
    if (dataBad_) return;
    if (id_.bad || name_.bad) return spoilData();
    // An entry whose id a client could read as syntax is left out like one without an id.
    if (!modelIdValid(id_.text)) return;
    models_.push_back(Model{std::move(id_.text), std::move(name_.text)});
    if (models_.size() >= nextRepeatCheck_) {
      dropRepeatedIds(models_);
      nextRepeatCheck_ = std::max(kFirstRepeatCheck, 2 * models_.size());
    }
  }

  // The data list holds something that is not a catalogue entry: unless a later
  // `data` member replaces it, the reply is refused.
  void spoilData() {
    dataBad_ = true;
    models_.clear();
  }

  std::vector<Model> models_;
  Level level_ = Level::Top;
  std::size_t ignored_ = 0;  // depth inside a skipped container
  bool memberIsData_ = false;
  bool dataBad_ = false;
  std::size_t nextRepeatCheck_ = kFirstRepeatCheck;
  Field id_;
  Field name_;
  Field* field_ = nullptr;
};

}  // namespace

Result<std::vector<Model>> catalogueFromReply(std::string_view body) {
  CatalogueReader reader(body.size());
  if (!json::scanFirst(body, reader).ok()) return Error(kBadReply);
  return reader.take();
}

}  // namespace velnor
