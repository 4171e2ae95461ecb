#include "kq/content/chain/embedded_documents.h"

namespace kq::content {

EmbeddedTexts EmbeddedDocuments::compiled_texts() { return {.calendar = compiled_calendar_text()}; }

Result<const RealmCalendar*> EmbeddedDocuments::calendar() {
  return calendar_.get([&] { return load_calendar(texts_.calendar); });
}

EmbeddedDocuments& embedded_documents() {
  static EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  return documents;
}

}  // namespace kq::content
