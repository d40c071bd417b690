/*
 * Tests checking for and installing application updates against a local HTTPS server started once
 * per suite with its own certificate. check_app_update fetches a JSON manifest from
 * source_.endpoint, keeps a newer release in the shared UpdateSlot and returns a JSON reply.
 * install_app_update needs that slot to hold the version the caller expects, and refuses while an
 * operation is active or a result is still pending. It then downloads the package while reporting
 * progress and checks its signature against the configured public key. Only after that does it
 * hand the bytes to the install effect and end the process. Tests replace the effects with
 * recorders, so a check must come before each install.
 */
#include "commands/app_update.hpp"

#include "commands/pending_results.hpp"
#include "host/child_process.hpp"
#include "operation_fixture.hpp"
#include "text/fill.hpp"
#include "support/temp_dir.hpp"
#include "update/signing_key.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using zv::test::SigningKey;

// One HTTPS server on 127.0.0.1 for the whole suite, with a certificate made for it.
class UpdateServer {
public:
    UpdateServer() {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 2 -keyout " +
            (dir / "key.pem").string() + " -out " + ca_file().string() + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make the certificate");
        fs::create_directories(root());
        server = std::make_unique<zv::test::ChildProcess>(
            "/usr/bin/python3", std::map<std::string, std::string>{},
            std::vector<std::string>{ZV_UPDATE_SERVER, "--root", root().string(), "--cert", ca_file().string(), "--key",
                                     (dir / "key.pem").string()});
        const auto line = server->read_line(20s);
        if (!line || !line->starts_with("PORT ")) throw std::runtime_error("the update server did not start");
        // substr(5) drops the "PORT " prefix and keeps the port digits.
        origin = "https://127.0.0.1:" + line->substr(5);
    }

    fs::path root() const { return dir / "www"; }
    fs::path ca_file() const { return dir / "ca.pem"; }
    std::string url(std::string_view path) const { return origin + std::string(path); }

    zv::test::TempDir dir;
    std::unique_ptr<zv::test::ChildProcess> server;
    std::string origin;
};

class AppUpdateTest : public ::testing::Test {
protected:
    // One server for every test in the suite. The raw pointer is deleted in TearDownTestSuite,
    // which ends the child process it owns.
    static void SetUpTestSuite() { server = new UpdateServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Each test starts from the suite's CA and the test key. Two-second limits keep the stalling
    // cases to seconds.
    void SetUp() override {
        source_.public_key = key_.public_key_setting();
        source_.current_version = "0.2.4";
        source_.ca_file = server->ca_file().string();
        source_.request_timeout = 2s;
        source_.stall_limit = 2s;
        // A valid shell script padded with 100,000 '#' bytes, so the download is large enough to
        // report progress.
        package_ = "#!/bin/sh\n" + std::string(100'000, '#') + "\n";
        publish("pkg/zorvell-0.3.0.run", package_);
    }

    void publish(const std::string& path, std::string_view bytes) {
        fs::create_directories((server->root() / path).parent_path());
        // trunc makes a second publish under the same path replace the earlier bytes.
        std::ofstream(server->root() / path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // A manifest offering `version` whose package at `package_path` carries `signature`.
    std::string manifest(const std::string& version, const std::string& package_path, const std::string& signature,
                         const std::string& platform = "linux-x86_64") {
        json::Value value = {
            {"version", version},
            {"notes", "Notes de version"},
            {"pub_date", "2026-12-01T08:30:00Z"},
            {"platforms", {{platform, {{"url", server->url(package_path)}, {"signature", signature}}}}}};
        return value.dump();
    }

    void serve_manifest(const std::string& text) {
        // The suite-wide counter gives each manifest a new file name, so no two served manifests
        // share a path.
        const std::string path = "m/" + std::to_string(++manifests) + ".json";
        publish(path, text);
        source_.endpoint = server->url("/" + path);
    }

    std::string signed_for(const std::string& version) const {
        // Signs the package with a comment naming its file and version. Install compares the
        // version named there with the announced one, as the signed-version case shows.
        return key_.sign(package_, "timestamp:1764577800\tfile:zorvell-" + version + ".run\tversion:" + version);
    }

    // Checks against a manifest offering 0.3.0 with the given signature and package address.
    void offer(const std::string& signature, const std::string& package_path = "/pkg/zorvell-0.3.0.run") {
        // Leaves the slot holding 0.3.0, which the failure cases start from.
        serve_manifest(manifest("0.3.0", package_path, signature));
        auto checked = check_app_update(source_, slot_);
        ASSERT_TRUE(checked) << checked.error();
    }

    struct InstallRun {
        std::expected<void, std::string> outcome;
        std::vector<std::string> events;
        std::vector<std::string> installed;
        bool ended = false;
    };

    // Runs install with effects that only record: on_event runs after each progress event so a
    // test can act mid-download. install succeeds without touching the system, and end_process
    // only sets a flag.
    InstallRun install(std::string_view expected_version, const std::function<void()>& on_event = {}) {
        InstallRun run;
        InstallEffects effects;
        effects.emit_progress = [&](std::string_view payload) {
            run.events.emplace_back(payload);
            if (on_event) on_event();
        };
        effects.install = [&](std::string_view bytes) -> std::expected<void, UpdateError> {
            run.installed.emplace_back(bytes);
            return {};
        };
        effects.end_process = [&] { run.ended = true; };
        run.outcome = install_app_update(source_, slot_, app_.state, expected_version, effects);
        return run;
    }

    static UpdateServer* server;
    static inline int manifests = 0;
    SigningKey key_{"K1234567"};
    UpdateSource source_;
    UpdateSlot slot_;
    std::string package_;
    test::Application app_;
};

UpdateServer* AppUpdateTest::server = nullptr;

TEST_F(AppUpdateTest, NewerReleaseIsOfferedAndKeptForTheInstall) {
    offer(signed_for("0.3.0"));
    // A second check whose manifest carries the signature "sig" still succeeds, because only
    // install verifies signatures.
    serve_manifest(manifest("0.3.0", "/pkg/zorvell-0.3.0.run", "sig"));
    auto checked = check_app_update(source_, slot_);
    ASSERT_TRUE(checked) << checked.error();
    // The manifest's pub_date comes back rewritten by format_release_date.
    EXPECT_EQ(*checked,
              "{\"currentVersion\":\"0.2.4\",\"available\":{\"version\":\"0.3.0\",\"notes\":\"Notes de "
              "version\",\"date\":\"2026-12-01 8:30:00.0 +00:00:00\"}}");
    EXPECT_EQ((**slot_.lock())->version, "0.3.0");
}

TEST_F(AppUpdateTest, ReleasesThatAreNotNewerAreNotOfferedAndEmptyTheSlot) {
    // An equal version, older versions and a pre-release of the current version: none counts as
    // newer.
    for (const std::string version : {"0.2.4", "0.2.3", "0.2.4-beta.1", "0.1.9"}) {
        SCOPED_TRACE(version);
        offer(signed_for("0.3.0"));
        serve_manifest(manifest(version, "/pkg/zorvell-0.3.0.run", "sig"));
        auto checked = check_app_update(source_, slot_);
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(*checked, "{\"currentVersion\":\"0.2.4\",\"available\":null}");
        // A check that finds nothing newer empties the slot, so the earlier offer can no longer be
        // installed.
        EXPECT_FALSE(slot_.lock().value()->has_value());
        EXPECT_EQ(install("0.3.0").outcome.error(), "Aucune mise à jour vérifiée : relancer la recherche.");
    }
}

TEST_F(AppUpdateTest, FailedChecksGiveTheirCodeAndKeepTheEarlierOffer) {
    struct Case {
        const char* fault;
        std::function<void()> arrange;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"no entry for this platform", [&] { serve_manifest(manifest("0.3.0", "/pkg/x", "sig", "windows-x86_64")); },
         "UPDATE_MANIFEST_UNAVAILABLE: "},
        {"manifest that is no JSON", [&] { serve_manifest("<html>"); }, "UPDATE_MANIFEST_UNAVAILABLE: "},
        {"manifest not found", [&] { source_.endpoint = server->url("/m/absent.json"); },
         "UPDATE_MANIFEST_UNAVAILABLE: "},
        {"version that is no version", [&] { serve_manifest(manifest("0.3", "/pkg/x", "sig")); }, "UPDATE_FAILED: "},
        {"server that never answers", [&] { source_.endpoint = server->url("/silent/latest.json"); },
         "UPDATE_NETWORK: "},
        {"certificate of an unknown authority",
         [&] {
             serve_manifest(manifest("0.3.0", "/pkg/x", "sig"));
             source_.ca_file.clear();
         },
         "UPDATE_NETWORK: "},
        {"plain HTTP",
         [&] {
             // Plain HTTP to the same port, refused by its scheme with the HTTPS-required message.
             source_.endpoint =
                 "http://127.0.0.1:" + server->origin.substr(server->origin.rfind(':') + 1) + "/m/1.json";
         },
         "UPDATE_FAILED: adresse de mise à jour non sécurisée (HTTPS requis)"},
        {"other protocol", [&] { source_.endpoint = "ftp://127.0.0.1/m/1.json"; },
         "UPDATE_FAILED: adresse de mise à jour non sécurisée (HTTPS requis)"},
        // Refused on the announced length: read to its end, the body would stall the check.
        {"manifest announced at 485 Mo", [&] { source_.endpoint = server->url("/declared/508559360/latest.json"); },
         "UPDATE_MANIFEST_UNAVAILABLE: manifeste de mise à jour trop volumineux (plus de 1 Mio)"},
        {"manifest without a length that never ends", [&] { source_.endpoint = server->url("/unbounded/latest.json"); },
         "UPDATE_MANIFEST_UNAVAILABLE: manifeste de mise à jour trop volumineux (plus de 1 Mio)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Restores the CA, which the unknown-authority case clears.
        source_.ca_file = server->ca_file().string();
        // A fresh valid offer before each case, so the check that follows must fail and still
        // leave it.
        offer(signed_for("0.3.0"));
        c.arrange();
        auto checked = check_app_update(source_, slot_);
        ASSERT_FALSE(checked);
        EXPECT_TRUE(checked.error().starts_with(c.code)) << checked.error();
        // A failed check keeps the earlier offer in the slot.
        EXPECT_EQ((**slot_.lock())->version, "0.3.0");
    }
}

TEST_F(AppUpdateTest, ManifestIsTakenUpToItsBoundAndNoFurther) {
    // A manifest padded with blanks to exactly the bound, then one byte more, with and without
    // its length announced.
    std::string text = manifest("0.3.0", "/pkg/zorvell-0.3.0.run", signed_for("0.3.0"));
    // Blanks after the JSON keep it valid while bringing it to exactly kManifestSizeLimit bytes,
    // which the message gives as 1 Mio.
    text.resize(kManifestSizeLimit, ' ');
    publish("m/at-bound.json", text);
    publish("m/over-bound.json", text + " ");
    for (const std::string prefix : {"", "/nolength"}) {
        SCOPED_TRACE(prefix);
        source_.endpoint = server->url(prefix + "/m/at-bound.json");
        auto checked = check_app_update(source_, slot_);
        ASSERT_TRUE(checked) << checked.error();
        source_.endpoint = server->url(prefix + "/m/over-bound.json");
        // One byte past the bound is refused, both with and without an announced length.
        EXPECT_EQ(check_app_update(source_, slot_).error(),
                  "UPDATE_MANIFEST_UNAVAILABLE: manifeste de mise à jour trop volumineux (plus de 1 Mio)");
    }
}

// Every refusal here comes before the download: no progress event, nothing installed.
TEST_F(AppUpdateTest, InstallIsRefusedBeforeAnyDownload) {
    struct Case {
        const char* reason;
        std::function<void()> arrange;
        std::string expected_version;
        std::string message_start;
    };
    const std::vector<Case> cases = {
        {"no check yet", [] {}, "0.3.0", "Aucune mise à jour vérifiée : relancer la recherche."},
        {"another version shown", [&] { offer(signed_for("0.3.0")); }, "0.3",
         "La mise à jour annoncée a changé : relancer la recherche."},
        {"an operation running",
         [&] {
             offer(signed_for("0.3.0"));
             // A running row in operations blocks the install.
             app_.exec(
                 "INSERT INTO operations(id,module_name,operation_type,status,started_at) "
                 "VALUES ('busy','m','t','running','2024-01-01')");
         },
         "0.3.0", "UPDATE_BLOCKED_ACTIVE_OPERATION: une opération est en cours. Attendre sa fin avant d’installer"},
        {"a result waiting to be stored",
         [&] {
             offer(signed_for("0.3.0"));
             // Removes the earlier case's busy row so that only the pending result stops this
             // case.
             app_.exec("DELETE FROM operations");
             db::ManagedOperation record;
             record.id = "waiting";
             // PendingResultRegistry is a process-wide singleton, so the entry is removed after
             // the loop.
             PendingResultRegistry::instance().insert(
                 "waiting", std::make_shared<const PendingResult>(
                                PendingResult{record, json::Value::object(), app_.state.catalogue}));
         },
         "0.3.0", "OPERATION_PERSISTENCE_PENDING: résultat non enregistré (waiting)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        c.arrange();
        const InstallRun run = install(c.expected_version);
        ASSERT_FALSE(run.outcome);
        EXPECT_TRUE(run.outcome.error().starts_with(c.message_start)) << run.outcome.error();
        EXPECT_TRUE(run.events.empty());
        EXPECT_TRUE(run.installed.empty());
    }
    PendingResultRegistry::instance().remove("waiting");
}

TEST_F(AppUpdateTest, PackagesThatDoNotVerifyAreNeverInstalled) {
    const SigningKey other("OTHERKEY");
    // The package plus extra bytes, so the genuine signature no longer matches it.
    publish("pkg/forged.run", package_ + "extra");
    struct Case {
        const char* fault;
        std::string signature;
        std::string package_path;
        std::string message_start;
        // Whether any progress event is expected. A missing package and an oversized announced
        // length fail before any progress.
        bool events;
    };
    const std::vector<Case> cases = {
        {"signed with another key", other.sign(package_, "version:0.3.0"), "/pkg/zorvell-0.3.0.run",
         "UPDATE_SIGNATURE_INVALID: ", true},
        {"package altered", signed_for("0.3.0"), "/pkg/forged.run", "UPDATE_SIGNATURE_INVALID: ", true},
        {"signed version differs", signed_for("0.2.9"), "/pkg/zorvell-0.3.0.run",
         "UPDATE_SIGNATURE_INVALID: version signée 0.2.9 différente de la version annoncée 0.3.0", true},
        {"signature naming no version", key_.sign(package_, "timestamp:1"), "/pkg/zorvell-0.3.0.run",
         "UPDATE_SIGNATURE_INVALID: la signature ne nomme aucune version", true},
        {"signature that is no base64", "%%%", "/pkg/zorvell-0.3.0.run", "UPDATE_SIGNATURE_INVALID: ", true},
        {"package not found", signed_for("0.3.0"), "/pkg/absent.run", "UPDATE_PACKAGE_UNAVAILABLE: ", false},
        {"server that stalls", signed_for("0.3.0"), "/stall/zorvell-0.3.0.run", "UPDATE_NETWORK: ", true},
        // Refused on the announced length, before any byte of the body is taken.
        {"package announced at 1.5 Go", signed_for("0.3.0"), "/declared/1610612736/zorvell-0.3.0.run",
         "UPDATE_FAILED: paquet de mise à jour trop volumineux (plus de 1 Gio)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        offer(c.signature, c.package_path);
        const InstallRun run = install("0.3.0");
        ASSERT_FALSE(run.outcome);
        EXPECT_TRUE(run.outcome.error().starts_with(c.message_start)) << run.outcome.error();
        EXPECT_EQ(!run.events.empty(), c.events);
        EXPECT_TRUE(run.installed.empty());
        EXPECT_FALSE(run.ended);
        // A failed install leaves the offer in the slot.
        EXPECT_EQ((**slot_.lock())->version, "0.3.0");
    }
}

TEST_F(AppUpdateTest, PackageWithoutALengthIsRefusedOnceItPassesTheBound) {
    // A bound of 4 Mio (4 << 20 bytes) replaces the limit, so the endless body is cut there.
    source_.package_size_limit = std::uint64_t{4} << 20;
    offer(signed_for("0.3.0"), "/unbounded/zorvell-0.3.0.run");
    const InstallRun run = install("0.3.0");
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(run.outcome.error(), "UPDATE_FAILED: paquet de mise à jour trop volumineux (plus de 4 Mio)");
    ASSERT_FALSE(run.events.empty());
    // With no announced length, progress reports total as null up to the cut.
    EXPECT_TRUE(run.events.back().ends_with(",\"total\":null}")) << run.events.back();
    EXPECT_TRUE(run.installed.empty());
    EXPECT_FALSE(run.ended);
}

TEST_F(AppUpdateTest, VerifiedPackageIsInstalledAfterItsProgressIsTold) {
    const std::string size = std::to_string(package_.size());
    for (const std::string path : {"/pkg/zorvell-0.3.0.run", "/nolength/pkg/zorvell-0.3.0.run"}) {
        SCOPED_TRACE(path);
        offer(signed_for("0.3.0"), path);
        const InstallRun run = install("0.3.0");
        ASSERT_TRUE(run.outcome) << run.outcome.error();
        ASSERT_GE(run.events.size(), 2U);
        // Without an announced length the total is null, but downloaded still reaches the full
        // package size.
        const std::string total = path.starts_with("/nolength") ? "null" : size;
        // text::fill replaces each {} in order with size and then total.
        EXPECT_EQ(run.events.back(), text::fill("{\"downloaded\":{},\"total\":{}}", {size, total}));
        ASSERT_EQ(run.installed.size(), 1U);
        // The exact downloaded bytes reach the install effect once, and the process is ended after
        // that.
        EXPECT_EQ(run.installed.front(), package_);
        EXPECT_TRUE(run.ended);
    }
}

TEST_F(AppUpdateTest, OperationStartedDuringTheDownloadStopsTheInstall) {
    offer(signed_for("0.3.0"));
    bool started = false;
    // Queues an operation after the first progress event only; a queued operation also counts as
    // active.
    const InstallRun run = install("0.3.0", [&] {
        if (started) return;
        started = true;
        app_.exec(
            "INSERT INTO operations(id,module_name,operation_type,status,started_at) "
            "VALUES ('late','m','t','queued','2024-01-01')");
    });
    ASSERT_FALSE(run.outcome);
    EXPECT_TRUE(run.outcome.error().starts_with("UPDATE_BLOCKED_ACTIVE_OPERATION: ")) << run.outcome.error();
    // The download ran to the end before the refusal: the active-operation check is repeated after
    // the download, before installing.
    EXPECT_EQ(run.events.back(), "{\"downloaded\":" + std::to_string(package_.size()) +
                                     ",\"total\":" + std::to_string(package_.size()) + "}");
    EXPECT_TRUE(run.installed.empty());
}

// The real install: the package runs on its own, and the process ends with code 0.
TEST_F(AppUpdateTest, InstalledPackageRunsAfterTheProcessEnds) {
    const fs::path marker = app_.dir / "installed";
    package_ = "#!/bin/sh\necho installed > '" + marker.string() + "'\n";
    publish("pkg/zorvell-0.3.0.run", package_);
    offer(signed_for("0.3.0"));
    // Runs in a death-test child with default-constructed effects. _Exit(3) is reached only if
    // install returns, so exit code 0 shows the install ended the process itself.
    EXPECT_EXIT(
        {
            InstallEffects effects;
            static_cast<void>(install_app_update(source_, slot_, app_.state, "0.3.0", effects));
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // The package runs after the child has ended, so the marker is polled for up to 100 × 50 ms.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(zv::test::read_file(marker), "installed\n");
}

// From these cases: the hour loses its leading zero, a missing fraction becomes .0 and a given one
// is kept as written. The offset gains seconds, and Z is written as +00:00:00.
TEST(ReleaseDate, IsWrittenWithItsOwnHourAndFractionForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2026-12-01T08:30:00Z", "2026-12-01 8:30:00.0 +00:00:00"},
        {"2026-12-01T14:05:09.25+02:00", "2026-12-01 14:05:09.25 +02:00:00"},
        {"2026-12-01T09:05:00.123-05:30", "2026-12-01 9:05:00.123 -05:30:00"},
        {"2026-12-01T00:00:00.000000001+00:00", "2026-12-01 0:00:00.000000001 +00:00:00"},
    };
    for (const auto& [given, written] : cases) EXPECT_EQ(format_release_date(given), written) << given;
    // A date alone, month 13, a time without an offset, and text that is no date all give nullopt.
    for (const char* refused : {"2026-12-01", "2026-13-01T08:30:00Z", "2026-12-01T08:30:00", "yesterday"}) {
        EXPECT_EQ(format_release_date(refused), std::nullopt) << refused;
    }
}

}  // namespace
}  // namespace zv::commands
