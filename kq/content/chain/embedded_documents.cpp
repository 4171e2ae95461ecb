/*
 * Connects each compiled-in document to its loader through a once cell, so a document is parsed
 * when first asked for. Loaders that depend on other documents fetch them from the same registry,
 * which makes one access fill several cells. These dependencies must stay free of cycles, because
 * a cell re-entered during its own load would wait on itself.
 */
#include "kq/content/chain/embedded_documents.h"

namespace kq::content {

EmbeddedTexts EmbeddedDocuments::compiled_texts() {
  return {.calendar = compiled_calendar_text(), .goods = compiled_goods_text(),
          .roster = compiled_roster_text(),
          .outfitter = compiled_outfitter_text(),
          .service_hours = compiled_service_hours_text(),
          .seats = compiled_seats_text(),
          .tables = compiled_tables_text()};
}

Result<const RealmCalendar*> EmbeddedDocuments::calendar() {
  return calendar_.get([&] { return load_calendar(texts_.calendar); });
}

Result<const GoodsRegistry*> EmbeddedDocuments::goods_registry() {
  return goods_.get([&] { return load_goods_registry(texts_.goods); });
}

Result<const Roster*> EmbeddedDocuments::roster() {
  return roster_.get([&]() -> Result<Roster> {
    // A goods failure leaves the lambda here and is kept in the roster's cell as its own error.
    const GoodsRegistry* goods = KQ_TRY(goods_registry());
    return load_roster(texts_.roster, *goods);
  });
}

Result<const Outfitter*> EmbeddedDocuments::outfitter() {
  return outfitter_.get([&]() -> Result<Outfitter> {
    const GoodsRegistry* goods = KQ_TRY(goods_registry());
    return load_outfitter(texts_.outfitter, *goods, *this);
  });
}

Result<const Hours*> EmbeddedDocuments::service_hours() {
  return service_hours_.get([&] { return check_service_hours(texts_.service_hours, *this); });
}

Result<const Seats*> EmbeddedDocuments::seats() {
  return seats_.get([&] { return load_seats(texts_.seats); });
}

Result<const tables::Tables*> EmbeddedDocuments::tables() {
  return tables_.get([&] { return load_tables(texts_.tables, *this); });
}

EmbeddedDocuments& embedded_documents() {
  // Built on the first call; C++ makes concurrent first calls wait for that one construction.
  static EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  return documents;
}

}  // namespace kq::content
