// The document messages: document facts (tag 72) asks about a document reached through a
// document target, document facts status (tag 73) answers with a status and, when disclosed,
// the document's pages or its place on the ground, and document write (tag 71) carries a
// target page command with its scope and page text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/list_elements.h"
#include "kq/protocol/page_messages.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct DocumentFacts {
  UnitScope scope;
  std::uint64_t document = 0;
  DocumentTarget target;
  std::uint64_t target_word = 0;
  std::uint32_t page = 0;
  friend bool operator==(const DocumentFacts&, const DocumentFacts&) = default;
};

struct DocumentPagesView {  // view kind 0
  std::vector<PageOwnership> pages;  // at most 48
  std::optional<std::string> page_text;
  friend bool operator==(const DocumentPagesView&, const DocumentPagesView&) = default;
};

struct DocumentGroundView {  // view kind 1
  std::vector<DocumentGround> grounds;  // at most 1
  friend bool operator==(const DocumentGroundView&, const DocumentGroundView&) = default;
};

using DocumentView = std::variant<DocumentPagesView, DocumentGroundView>;

struct DocumentFactsStatus {
  DocumentFacts facts;
  std::uint64_t status_word = 0;
  std::uint8_t status = 0;
  std::optional<DocumentView> view;  // present exactly with status 0
  friend bool operator==(const DocumentFactsStatus&, const DocumentFactsStatus&) = default;
};

struct DocumentWrite {
  UnitScope scope;
  TargetPageOriginal original;
  std::string text;
  friend bool operator==(const DocumentWrite&, const DocumentWrite&) = default;
};

Result<DocumentFacts> decode_document_facts(WireCursor& cursor);
void encode_document_facts(Bytes& out, const DocumentFacts& facts);
// "document inspection scope" or "document inspection target".
Status check_document_inspection(const DocumentFacts& facts);

Result<DocumentFactsStatus> decode_document_facts_status(WireCursor& cursor);
// "document inspection ...", "document disclosure shape", "document view".
Status encode_document_facts_status(Bytes& out, const DocumentFactsStatus& status);
Status check_document_view(const DocumentView& view, const DocumentFacts& facts);

Result<DocumentWrite> decode_document_write(WireCursor& cursor);  // "document write scope"
Status encode_document_write(Bytes& out, const DocumentWrite& write);

}  // namespace kq::protocol
