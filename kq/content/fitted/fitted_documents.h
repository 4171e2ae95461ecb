// The fitted weapon era documents: the version 1 and version 2 envelopes and the history of
// earlier envelopes, each read from its strict value (an object of exactly its keys, every key
// required, or the array of its values in declaration order). The readers give no meaning to
// any value; the history check does.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::fitted {

inline constexpr std::string_view kEra1Schema = "velquor.v4.fitted-weapon-era/1";
inline constexpr std::string_view kEra2Schema = "velquor.v4.fitted-weapon-era/2";
inline constexpr std::string_view kHistorySchema = "velquor.v4.fitted-weapon-history/1";

// The first envelope of a line: its base and its art.
struct Era1 {
  std::string schema;
  FilePin predecessor;  // the stable base
  FilePin art;
};

// A replacing envelope: its base, the digest text of the envelope it replaces, its art and the
// history of every envelope before it.
struct Era2 {
  std::string schema;
  FilePin base;
  std::string predecessor_sha256;
  FilePin art;
  FilePin history;
};

// One earlier envelope and its art, each in canonical base64.
struct HistoryEntry {
  std::string art_base64;
  std::string envelope_base64;
};

// Every earlier envelope, oldest first.
struct History {
  std::string schema;
  std::vector<HistoryEntry> entries;
};

Result<Era1> fitted_era1_from_value(const json::Value& value);
Result<Era2> fitted_era2_from_value(const json::Value& value);
Result<History> fitted_history_from_value(const json::Value& value);
Result<HistoryEntry> fitted_history_entry_from_value(const json::Value& value);

// Whether an envelope value is read as version 1: an object whose `schema` is exactly the
// version 1 id. Every other value is read as version 2.
bool is_era1_value(const json::Value& value);

json::Value serialize_history_entry(const HistoryEntry& entry);
json::Value serialize_fitted_history(const History& history);

// The one accepted text of a history holding exactly `entries`: the compact text of its value
// (`entries` before `schema`, each entry `art_base64` before `envelope_base64`) and a line feed.
std::string canonical_history_text(std::span<const HistoryEntry> entries);

}  // namespace kq::content::fitted

template <>
struct kq::json::Fields<kq::content::fitted::Era1> {
  using T = kq::content::fitted::Era1;
  static constexpr std::string_view name = "Era1";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("predecessor", &T::predecessor), field("art", &T::art)};
};

template <>
struct kq::json::Fields<kq::content::fitted::Era2> {
  using T = kq::content::fitted::Era2;
  static constexpr std::string_view name = "Era2";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("base", &T::base),
                 field("predecessor_sha256", &T::predecessor_sha256), field("art", &T::art),
                 field("history", &T::history)};
};

template <>
struct kq::json::Fields<kq::content::fitted::HistoryEntry> {
  using T = kq::content::fitted::HistoryEntry;
  static constexpr std::string_view name = "HistoryEntry";
  static constexpr auto list =
      FieldList{field("art_base64", &T::art_base64), field("envelope_base64", &T::envelope_base64)};
};

template <>
struct kq::json::Fields<kq::content::fitted::History> {
  using T = kq::content::fitted::History;
  static constexpr std::string_view name = "History";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("entries", &T::entries)};
};
