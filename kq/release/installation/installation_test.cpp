/*
 * Runs the installation functions against real directories under a temporary root and checks both
 * the result, as "ok" or the error text, and what is left on disk. Creation, opening and
 * replacement go through a handle that keeps lock files held, so a test drops its handle by
 * assigning a failed result before it opens the same root again. Records are also decoded straight
 * from install.bin and install.previous, so that the handle's copy is not its own witness.
 * Injected faults and hooks that run before a system call drive the failure and exchange tests;
 * the discard tests then check that a leftover can be told from a usable installation.
 */
#include "kq/release/installation/installation.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "kq/platform/every_call_test_support.h"
#include "kq/platform/file_ops.h"
#include "kq/release/installation/failed_creation.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/installation_test_support.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/records/install_frame.h"

namespace kq::release::installation {
namespace {

using namespace testing;

// Decodes a record from disk without going through a handle. A frame that does not decode is
// reported as a failed expectation and yields a default Selection, so the calling test goes on to
// its other checks.
Selection decode_file(const fs::path& path) {
  const auto bytes = read_test_file(path);
  EXPECT_TRUE(bytes);
  auto selection = decode_install_frame(as_bytes(*bytes));
  EXPECT_TRUE(selection) << selection.error().text();
  return selection.value_or(Selection{});
}

class InstallationHandle : public InstallationFixture {};

TEST_F(InstallationHandle, CreationMakesExactlyTheInstallationTree) {
  // An entry creation does not make: the exact list below then also shows that creation accepts a
  // root that is not empty and keeps what it finds there.
  fs::create_directory(root() / "seed");
  auto installation = create();
  ASSERT_TRUE(installation) << installation.error().text();
  // tree_of sorts its result, so the expected list has to stay in byte order, with the trailing
  // "/" counted as part of a directory's name.
  EXPECT_EQ(tree_of(root()),
            (std::vector<std::string>{"releases/", "seed/", "state/", "state/cache/",
                                      "state/install.bin", "state/install.owner",
                                      "state/install.previous", "state/instance.owner",
                                      "state/staging/", "state/trust/", "state/trust/trust.bin",
                                      "state/trust/trust.owner"}));
  // The owner files carry locks and no content. discard_failed_creation depends on that: it leaves
  // a root alone when an owner file has bytes in it.
  for (const char* owner : {"state/install.owner", "state/instance.owner", "state/trust/trust.owner"}) {
    EXPECT_EQ(fs::file_size(root() / owner), 0u) << owner;
  }
  const Selection current = decode_file(root() / "state/install.bin");
  EXPECT_EQ(current.generation, 1u);
  EXPECT_EQ(current.release_floor, (Floor{0, std::string(64, '0')}));
  EXPECT_TRUE(is_identifier(current.installation_id));
  EXPECT_FALSE(current.realm || current.active || current.work || current.retire);
  EXPECT_EQ(current, installation->selection);
  // The first frame creation wrote is the predecessor.
  Selection first = current;
  // Creation publishes twice, generation 0 and then 1, and the two records differ in nothing else.
  // That is why install.previous exists from the start.
  first.generation = 0;
  EXPECT_EQ(decode_file(root() / "state/install.previous"), first);

  // A second handle cannot be had while this one lives; after it is dropped, open reads the
  // same record.
  EXPECT_NE(text_of(open()), "ok");
  // Overwriting the result destroys the Installation and with it the locks; without this the open
  // below would be refused like the one above.
  installation = fail("dropped");
  auto reopened = open();
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(reopened->selection, current);
}

TEST_F(InstallationHandle, OpenRefusals) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string want;
  };
  const std::string other_channel =
      "{\"schema\":\"velquor.v4.release-channel/1\",\"channel\":\"alpha\",\"platform\":"
      "\"windows-x86_64\",\"bootstrap_abi\":2,\"repository_base\":\"https://h/releases/alpha/\","
      "\"target\":\"channels/alpha/windows-x86_64/client.vqa\"}";
  // Pads the magic with zeros to 60 bytes, so that the legacy case is refused for its first bytes
  // and not for being short, which the next case covers.
  auto frame_of = [&](std::string_view magic) {
    Bytes bytes = to_bytes(magic);
    bytes.resize(60, 0);
    return std::string(as_text(bytes));
  };
  const Case cases[] = {
      {"no state", [&] {}, "No such file or directory (os error 2)"},
      {"legacy frame",
       [&] {
         fs::create_directory(root() / "state");
         write_test_file(root() / "state/install.bin", frame_of("VLQINST1\x01"));
       },
       "unsupported installation writer; namespace unchanged"},
      {"nine bytes",
       [&] {
         fs::create_directory(root() / "state");
         // The ten bytes of kInstallWriterPrefix less the last one: the bytes present are right,
         // but there are too few to read the prefix.
         write_test_file(root() / "state/install.bin", "VLQINST2\x02");
       },
       "failed to fill whole buffer"},
      {"no install.bin", [&] { fs::create_directory(root() / "state"); },
       "No such file or directory (os error 2)"},
      {"state is a link",
       [&] {
         // The link leads to a directory that exists, so the refusal is for the link itself and
         // not for a missing target.
         fs::create_directory(root() / "elsewhere");
         fs::create_directory_symlink(root() / "elsewhere", root() / "state");
       },
       "trust publication: publication alias"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root() / "state");
    // remove_all on a link removes the link and not what it leads to, so the directory behind
    // state needs a removal of its own.
    fs::remove_all(root() / "elsewhere");
    c.arrange();
    EXPECT_EQ(text_of(open()), c.want) << c.name;
    // Refused before any lease file is made.
    EXPECT_FALSE(fs::exists(root() / "state/instance.owner")) << c.name;
  }

  // Creation refuses an existing state, so the last case's link has to go first. The handle made
  // inside the assertion is a temporary and is gone, with its locks, before the opens that follow.
  fs::remove_all(root() / "state");
  ASSERT_TRUE(create());
  EXPECT_EQ(text_of(open_installation(root(), bootstrap(), as_bytes(other_channel))),
            "installation identity");
  std::string abi1 = kChannelJson;
  // 17 is the length of the searched text, quotes included, so only the digit changes.
  abi1.replace(abi1.find("\"bootstrap_abi\":2"), 17, "\"bootstrap_abi\":1");
  EXPECT_EQ(text_of(open_installation(root(), bootstrap(), as_bytes(abi1))),
            "v2 writer requires bootstrap ABI2");
  // State exists at this point, yet the text is not "File exists": creation tests the ABI before
  // it tries to make the directory.
  EXPECT_EQ(text_of(create_installation(root(), bootstrap(), as_bytes(abi1))),
            "v2 writer requires bootstrap ABI2");
}

TEST_F(InstallationHandle, CreationOverAnExistingStateChangesNothing) {
  // Even an empty state directory stops creation. The tree afterwards has no releases/, so the
  // refusal comes before anything else is made.
  fs::create_directory(root() / "state");
  EXPECT_EQ(text_of(create()), "File exists (os error 17)");
  EXPECT_EQ(tree_of(root()), (std::vector<std::string>{"state/"}));
}

// Walks one handle through accepted and refused replacements. An accepted one updates h.selection,
// so each step starts from a fresh copy of it; a refused one leaves the handle usable, as the
// accepted floor change after the refusals shows.
TEST_F(InstallationHandle, ReplacementRules) {
  auto installation = create();
  ASSERT_TRUE(installation) << installation.error().text();
  Installation& h = *installation;

  // The generation is the stored one plus 1, whatever the caller puts there.
  Selection next = h.selection;
  next.generation = 7;
  ASSERT_EQ(text_of(replace_installation_state(h, next)), "ok");
  // Creation left generation 1, so the 7 is ignored and both the handle and install.bin say 2,
  // while the replaced record, generation 1, has become install.previous.
  EXPECT_EQ(h.selection.generation, 2u);
  EXPECT_EQ(decode_file(root() / "state/install.bin").generation, 2u);
  EXPECT_EQ(decode_file(root() / "state/install.previous").generation, 1u);

  // A realm may be added once, never changed or removed.
  next = h.selection;
  next.realm = Realm{5, std::string(64, 'a')};
  ASSERT_EQ(text_of(replace_installation_state(h, next)), "ok");
  // An accepted replacement would change at least the generation, so equal bytes after a refusal
  // show that nothing was published.
  const Bytes before = to_bytes(*read_test_file(root() / "state/install.bin"));
  struct Case {
    std::string name;
    std::function<void(Selection&)> change;
    std::string want;
  };
  // Each case changes one field. The last keeps the floor's sequence at 0 and alters only the
  // digest, which is refused: at an unchanged sequence the digest is fixed too.
  const Case cases[] = {
      {"realm world", [](Selection& s) { s.realm->world = 6; }, "immutable installation realm"},
      {"realm namespace", [](Selection& s) { s.realm->realm_namespace = std::string(64, 'b'); },
       "immutable installation realm"},
      {"realm removed", [](Selection& s) { s.realm.reset(); }, "immutable installation realm"},
      {"floor at 0 with another digest",
       [](Selection& s) { s.release_floor.sha256 = std::string(64, '1'); },
       "immutable release sequence floor"},
  };
  for (const Case& c : cases) {
    Selection changed = h.selection;
    c.change(changed);
    EXPECT_EQ(text_of(replace_installation_state(h, changed)), c.want) << c.name;
    EXPECT_EQ(to_bytes(*read_test_file(root() / "state/install.bin")), before) << c.name;
  }
  next = h.selection;
  // The floor may rise and take a new digest with it, here from 0 to 4. Going back to 3 is then
  // refused although the digest is the same.
  next.release_floor = Floor{4, std::string(64, 'c')};
  ASSERT_EQ(text_of(replace_installation_state(h, next)), "ok");
  next.release_floor = Floor{3, std::string(64, 'c')};
  EXPECT_EQ(text_of(replace_installation_state(h, next)), "immutable release sequence floor");

  // Only the handle's copy is altered, so the refusal shows that the next generation is counted
  // from it. Adding 1 to this value would wrap to 0 and make the newest record look the oldest.
  h.selection.generation = UINT64_MAX;
  EXPECT_EQ(text_of(replace_installation_state(h, h.selection)),
            "installation generation exhausted");
}

TEST_F(InstallationHandle, FailedPublicationPoisonsTheHandle) {
  auto installation = create();
  ASSERT_TRUE(installation) << installation.error().text();
  const Selection published = installation->selection;
  {
    // Makes the first rename inside the replacement fail. The block ends the fault before the
    // handle is used again, so the second refusal comes from the poisoned flag and not from the
    // injected error.
    platform::testing::ScopedFault fault(platform::Op::rename, 1, EIO);
    EXPECT_EQ(text_of(replace_installation_state(*installation, published)),
              "trust publication: Input/output error (os error 5)");
  }
  EXPECT_TRUE(installation->poisoned);
  EXPECT_EQ(installation->selection, published);
  EXPECT_EQ(text_of(replace_installation_state(*installation, published)),
            "installation requires reopen");
  installation = fail("dropped");
  // The failed rename never put a new record in place, so a fresh handle reads the one published
  // before and is not poisoned.
  auto reopened = open();
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(reopened->selection, published);
}

TEST_F(InstallationHandle, InstanceLeaseOutlivesTheRest) {
  auto installation = create();
  ASSERT_TRUE(installation);
  // Consumes the handle and keeps one of its three locks. The target's path has no suffix; the
  // lock itself is on state/instance.owner.
  platform::PublicationTarget lease = into_instance_lease(std::move(*installation));
  EXPECT_EQ(lease.path, root() / "state/instance");
  // install.bin and its lease are free; the installation as a whole is still owned.
  EXPECT_TRUE(platform::open_locked(root() / "state/install.owner",
                                    {.access = platform::Access::read_write}));
  EXPECT_TRUE(platform::open_locked(root() / "state/trust/trust.owner",
                                    {.access = platform::Access::read_write}));
  // The lock is refused although this same process holds it: two opens conflict even within one
  // process, which lets a single test play both holders.
  EXPECT_FALSE(platform::open_locked(root() / "state/instance.owner",
                                     {.access = platform::Access::read_write}));
  EXPECT_NE(text_of(open()), "ok");
}

// The accepted form is 32 lowercase hex digits that are not all zero. Each refused string breaks
// one rule: all zeros, an uppercase letter, 31 digits, 33 digits, and a letter past f.
TEST(Identifier, Grammar) {
  EXPECT_TRUE(is_identifier("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(is_identifier(std::string(32, '0')));
  EXPECT_FALSE(is_identifier("0123456789Abcdef0123456789abcdef"));
  EXPECT_FALSE(is_identifier("0123456789abcdef0123456789abcde"));
  EXPECT_FALSE(is_identifier("0123456789abcdef0123456789abcdefa"));
  EXPECT_FALSE(is_identifier("0123456789abcdeg0123456789abcdef"));
  const auto a = new_random_identifier();
  const auto b = new_random_identifier();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(is_identifier(*a));
  EXPECT_NE(*a, *b);
  // Stays armed to the end of the test, so it has to come after the identifiers drawn above. A
  // failing source gives an error and no identifier.
  platform::testing::ScopedFault fault(platform::Op::random, 0, EIO);
  EXPECT_EQ(text_of(new_random_identifier()), "system randomness unavailable");
}

TEST_F(InstallationHandle, MoveStageDirectory) {
  fs::create_directories(root() / "state/staging/s/sub");
  fs::create_directory(root() / "releases");
  // A file two levels down shows that the whole subtree arrives with the one rename.
  write_test_file(root() / "state/staging/s/sub/f", "x");
  ASSERT_EQ(text_of(move_stage_directory(root() / "state/staging/s", root() / "releases/r")), "ok");
  EXPECT_EQ(read_test_file(root() / "releases/r/sub/f"), "x");
  // Both refusals below leave this stage where it is, and the last move of the test still needs
  // it.
  fs::create_directories(root() / "state/staging/t");
  EXPECT_EQ(text_of(move_stage_directory(root() / "state/staging/t", root() / "releases/r")),
            "File exists (os error 17)");
  EXPECT_TRUE(fs::exists(root() / "releases/r/sub/f"));
  // The link leads to the real releases directory, where the move would succeed if the link were
  // followed.
  fs::create_directory_symlink(root() / "releases", root() / "linked");
  EXPECT_EQ(text_of(move_stage_directory(root() / "state/staging/t", root() / "linked/u")),
            "trust publication: publication alias");
  // releases/ exchanged with a link to a directory outside the root after the paths were tested
  // and before the rename: the stage goes into the directory that was tested, wherever that is
  // now named, and nothing goes outside.
  const TempDir outside;
  fs::create_directory_symlink(outside.path(), root() / "lure");
  {
    // Depends on the move making a single rename: a second one would run the hook again and
    // exchange the two names back.
    const platform::testing::BeforeEveryCall hook([&](platform::Op op) {
      if (op == platform::Op::rename) {
        EXPECT_TRUE(platform::testing::exchange_entries(root() / "releases", root() / "lure"));
      }
    });
    EXPECT_EQ(text_of(move_stage_directory(root() / "state/staging/t", root() / "releases/u")),
              "ok");
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // After the exchange the tested directory is called lure and releases is the link, so the stage
  // is looked for under lure.
  EXPECT_TRUE(fs::is_directory(root() / "lure/u"));
  // The path is only put together; neither the cache directory nor the file exists here.
  EXPECT_EQ(cache_file_path(root(), "ab"), root() / "state/cache/ab.part");
}

// state/ exchanged with a link to a directory outside the root just before each directory that
// creation makes after it (state/trust, releases, state/cache, state/staging): each is made in
// the directory its test held, so nothing is made outside, and the path test that next meets the
// link refuses the creation.
TEST_F(InstallationHandle, StateExchangedForALinkDuringCreationMakesNothingOutside) {
  // The first mkdir makes state itself, which has to exist before it can be exchanged, so the
  // rounds start at the second.
  for (unsigned before_mkdir = 2; before_mkdir <= 5; ++before_mkdir) {
    const TempDir outside;
    fs::create_directory_symlink(outside.path(), root() / "lure");
    unsigned mkdirs = 0;
    bool exchanged = false;
    Result<Installation> created = fail("not run");
    {
      const platform::testing::BeforeEveryCall hook([&](platform::Op op) {
        // The || stops at the first true operand, so calls of other kinds are not counted. The
        // count equals before_mkdir once, so a later mkdir does not undo the exchange.
        if (op != platform::Op::mkdir || ++mkdirs != before_mkdir) return;
        exchanged = platform::testing::exchange_entries(root() / "state", root() / "lure");
      });
      created = create();
    }
    // Without this a round whose hook never fired would prove nothing about the exchange.
    ASSERT_TRUE(exchanged) << before_mkdir;
    EXPECT_EQ(text_of(created), "trust publication: publication alias") << before_mkdir;
    EXPECT_TRUE(fs::is_empty(outside.path())) << before_mkdir;
    created = fail("dropped");
    // After the exchange state is the link and lure the real directory. Removing all three names
    // gives the next round a clean root, since creation refuses an existing state.
    for (const char* made : {"state", "lure", "releases"}) fs::remove_all(root() / made);
  }
}

// A creation that fails at any system call leaves either nothing (when it failed before state/
// was made) or a leftover that discard_failed_creation removes, after which creation succeeds.
TEST_F(InstallationHandle, EveryFailedCreationCanBeDiscardedAndRedone) {
  const platform::Op ops[] = {platform::Op::mkdir, platform::Op::open, platform::Op::write,
                              platform::Op::sync, platform::Op::rename, platform::Op::lock,
                              platform::Op::stat, platform::Op::read};
  int failures = 0;
  for (const platform::Op op : ops) {
    // Moves the fault one call further each round until creation succeeds because it was never
    // reached, so calls added to creation are covered without a change here. With one mkdir for
    // each of its five directories, for example, rounds 1 to 5 fail and round 6 ends the loop.
    for (unsigned nth = 1;; ++nth) {
      fs::remove_all(root() / "state");
      fs::remove_all(root() / "releases");
      Result<Installation> created = fail("not run");
      {
        platform::testing::ScopedFault fault(op, nth, EIO);
        created = create();
      }
      if (created) break;  // the fault fell after the last call of this kind
      ++failures;
      created = fail("dropped");
      const auto discarded = discard_failed_creation(root());
      ASSERT_TRUE(discarded) << discarded.error().text();
      // False has two meanings: state was never made, or it holds a complete record. Only the
      // second is opened as it stands; there the fresh creation below is skipped, because it would
      // be refused over the existing state.
      if (!*discarded && fs::exists(root() / "state")) {
        // Creation got as far as a whole first record: the root opens as it is.
        auto opened = open();
        ASSERT_TRUE(opened) << static_cast<int>(op) << " " << nth << ": " << opened.error().text();
        continue;
      }
      EXPECT_FALSE(fs::exists(root() / "state")) << static_cast<int>(op) << " " << nth;
      auto again = create();
      ASSERT_TRUE(again) << static_cast<int>(op) << " " << nth << ": " << again.error().text();
    }
  }
  // If the faults had no effect, the first creation for each kind would succeed and the loops
  // would pass without testing anything.
  EXPECT_GT(failures, 20);
}

TEST_F(InstallationHandle, OnlyAFailedCreationIsDiscarded) {
  // The least that encodes to a whole frame. Its schema is no real one, yet the complete frame
  // case is kept: being whole is what counts.
  auto frame = [] {
    Selection s;
    s.schema = "x";
    return encode_install_frame(s).value();
  }();
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string want;  // "true", "false" or an error text
  };
  const Case cases[] = {
      {"no state", [] {}, "false"},
      {"empty state", [&] { fs::create_directory(root() / "state"); }, "true"},
      {"short frame",
       [&] {
         // One byte short of a whole frame counts as a write that was cut off, so it may go,
         // together with the trust directory and the empty owner file beside it.
         fs::create_directories(root() / "state/trust");
         write_test_file(root() / "state/instance.owner", "");
         write_test_file(root() / "state/install.bin",
                         std::string(as_text(frame)).substr(0, frame.size() - 1));
       },
       "true"},
      {"complete frame",
       [&] {
         fs::create_directory(root() / "state");
         write_test_file(root() / "state/install.bin", std::string(as_text(frame)));
       },
       "false"},
      {"foreign bytes",
       [&] {
         fs::create_directory(root() / "state");
         // Also too short for a frame, but its eighth byte is 1 where kInstallWriterPrefix has 2,
         // so it is not the start of a record from this writer and is kept.
         write_test_file(root() / "state/install.bin", "VLQINST1");
       },
       "false"},
      {"a predecessor",
       [&] {
         fs::create_directory(root() / "state");
         // Creation gets a predecessor only by replacing a first whole record, so finding one
         // means that the root was past its first publication.
         write_test_file(root() / "state/install.previous", std::string(as_text(frame)));
       },
       "false"},
      {"a foreign file",
       [&] {
         fs::create_directory(root() / "state");
         write_test_file(root() / "state/notes.txt", "");
       },
       "false"},
      {"a staged tree",
       [&] { fs::create_directories(root() / "state/staging/0123456789abcdef0123456789abcdef"); },
       "false"},
      {"an owner file with content",
       [&] {
         fs::create_directory(root() / "state");
         write_test_file(root() / "state/install.owner", "x");
       },
       "false"},
      {"a release",
       [&] {
         fs::create_directory(root() / "state");
         fs::create_directories(root() / "releases/1-x");
       },
       "false"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root() / "state");
    fs::remove_all(root() / "releases");
    c.arrange();
    // Taken before the call because "false" promises an untouched tree, while "true" promises an
    // empty root, releases/ included.
    const auto before = tree_of(root());
    const auto r = discard_failed_creation(root());
    const std::string got = r ? (*r ? "true" : "false") : r.error().text();
    EXPECT_EQ(got, c.want) << c.name;
    if (got == "false") {
      EXPECT_EQ(tree_of(root()), before) << c.name;
    } else if (got == "true") {
      EXPECT_EQ(tree_of(root()), std::vector<std::string>{}) << c.name;
    }
  }

  // A leftover whose owner file another holder keeps locked is left alone.
  fs::remove_all(root() / "state");
  fs::remove_all(root() / "releases");
  fs::create_directory(root() / "state");
  write_test_file(root() / "state/instance.owner", "");
  // An empty owner file alone would not prevent a discard, as the short frame case shows, so it is
  // the lock that stops this one. It is reported as an error and not as "false".
  auto held = platform::open_locked(root() / "state/instance.owner",
                                    {.access = platform::Access::read_write});
  ASSERT_TRUE(held);
  const auto refused = discard_failed_creation(root());
  EXPECT_EQ(refused ? (*refused ? "true" : "false") : refused.error().text(),
            "Resource temporarily unavailable (os error 11)");
  EXPECT_TRUE(fs::exists(root() / "state/instance.owner"));
}

// Whether an installation entry exists: looked for without following a link on the way, and a
// path the system cannot look at (a name too long for it) is an error, never taken for absence.
TEST(EntryExists, SaysWhatItFindsAndNeverGuessesAbsence) {
  platform::testing::TempDir dir;
  fs::create_directories(dir / "state/work");
  write_test_file(dir / "state/work/record", "x");
  // Gives linked/work something to find: a lookup that followed the link would answer "yes" where
  // an error is expected.
  fs::create_directories(dir / "outside/work");
  fs::create_symlink(dir / "outside", dir / "linked");
  fs::create_symlink(dir / "state/work/record", dir / "state/link");
  struct Case {
    const char* name;
    fs::path path;
    std::string expected;  // "yes", "no" or the error text
  };
  // A link as the last name counts as an entry, while a link earlier on the way is an error. The
  // 300 byte name exceeds the usual Linux limit of 255, so the system reports it as too long and
  // entry_exists must not turn that into "no".
  const Case cases[] = {
      {"a file", dir / "state/work/record", "yes"},
      {"a directory", dir / "state/work", "yes"},
      {"a link, as itself", dir / "state/link", "yes"},
      {"a missing entry", dir / "state/work/missing", "no"},
      {"below a missing directory", dir / "state/gone/record", "no"},
      {"through a link on the way", dir / "linked/work", "trust publication: publication alias"},
      {"a name too long for the system", dir / "state" / std::string(300, 'n'), "File name too long (os error 36)"},
  };
  for (const Case& c : cases) {
    const Result<bool> found = entry_exists(c.path);
    EXPECT_EQ(found ? (*found ? "yes" : "no") : found.error().text(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kq::release::installation
