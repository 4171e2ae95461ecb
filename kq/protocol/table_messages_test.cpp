/*
 * Feeds hand-written bytes to the table codecs and compares the result, or the refusal phrase,
 * with the one each row expects. Whole frames of tags 69 and 70 go through round_trip and
 * phrase_of; commands, terminals and public table lists are not whole frames, so small helpers
 * here drive their decoders with a WireCursor. The builders stack: facts_body feeds status, status
 * feeds view, and original feeds terminal_phrase. Many refusal rows change one thing in a valid
 * input, so that the phrase shows which check fired.
 */
#include "kq/protocol/table_messages.h"

#include <functional>

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The scope words and the table number 77 are non-zero, so `game` alone decides whether this body
// is valid.
Wire facts_body(Wire w, std::uint8_t game = 1) { return w.u16(1).scope().u64(77).u8(game); }

// A view of `count` pieces; `piece(i, w)` writes piece i.
Wire view(Wire w, std::uint8_t layout, std::uint8_t state, int count,
          const std::function<void(int, Wire&)>& piece) {
  // Layout 0 goes with layout word 0, the other layouts with a non-zero one; the view word must be
  // non-zero in both cases.
  w.u8(layout).u32(layout == 0 ? 0 : 9).u32(4).u8(state).u8(count);
  for (int i = 0; i < count; ++i) piece(i, w);
  return w;
}

// This pose lies on the very edge of the accepted area: 300 * 300 + 400 * 400 = 500 * 500. The
// bits give a quarter of 0 to 3 and leave face_up clear, as a chess piece must.
void chess_piece(int i, Wire& w) { w.u8(i).u16(static_cast<std::uint16_t>(-300)).u16(400).u8(i % 4); }
// Adding 4 lays a numbered tile face up and i % 4 varies its quarter, so tile 5 gets bits 4 | 1 =
// 5.
void domino_piece(int i, Wire& w) {
  if (i == 27) w.u8(255).u16(0).u16(0).u8(0);   // an undisclosed tile
  else w.u8(i).u16(10).u16(static_cast<std::uint16_t>(-20)).u8(4 | (i % 4));
}

// Stops after the disclosure byte. With disclosure 0 the caller has to append a view and give a
// non-zero status word; with disclosure 2 the frame is already whole, even at status word 0.
Wire status(std::uint8_t game, std::uint64_t status_word, std::uint8_t disclosure) {
  return facts_body(v8(70), game).u64(status_word).u8(disclosure);
}

TEST(TableMessages, ValidFramesRoundTrip) {
  // The layout need not match the game: dominoes may lie on a chess game. Index 255 may repeat, 28
  // times in the last row, whereas a numbered domino may appear once.
  const FrameCase cases[] = {
      {"facts", facts_body(v8(69), 2), ""},
      {"status without view", status(1, 0, 2), ""},
      {"status with an empty view", view(status(2, 3, 0), 0, 0, 0, chess_piece), ""},
      {"chess view", view(status(1, 3, 0), 1, 4, 32, chess_piece), ""},
      {"domino view", view(status(2, 3, 0), 2, 8, 28, domino_piece), ""},
      {"dominoes laid out on a chess game", view(status(1, 3, 0), 2, 1, 28, domino_piece), ""},
      {"domino view of undisclosed tiles",
       view(status(2, 3, 0), 2, 5, 28, [](int, Wire& w) { w.u8(255).u16(0).u16(0).u8(3); }), ""},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), "round trip") << c.name;
}

TEST(TableMessages, RefusedFrames) {
  // Replaces the piece at position `bad` in a full view, so the count stays right and the refusal
  // comes from that piece.
  const auto chess_with = [](int bad, const std::function<void(Wire&)>& write) {
    return view(status(1, 3, 0), 1, 0, 32, [&](int i, Wire& w) {
      if (i == bad) write(w);
      else chess_piece(i, w);
    });
  };
  const auto dominoes_with = [](int bad, const std::function<void(Wire&)>& write) {
    return view(status(2, 3, 0), 2, 0, 28, [&](int i, Wire& w) {
      if (i == bad) write(w);
      else domino_piece(i, w);
    });
  };
  // 33 pieces fail on the count, while 32 laid out as dominoes pass that limit and fail as a view.
  // Pose bits 8 fail in the pose itself, hence the different phrase. At 354, 354 both coordinates
  // are below 500, but 2 * 354 * 354 = 250632 exceeds 500 * 500 = 250000. The last row drops 6 *
  // 29 + 2 = 176 of 192 piece bytes, leaving two pieces and 4 bytes of the third.
  const FrameCase cases[] = {
      {"format word 2", v8(69).u16(2).scope().u64(77).u8(1), "table facts codec"},
      {"scope word 0", v8(69).u16(1).scope(10, 0).u64(77).u8(1), "table inspection scope"},
      {"table 0", v8(69).u16(1).scope().u64(0).u8(1), "table inspection scope"},
      {"game 3", facts_body(v8(69), 3), "table inspection scope"},
      {"game 0 in a status", status(0, 1, 1), "table inspection scope"},
      {"facts cut short", facts_body(v8(69)).cut(1), "truncated frame"},
      {"facts and one more byte", facts_body(v8(69)).u8(0), "trailing frame bytes"},
      {"disclosure 4", status(1, 1, 4), "table facts status"},
      {"view with status word 0", view(status(1, 0, 0), 0, 0, 0, chess_piece),
       "table disclosure shape"},
      {"disclosure 2 then view bytes", view(status(1, 1, 2), 0, 0, 0, chess_piece),
       "trailing frame bytes"},
      {"33 pieces", view(status(1, 3, 0), 1, 0, 33, chess_piece), "table piece count"},
      {"32 pieces laid out as dominoes", view(status(2, 3, 0), 2, 0, 32, domino_piece),
       "table view"},
      {"chess view of 31", view(status(1, 3, 0), 1, 0, 31, chess_piece), "table view"},
      {"view word 0", status(1, 3, 0).u8(0).u32(0).u32(0).u8(0).u8(0), "table view"},
      {"layout word 0", status(1, 3, 0).u8(1).u32(0).u32(4).u8(0).u8(0), "table view"},
      {"layout 3", status(1, 3, 0).u8(3).u32(1).u32(4).u8(0).u8(0), "table view"},
      {"state 6 with chess", view(status(1, 3, 0), 0, 6, 0, chess_piece), "table view"},
      {"state 3 with dominoes", view(status(2, 3, 0), 0, 3, 0, chess_piece), "table view"},
      {"state 9", view(status(2, 3, 0), 0, 9, 0, chess_piece), "table view"},
      {"chess out of order", chess_with(4, [](Wire& w) { w.u8(5).u16(0).u16(0).u8(0); }),
       "table view"},
      {"chess piece face up", chess_with(4, [](Wire& w) { w.u8(4).u16(0).u16(0).u8(4); }),
       "table view"},
      {"chess piece off the table", chess_with(4, [](Wire& w) { w.u8(4).u16(354).u16(354).u8(0); }),
       "table view"},
      {"pose bits 8", chess_with(4, [](Wire& w) { w.u8(4).u16(0).u16(0).u8(8); }),
       "table pose bits"},
      {"domino twice", dominoes_with(6, [](Wire& w) { w.u8(5).u16(0).u16(0).u8(0); }),
       "table view"},
      {"domino 28", dominoes_with(6, [](Wire& w) { w.u8(28).u16(0).u16(0).u8(0); }),
       "table view"},
      {"undisclosed tile face up", dominoes_with(27, [](Wire& w) { w.u8(255).u16(0).u16(0).u8(4); }),
       "table view"},
      {"view cut in its third piece", view(status(1, 3, 0), 1, 0, 32, chess_piece).cut(6 * 29 + 2),
       "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(phrase_of(c.frame), c.phrase) << c.name;
}

TEST(TableMessages, EncoderRefusalsBecomeFrameRefusals) {
  TableFactsStatus bad;
  // Scope, table and the default game 1 are valid, so the refusal comes from the disclosure and
  // view and not from the inspection scope.
  bad.inspection.scope.words.fill(1);
  bad.inspection.table = 1;
  bad.disclosure = 1;
  bad.view = TableView{};
  const auto frame = encode_frame(RealmMessage{bad});
  ASSERT_FALSE(frame);
  // An encode error puts the tag in front of its phrase, unlike the decode errors compared above.
  EXPECT_EQ(frame.error().tag, 70);
  EXPECT_EQ(frame.error().text(), "tag 70: table disclosure shape");
}

// `w` may already hold a prefix: the row with a life writes 12 and a u64 ahead of kind 16. The
// fields after the principal take 18 bytes, which the kind 15 row fills with zeros.
Wire original(Wire w, std::uint8_t action, std::uint8_t game, std::uint32_t move, std::uint8_t piece,
              std::uint8_t from_bits, std::uint8_t to_bits, std::int16_t to_x = 0) {
  return w.u16(16).principal().u8(1).u8(action).u8(game).u32(move).u8(piece)
      .u16(0).u16(0).u8(from_bits).u16(static_cast<std::uint16_t>(to_x)).u16(0).u8(to_bits);
}

std::string original_phrase(const Bytes& bytes) {
  WireCursor cursor{bytes, 0};
  const auto decoded = decode_table_original(cursor);
  if (!decoded) return decoded.error().text();
  if (cursor.position != bytes.size()) return "not all read";
  Bytes back;
  encode_table_original(back, *decoded);
  return back == bytes ? "round trip" : "encoded differently";
}

TEST(TableMessages, Commands) {
  // Joining needs a game, leaving refuses a game or a move word, and action 3 needs a move word, a
  // piece within its game's range and a changed pose. Turning over counts as a change for a domino
  // but is refused for a chess piece. On the x axis 500 is accepted and 501 is not.
  const FrameCase cases[] = {
      {"join chess", original(Wire(), 0, 1, 0, 0, 0, 0), "round trip"},
      {"leave", original(Wire(), 1, 0, 0, 0, 0, 0), "round trip"},
      {"with a life", original(Wire().u16(12).u64(5), 2, 0, 0, 0, 0, 0), "round trip"},
      {"domino turned over", original(Wire(), 3, 2, 9, 27, 0, 4), "round trip"},
      {"chess move", original(Wire(), 3, 1, 9, 31, 0, 1, 500), "round trip"},
      {"chess piece turned over", original(Wire(), 3, 1, 9, 3, 0, 4), "table operands"},
      {"chess piece 32", original(Wire(), 3, 1, 9, 32, 0, 1), "table operands"},
      {"domino 28", original(Wire(), 3, 2, 9, 28, 0, 1), "table operands"},
      {"move to the same pose", original(Wire(), 3, 2, 9, 1, 1, 1), "table operands"},
      {"move off the table", original(Wire(), 3, 1, 9, 1, 0, 0, 501), "table operands"},
      {"move without a move word", original(Wire(), 3, 1, 0, 1, 0, 1), "table operands"},
      {"join without a game", original(Wire(), 0, 0, 0, 0, 0, 0), "table operands"},
      {"leave with a game", original(Wire(), 1, 1, 0, 0, 0, 0), "table operands"},
      {"leave with a move word", original(Wire(), 1, 0, 1, 0, 0, 0), "table operands"},
      {"action 4", original(Wire(), 4, 1, 9, 1, 0, 1), "table operands"},
      {"kind 15", Wire().u16(15).principal().repeat(0, 18), "table original codec"},
      {"seat 3", Wire().u16(16).principal().u8(3).u8(1).u8(0).repeat(0, 15), "table operands"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(original_phrase(c.frame), c.phrase) << c.name;
}

std::string terminal_phrase(std::uint8_t outcome, std::uint8_t reason, std::uint64_t first_word,
                            std::uint32_t first_result, std::uint32_t second_result) {
  // The original is a valid leave, so a refusal comes from the terminal's own fields.
  const Bytes bytes = original(Wire(), 1, 0, 0, 0, 0, 0)
                          .u8(outcome).u8(reason).u64(first_word).u64(0).u32(first_result)
                          .u32(second_result);
  WireCursor cursor{bytes, 0};
  const auto decoded = decode_table_terminal(cursor);
  if (!decoded) return decoded.error().text();
  Bytes back;
  encode_table_terminal(back, *decoded);
  // Unread input shows up here too, because the encoder would then write fewer bytes than were
  // given.
  return back == bytes ? "round trip" : "encoded differently";
}

TEST(TableMessages, Terminals) {
  EXPECT_EQ(terminal_phrase(0, 0, 1, 2, 3), "round trip");
  EXPECT_EQ(terminal_phrase(1, 7, 1, 0, 0), "round trip");
  EXPECT_EQ(terminal_phrase(2, 0, 1, 0, 0), "round trip");
  // The accepted reasons for outcome 3 are not one range: 13 lies between 12 and 27 and is refused
  // below.
  for (std::uint8_t reason : {12, 27, 28, 29}) EXPECT_EQ(terminal_phrase(3, reason, 1, 0, 0), "round trip");
  EXPECT_EQ(terminal_phrase(3, 13, 1, 0, 0), "table terminal");
  EXPECT_EQ(terminal_phrase(0, 0, 1, 0, 3), "table terminal");
  EXPECT_EQ(terminal_phrase(1, 7, 1, 1, 0), "table terminal");
  EXPECT_EQ(terminal_phrase(2, 0, 0, 0, 0), "table terminal");
  EXPECT_EQ(terminal_phrase(4, 0, 1, 0, 0), "table terminal");
}

std::string public_tables_phrase(const Bytes& bytes) {
  WireCursor cursor{bytes, 0};
  const auto tables = decode_public_tables(cursor);
  if (!tables) return tables.error().text();
  Bytes back;
  EXPECT_TRUE(encode_public_tables(back, *tables));
  return back == bytes ? "round trip" : "encoded differently";
}

TEST(TableMessages, PublicTables) {
  // Games must strictly ascend, so 2 then 1 and 1 then 1 get the same phrase. The row of three
  // holds just its count byte, which shows that the count is judged before an element is read.
  const FrameCase cases[] = {
      {"none", Wire().u8(0), "round trip"},
      {"chess then dominoes", Wire().u8(2).u8(1).u32(1).u8(4).u8(2).u32(2).u8(5), "round trip"},
      {"dominoes then chess", Wire().u8(2).u8(2).u32(1).u8(0).u8(1).u32(2).u8(0),
       "public table order"},
      {"chess twice", Wire().u8(2).u8(1).u32(1).u8(0).u8(1).u32(2).u8(0), "public table order"},
      {"three", Wire().u8(3), "public table count"},
      {"table word 0", Wire().u8(1).u8(1).u32(0).u8(0), "public table"},
      {"state 6 with chess", Wire().u8(1).u8(1).u32(1).u8(6), "public table"},
      {"game 3", Wire().u8(1).u8(3).u32(1).u8(0), "public table"},
      {"cut short", Wire().u8(2).u8(1).u32(1).u8(0).u8(2), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(public_tables_phrase(c.frame), c.phrase) << c.name;

  Bytes out;
  EXPECT_EQ(encode_public_tables(out, std::vector<PublicTable>(3)).error().text(),
            "public table count");
}

TEST(TableMessages, DominoNumbering) {
  using Pips = std::pair<std::uint8_t, std::uint8_t>;
  // Low pip 0 takes the seven numbers 0 to 6 and low pip 1 the six numbers 7 to 12, so 13 is the
  // double two. The run 7 + 6 + 5 + 4 + 3 + 2 + 1 = 28 ends at 27.
  EXPECT_EQ(domino_from_index(0), Pips(0, 0));
  EXPECT_EQ(domino_from_index(6), Pips(0, 6));
  EXPECT_EQ(domino_from_index(7), Pips(1, 1));
  EXPECT_EQ(domino_from_index(13), Pips(2, 2));
  EXPECT_EQ(domino_from_index(26), Pips(5, 6));
  EXPECT_EQ(domino_from_index(27), Pips(6, 6));
  EXPECT_EQ(domino_from_index(28), std::nullopt);
  EXPECT_EQ(domino_from_index(255), std::nullopt);
}

}  // namespace
}  // namespace kq::protocol
