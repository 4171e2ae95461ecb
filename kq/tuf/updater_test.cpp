// The client workflow over generated repositories: what it requests, what it stores, how the
// stored documents rebuild its state, and how repository and store failures end it.
#include "kq/tuf/updater.h"

#include <gtest/gtest.h>

#include "kq/tuf/fixture_repository.h"

namespace kq::tuf {
namespace {

using testing::FileRepository;
using testing::RecordingStore;
using testing::TempDir;

// Generates `scenario` into `dir`; an empty text on success.
std::string generate(const TempDir& dir, const std::string& scenario) {
  // Tool problems are returned as text too, so a caller's single comparison with "" covers both.
  const auto tools = testing::fixture_tools();
  if (!tools.error.empty()) return tools.error;
  return testing::make_repository(tools, scenario, dir.path());
}

// Turns each stored role and version back into a file name, in storing order; version 0 yields the
// plain name, such as root.json.
std::vector<std::string> stored_names(const RecordingStore& store) {
  std::vector<std::string> out;
  for (const auto& s : store.stored) out.push_back(testing::file_name(s.role, s.version));
  return out;
}

// `document` is the parent, so for "snapshot" it must be the timestamp. Both branches rely on a
// parent that states a length.
std::uint64_t length_in(const Bytes& document, const char* pointer_role) {
  // The length that the parent of `pointer_role` gives it, read with our own reader.
  if (std::string_view(pointer_role) == "snapshot") {
    return *parse_timestamp(document)->signed_data.snapshot_meta.length;
  }
  return *parse_snapshot(document)->signed_data.role_meta("targets")->length;
}

// Compares exact sequences, so an extra, missing or reordered request or store fails. In
// root-rotation the client starts at root 1: roots 2 and 3 are accepted and stored twice each, and
// the unanswered request for 4 ends the walk. Without consistent snapshots the last two requests
// carry no version, while the stored names are plain either way.
TEST(Updater, RequestsEachRoleByItsNameAndStoresWhatItAccepts) {
  const struct {
    const char* scenario;
    std::vector<std::string> requests;
    std::vector<std::string> stored;
  } cases[] = {
      {"valid",
       {"2.root.json", "timestamp.json", "1.snapshot.json", "1.targets.json"},
       {"timestamp.json", "snapshot.json", "targets.json"}},
      {"valid-no-consistent",
       {"2.root.json", "timestamp.json", "snapshot.json", "targets.json"},
       {"timestamp.json", "snapshot.json", "targets.json"}},
      {"root-rotation",
       {"2.root.json", "3.root.json", "4.root.json", "timestamp.json", "1.snapshot.json", "1.targets.json"},
       {"root.json", "2.root.json", "root.json", "3.root.json", "timestamp.json", "snapshot.json", "targets.json"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(generate(dir, c.scenario), "");
    FileRepository remote(dir.path());
    RecordingStore store;
    Updater updater(*testing::client_state(dir.path()), {}, remote, store);
    const Status status = updater.refresh(testing::utc_now());
    ASSERT_TRUE(status.has_value()) << c.scenario << ": " << status.error().message();
    EXPECT_EQ(remote.requests, c.requests) << c.scenario;
    EXPECT_EQ(stored_names(store), c.stored) << c.scenario;

    // Root and timestamp are bounded by the settings, snapshot and targets by the lengths
    // their parents give.
    const std::size_t n = remote.requests.size();
    // The last three stores are timestamp, snapshot and targets in each case, and the last three
    // requests match them, so counting from the end works however many roots came before.
    const Bytes& timestamp = store.stored[store.stored.size() - 3].bytes;
    const Bytes& snapshot = store.stored[store.stored.size() - 2].bytes;
    EXPECT_EQ(remote.max_lengths[0], kDefaultMaxDocumentLength) << c.scenario;
    EXPECT_EQ(remote.max_lengths[n - 3], kDefaultMaxDocumentLength) << c.scenario;
    EXPECT_EQ(remote.max_lengths[n - 2], length_in(timestamp, "snapshot")) << c.scenario;
    EXPECT_EQ(remote.max_lengths[n - 1], length_in(snapshot, "targets")) << c.scenario;
    // Every root stored is the one served under its version.
    for (const auto& s : store.stored) {
      // The unversioned copies are skipped: their name does not tell which served root they hold.
      if (s.role == "root" && s.version) {
        EXPECT_EQ(s.bytes, testing::read_file(dir.path() / "metadata" / testing::file_name("root", s.version)));
      }
    }
  }
}

TEST(Updater, StoredDocumentsRebuildTheStateAndARestartFetchesNothingNew) {
  TempDir dir;
  ASSERT_EQ(generate(dir, "root-rotation"), "");
  const UtcTime now = testing::utc_now();
  FileRepository remote(dir.path());
  RecordingStore store;
  Updater first(*testing::client_state(dir.path()), {}, remote, store);
  ASSERT_TRUE(first.refresh(now).has_value());

  auto rebuilt = testing::replay_stored(testing::read_file(dir.path() / "client" / "root.json"), store, now);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
  const TrustedState& live = first.state();
  EXPECT_TRUE(rebuilt->root().same_signed(live.root()));
  EXPECT_TRUE(rebuilt->timestamp()->same_signed(*live.timestamp()));
  EXPECT_TRUE(rebuilt->snapshot()->same_signed(*live.snapshot()));
  EXPECT_TRUE(rebuilt->targets()->same_signed(*live.targets()));
  EXPECT_EQ(rebuilt->root().signed_data.version, 3u);

  // After a restart from the rebuilt state: the same repository has nothing new.
  FileRepository again(dir.path());
  RecordingStore nothing;
  // Moving out of `rebuilt` comes after the comparisons, which still need its contents.
  Updater second(std::move(*rebuilt), {}, again, nothing);
  const Status status = second.refresh(testing::utc_now());
  ASSERT_TRUE(status.has_value()) << status.error().message();
  // Root 3 is trusted, so 4 is asked for and not found. The timestamp has to be fetched to learn
  // of anything new; it describes the versions already trusted, so snapshot and targets are not
  // requested.
  EXPECT_EQ(again.requests, (std::vector<std::string>{"4.root.json", "timestamp.json"}));
  EXPECT_TRUE(nothing.stored.empty());
  EXPECT_TRUE(second.state().find_target("client.vqa").has_value());
}

// The repository's own error type, as a program would box it.
struct ProgramError {
  std::string text;
};

// Serves the files, except that the request for `file` fails with `error`.
class FailingRepository : public RemoteRepository {
 public:
  FailingRepository(FileRepository& inner, std::string file, Error error)
      : inner_(inner), file_(std::move(file)), error_(std::move(error)) {}
  Result<Bytes> fetch_metadata(const MetadataRequest& request) override {
    if (testing::file_name(request.role, request.version) == file_) {
      // Forwarded requests are recorded by inner_; adding the failed one here keeps the record
      // complete, which lets a test see whether it was the last.
      inner_.requests.push_back(file_);
      return fail(error_);
    }
    return inner_.fetch_metadata(request);
  }

 private:
  FileRepository& inner_;
  std::string file_;
  Error error_;
};

TEST(Updater, RepositoryErrorsEndTheRefreshAsTheyCame) {
  // The two root cases answer the request for root 2 with a not_found naming version 7 or the
  // timestamp role. Neither matches both role and version of the request, so walk_roots must
  // report it instead of ending the walk as a success. For the other roles a not_found is an error
  // even when it names the request exactly.
  const struct {
    const char* what;
    const char* file;
    Error error;
  } cases[] = {
      {"a boxed program error", "timestamp.json", Error::repository("release-trust", ProgramError{"seed unreadable"})},
      {"a root not found at another version", "2.root.json", Error::not_found("root", 7)},
      {"another role not found", "2.root.json", Error::not_found("timestamp", 2)},
      {"no timestamp", "timestamp.json", Error::not_found("timestamp", 0)},
      {"no snapshot", "1.snapshot.json", Error::not_found("snapshot", 1)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(generate(dir, "valid"), "");
    FileRepository files(dir.path());
    FailingRepository remote(files, c.file, c.error);
    RecordingStore store;
    Updater updater(*testing::client_state(dir.path()), {}, remote, store);
    const Status status = updater.refresh(testing::utc_now());
    ASSERT_FALSE(status.has_value()) << c.what;
    EXPECT_EQ(status.error().kind(), c.error.kind()) << c.what;
    EXPECT_EQ(status.error().role(), c.error.role()) << c.what;
    EXPECT_EQ(status.error().version(), c.error.version()) << c.what;
    EXPECT_EQ(files.requests.back(), c.file) << c.what << ": nothing is requested after the failure";
    if (c.error.kind() == ErrorKind::repository) {
      EXPECT_EQ(status.error().label(), "release-trust");
      // The pointer form of any_cast gives null when another type is held, so a changed type fails
      // the assertion instead of throwing.
      const auto* source = std::any_cast<ProgramError>(&status.error().source());
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->text, "seed unreadable");
    }
  }
}

// Stores like RecordingStore, but fails for `role`.
class FailingStore : public RecordingStore {
 public:
  explicit FailingStore(std::string role) : role_(std::move(role)) {}
  Status store_metadata(std::string_view role, std::uint32_t version, ByteView bytes) override {
    // Matches on the role alone, so unversioned and versioned stores both fail, and the failing
    // document never reaches the record.
    if (role == role_) return fail(Error::repository("store", ProgramError{"disk full"}));
    return RecordingStore::store_metadata(role, version, bytes);
  }

 private:
  std::string role_;
};

// The snapshot is fetched and accepted into the state before its store fails, so it was requested
// but is absent from the record, and targets is not requested.
TEST(Updater, AFailedStoreEndsTheRefreshBeforeTheNextRole) {
  TempDir dir;
  ASSERT_EQ(generate(dir, "valid"), "");
  FileRepository remote(dir.path());
  FailingStore store("snapshot");
  Updater updater(*testing::client_state(dir.path()), {}, remote, store);
  const Status status = updater.refresh(testing::utc_now());
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().label(), "store");
  EXPECT_EQ(remote.requests.back(), "1.snapshot.json");
  EXPECT_EQ(stored_names(store), std::vector<std::string>{"timestamp.json"});
}

// Starting at root 1 with 5 rotations allowed, requests 0 to 4 ask for roots 2 to 6. The loop then
// ends without an error and without asking for root 7, and the refresh goes on with the timestamp
// under root 6.
TEST(Updater, TheRootWalkIsBounded) {
  TempDir dir;
  ASSERT_EQ(generate(dir, "rotations-20"), "");
  FileRepository remote(dir.path());
  RecordingStore store;
  UpdaterSettings settings;
  settings.max_root_rotations = 5;
  Updater updater(*testing::client_state(dir.path()), settings, remote, store);
  ASSERT_TRUE(updater.refresh(testing::utc_now()).has_value());
  EXPECT_EQ(updater.state().root().signed_data.version, 6u);
  EXPECT_EQ(remote.requests[4], "6.root.json");
  EXPECT_EQ(remote.requests[5], "timestamp.json");
}

TEST(TargetPath, RefusesNamesThatAreNoRelativePath) {
  for (const char* ok : {"client.vqa", "a/b/c.bin", "a..b", ".hidden"}) {
    // A refusal turns into "" here, which differs from each listed name and so shows as a
    // mismatch.
    EXPECT_EQ(target_path(ok).value_or(""), ok);
  }
  using namespace std::string_view_literals;
  // The sv literals carry their length: "a\0b"sv is 3 characters, where a const char* would end at
  // the NUL and pass as "a".
  for (std::string_view bad : {""sv, "/client.vqa"sv, "a//b"sv, "a/"sv, "./a"sv, "a/../b"sv, ".."sv, "a\\b"sv, "a\0b"sv}) {
    auto path = target_path(bad);
    ASSERT_FALSE(path.has_value()) << bad;
    EXPECT_EQ(path.error().kind(), ErrorKind::invalid_target_path);
  }
}

}  // namespace
}  // namespace kq::tuf
