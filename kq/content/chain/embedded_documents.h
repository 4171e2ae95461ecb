// The registry of the content documents compiled into the program. Each document is loaded and
// validated at most once, on first use, by its own loader; the value, or the load's error text,
// stays for good and is handed out on every access. The registry is a value: the program holds
// one built from the compiled-in texts, and tests build their own from other texts.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/content/calendar/realm_calendar.h"
#include "kq/content/goods/goods_registry.h"
#include "kq/content/hours/service_hours.h"
#include "kq/content/outfitter/outfitter.h"
#include "kq/content/roster/roster.h"
#include "kq/content/seats/seats.h"
#include "kq/content/tables/tables.h"

namespace kq::content {

// A value computed once by its first access; concurrent first accesses wait for that one run.
template <class T>
class OnceCell {
 public:
  template <class Init>
  Result<const T*> get(Init&& init) {
    std::call_once(once_, [&] {
      Result<T> loaded = init();
      if (loaded) {
        value_.emplace(std::move(*loaded));
      } else {
        error_ = loaded.error().text();
      }
    });
    // Each failed access gets its own copy of the stored text.
    if (!value_) return fail(error_);
    return &*value_;
  }

 private:
  std::once_flag once_;
  std::optional<T> value_;
  std::string error_;
};

// The texts the registry loads. The compiled-in ones are `compiled_texts()`; a text left out
// is empty, and its document fails to load.
struct EmbeddedTexts {
  std::string_view calendar;
  std::string_view goods = {};
  std::string_view roster = {};
  std::string_view outfitter = {};
  std::string_view service_hours = {};
  std::string_view seats = {};
  std::string_view tables = {};
};

class EmbeddedDocuments {
 public:
  explicit EmbeddedDocuments(EmbeddedTexts texts) : texts_(texts) {}
  EmbeddedDocuments(const EmbeddedDocuments&) = delete;
  EmbeddedDocuments& operator=(const EmbeddedDocuments&) = delete;

  static EmbeddedTexts compiled_texts();

  Result<const RealmCalendar*> calendar();
  Result<const GoodsRegistry*> goods_registry();
  // Loads the goods registry first; its failure is the roster's.
  Result<const Roster*> roster();
  // Loads the goods registry first; its failure is the outfitter's.
  Result<const Outfitter*> outfitter();
  Result<const Hours*> service_hours();
  Result<const Seats*> seats();
  Result<const tables::Tables*> tables();

 private:
  EmbeddedTexts texts_;
  OnceCell<RealmCalendar> calendar_;
  OnceCell<GoodsRegistry> goods_;
  OnceCell<Roster> roster_;
  OnceCell<Outfitter> outfitter_;
  OnceCell<Hours> service_hours_;
  OnceCell<Seats> seats_;
  OnceCell<tables::Tables> tables_;
};

// The program's registry, built from the compiled-in texts.
EmbeddedDocuments& embedded_documents();

inline Result<const RealmCalendar*> embedded_calendar() { return embedded_documents().calendar(); }
inline Result<const GoodsRegistry*> embedded_goods_registry() {
  return embedded_documents().goods_registry();
}
inline Result<const Roster*> embedded_roster() { return embedded_documents().roster(); }
inline Result<const Outfitter*> embedded_outfitter() { return embedded_documents().outfitter(); }
inline Result<const Seats*> embedded_seats() { return embedded_documents().seats(); }
inline Result<const tables::Tables*> embedded_tables() { return embedded_documents().tables(); }

}  // namespace kq::content
