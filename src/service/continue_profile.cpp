#include "service/continue_profile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/fs.h"
#include "base/hex.h"
#include "base/path.h"
#include "base/utf8.h"
#include "store/private_file.h"

namespace velnor {

namespace {

// Characters written as \u or \U escapes instead of themselves: Unicode's control
// (Cc above DEL), format (Cf), surrogate (Cs), private-use (Co) and separator
// (Zs, Zl, Zp) characters, except the ordinary space, plus the noncharacters
// U+FDD0..U+FDEF (those ending in FFFE or FFFF are caught by rule below). These
// are the characters that are invisible or that change the look of a line in an
// editor: U+00A0 no-break space, U+200B zero-width space, U+202E right-to-left
// override, U+2028 line separator, U+FEFF byte order mark. Unassigned code points
// are written as themselves: the table does not track each Unicode version.
struct CodeRange {
  char32_t first;
  char32_t last;
};

constexpr std::array<CodeRange, 27> kNonPrintable{{
    {0x0080, 0x009F},    // C1 controls, U+0085 next line among them
    {0x00A0, 0x00A0},    // no-break space
    {0x00AD, 0x00AD},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061C, 0x061C},    // Arabic letter mark
    {0x06DD, 0x06DD},    // Arabic end of ayah
    {0x070F, 0x070F},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},    // Arabic disputed end of ayah
    {0x1680, 0x1680},    // Ogham space mark
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x2000, 0x200F},    // en quad .. hair space, zero-width space and joiners, LRM, RLM
    {0x2028, 0x202F},    // line and paragraph separators, bidi embeddings, narrow no-break space
    {0x205F, 0x2064},    // medium mathematical space, word joiner, invisible operators
    {0x2066, 0x206F},    // bidi isolates, deprecated format characters
    {0x3000, 0x3000},    // ideographic space
    {0xD800, 0xDFFF},    // surrogates (never reached from valid UTF-8)
    {0xE000, 0xF8FF},    // private use area
    {0xFDD0, 0xFDEF},    // noncharacters
    {0xFEFF, 0xFEFF},    // byte order mark, zero-width no-break space
    {0xFFF9, 0xFFFB},    // interlinear annotation
    {0x110BD, 0x110BD},  // Kaithi number sign
    {0x110CD, 0x110CD},  // Kaithi number sign above
    {0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol format controls
    {0xE0001, 0xE007F},  // language tag and tag characters
}};

bool printable(char32_t c) {
  if (c >= 0xF0000) return false;            // supplementary private use planes
  if ((c & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF in every plane
  return std::none_of(kNonPrintable.begin(), kNonPrintable.end(),
                      [c](const CodeRange& r) { return c >= r.first && c <= r.last; });
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += lowerHexDigit(value >> shift);
}

constexpr std::string_view kEditedOnSave =
    "профиль Continue изменён после подключения; сохраните его и отключите Velnor перед повторной настройкой";
constexpr std::string_view kEditedOnRestore =
    "профиль Continue изменён вручную; автоматическое восстановление остановлено. Исходный профиль: ";

// The first line of every managed profile.
constexpr std::string_view kManagedHeader =
    "# Managed by Velnor Connect. Previous profile is preserved for disconnect.\n";

// A file's bytes; nothing when it does not exist.
Result<std::optional<std::string>> readIfPresent(const std::string& path) {
  auto bytes = readFile(path);
  if (bytes.ok()) return std::optional<std::string>(std::move(*bytes));
  if (bytes.error().is(errNotExist)) return std::optional<std::string>();
  return bytes.error();
}

// The three files of the protocol as found; a missing file holds nothing.
struct ContinueFiles {
  std::optional<std::string> profile, original, generated;
};

Result<ContinueFiles> readContinueFiles(const StateDir& state) {
  ContinueFiles files;
  for (auto [path, into] :
       {std::pair{state.continueGenerated(), &files.generated}, std::pair{state.continueProfile(), &files.profile},
        std::pair{state.continueOriginal(), &files.original}}) {
    auto bytes = readIfPresent(path);
    if (!bytes.ok()) return bytes.error();
    *into = std::move(*bytes);
  }
  return files;
}

// True when the kept original is what the profile holds now (an empty original
// standing for no profile).
bool originalInPlace(const ContinueFiles& f) {
  return f.original && (f.profile ? *f.profile == *f.original : f.original->empty());
}

enum class ContinueState {
  unmanaged,    // no generated file
  managed,      // the profile is the generated file
  userInPlace,  // the user's own profile is in place, its backups still kept
  edited,       // anything else: the managed profile was changed or deleted by hand
};

// The writes of a save and of a disconnect are ordered so that a stop after
// any one of them leaves one of the first three states. A save writes the
// generated file before the profile and, in the managed state, first puts the
// user's profile back; a disconnect puts it back before it drops the backups.
// So a stop part-way leaves either the managed profile with its copy, or the
// user's own profile with its backup (userInPlace), which the next save or
// disconnect carries on from.
ContinueState stateOf(const ContinueFiles& f) {
  if (!f.generated) return ContinueState::unmanaged;
  if (f.profile && *f.profile == *f.generated) return ContinueState::managed;
  if (originalInPlace(f)) return ContinueState::userInPlace;
  return ContinueState::edited;
}

// Removes a file; one that is already gone is fine.
Status removeIfPresent(const std::string& path) {
  Status removed = removeFile(path);
  if (!removed.ok() && removed.error().is(errNotExist)) return {};
  return removed;
}

// Puts the profile back to `original` (deleting it when that is empty).
Status putBack(const StateDir& state, const std::string& original) {
  if (!original.empty()) return writePrivate(state.continueProfile(), original);
  return removeIfPresent(state.continueProfile());
}

}  // namespace

std::string yamlQuote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\a':
        out += "\\a";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\v':
        out += "\\v";
        ++i;
        continue;
      default:
        break;
    }
    const auto decoded = decodeUtf8(text.substr(i));
    if (!decoded || decoded->code < 0x20 || decoded->code == 0x7F) {
      out += "\\x";
      appendHex(out, byte, 2);
      ++i;
      continue;
    }
    if (printable(decoded->code)) {
      out.append(text.substr(i, decoded->length));
    } else if (decoded->code <= 0xFFFF) {
      out += "\\u";
      appendHex(out, decoded->code, 4);
    } else {
      out += "\\U";
      appendHex(out, decoded->code, 8);
    }
    i += decoded->length;
  }
  out += '"';
  return out;
}

namespace {

// The profile's eleven lines, with `apiKey` as the text after "apiKey: ".
std::string profileText(std::string_view apiKey, std::string_view modelId, std::string_view base) {
  std::string name = "Velnor · ";
  name += modelId;
  std::string apiBase(base);
  apiBase += "/v1";
  std::string out;
  out += kManagedHeader;
  out += "name: Velnor\n";
  out += "version: 1.0.0\n";
  out += "schema: v1\n";
  out += "models:\n";
  out += "  - name: " + yamlQuote(name) + "\n";
  out += "    provider: openai\n";
  out += "    model: " + yamlQuote(modelId) + "\n";
  out += "    apiBase: " + yamlQuote(apiBase) + "\n";
  out += "    apiKey: ";
  out += apiKey;
  out += "\n";
  out += "    roles: [chat, edit, apply]\n";
  return out;
}

}  // namespace

std::string continueProfile(std::string_view key, std::string_view modelId, std::string_view base) {
  // The editor extension reads the key from its profile, so it is written there in full.
  return profileText(yamlQuote(key), modelId, base);
}

std::string continueCliConfig(std::string_view modelId, std::string_view base) {
  return profileText(kContinueCliKeyReference, modelId, base);
}

Status configureContinue(const StateDir& state, std::string_view key, std::string_view modelId, std::string_view base) {
  auto files = readContinueFiles(state);
  if (!files.ok()) return files.error();
  const ContinueState found = stateOf(*files);
  if (found == ContinueState::edited) return Error(std::string(kEditedOnSave));
  // Refused before anything is written, as writing the profile would be.
  if (auto info = lstatPath(state.continueProfile()); info.ok() && info->isLink) {
    return Error(std::string(kLinkRefused));
  }

  if (found == ContinueState::managed && files->original) {
    if (Status s = putBack(state, *files->original); !s.ok()) return s;
  } else if (found == ContinueState::unmanaged) {
    // The current profile is the user's own and is kept aside, except that a
    // kept original is never replaced by a managed profile (one left behind
    // after generated.yaml was removed by hand).
    const bool managedText = files->profile && files->profile->starts_with(kManagedHeader);
    if (!(files->original && managedText)) {
      if (Status s = writePrivate(state.continueOriginal(), files->profile.value_or("")); !s.ok()) return s;
    }
  }

  const std::string text = continueProfile(key, modelId, base);
  if (Status s = writePrivate(state.continueGenerated(), text); !s.ok()) return s;
  return writePrivate(state.continueProfile(), text);
}

Status restoreContinue(const StateDir& state) {
  auto files = readContinueFiles(state);
  if (!files.ok()) return files.error();
  switch (stateOf(*files)) {
    case ContinueState::unmanaged:
      // A save that stopped before its generated copy leaves only a backup of
      // the profile that is still in place.
      if (originalInPlace(*files)) return removeIfPresent(state.continueOriginal());
      return {};
    case ContinueState::edited:
      return Error(std::string(kEditedOnRestore) + state.continueOriginal());
    case ContinueState::managed:
      if (!files->original) return systemError("open", state.continueOriginal(), ENOENT);
      if (Status s = putBack(state, *files->original); !s.ok()) return s;
      break;
    case ContinueState::userInPlace:
      break;
  }
  if (Status s = removeFile(state.continueGenerated()); !s.ok()) return s;
  return removeIfPresent(state.continueOriginal());
}

}  // namespace velnor
