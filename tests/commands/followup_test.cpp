/*
 * Exercises the follow-up client commands against a test::Application whose state database the
 * tests also seed and query through raw SQL. The tests cover creating a sheet, storing its steps
 * text, deleting it with one history row in operations, and listing newest first. The fixture's
 * create helper fixes every field but the couple name and throws on any failure, so a test can use
 * the returned client directly. The listed helper unwraps the list result the same way.
 */
#include "operation_fixture.hpp"

#include "commands/followup.hpp"
#include "json/writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::commands {
namespace {

using ::testing::ElementsAre;

class Followups : public ::testing::Test {
protected:
    // Date, phone and notes are fixed, so each test varies only the couple name; a failure becomes
    // a runtime_error rather than a dereference of an empty result.
    records::FollowupClient create(const std::string& names) {
        auto client = create_followup_client(app_.state, names, "2025-06-14", "+33 6 12 34 56 78", "Relancer en mai");
        if (!client) throw std::runtime_error(client.error());
        return *client;
    }

    // value() on a failed std::expected throws, so a listing error aborts the test instead of
    // yielding an empty vector.
    std::vector<records::FollowupClient> listed() { return list_followup_clients(app_.state).value(); }

    test::Application app_;
};

TEST_F(Followups, ANewSheetKeepsWhatWasTypedAndEmptySteps) {
    // The surrounding spaces are meant to survive: the name is stored as typed, not trimmed.
    const auto client = create("  Léa & Jean ");
    EXPECT_EQ(client.couple_name, "  Léa & Jean ");
    EXPECT_EQ(client.steps_json, "{}");
    EXPECT_THAT(listed(), ElementsAre(client));
    // The id and created_at are generated, so the expected text takes them from the returned
    // client; key order and camelCase names are fixed by this string.
    EXPECT_EQ(serialize_followup_client(client),
              R"({"id":")" + client.id +
                  R"(","coupleName":"  Léa & Jean ","eventDate":"2025-06-14",)"
                  R"("phone":"+33 6 12 34 56 78","notes":"Relancer en mai","stepsJson":"{}","createdAt":")" +
                  client.created_at + R"("})");
    // Empty text, plain spaces, and a tab with a no-break space are all refused, so the blank
    // check counts U+00A0 as blank too.
    for (const char* blank : {"", "   ", "\t\u00a0"}) {
        EXPECT_EQ(create_followup_client(app_.state, blank, "", "", "").error(), "Le nom du couple est obligatoire");
    }
    // The refused creations wrote nothing: only the first sheet is listed.
    EXPECT_EQ(listed().size(), 1u);
}

TEST_F(Followups, StepsAreStoredWholeAndNeverRead) {
    const auto client = create("A");
    // Any text is accepted as steps, even text that is not JSON, and it is stored whole.
    ASSERT_TRUE(update_followup_steps(app_.state, client.id, "pas du json {"));
    EXPECT_EQ(listed().front().steps_json, "pas du json {");

    // An unknown id still answers success but changes no sheet.
    ASSERT_TRUE(update_followup_steps(app_.state, "absent", R"({"relance":true})"));
    EXPECT_EQ(listed().front().steps_json, "pas du json {");
}

TEST_F(Followups, DeletingTwiceLeavesOneHistoryRow) {
    const auto client = create("Léa & Jean");
    ASSERT_TRUE(delete_followup_client(app_.state, client.id));
    // The second deletion finds nothing and fails, and it adds no second history row.
    EXPECT_EQ(delete_followup_client(app_.state, client.id).error(), "Fiche client introuvable");
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "1");
    // The single history row has no project (quote gives NULL), the same start and finish instant,
    // and a summary naming the couple and the deleted id.
    EXPECT_EQ(app_.quoted("SELECT module_name||'|'||operation_type||'|'||status||'|'||quote(project_id)||'|'||"
                          "(started_at=finished_at)||'|'||summary_json FROM operations"),
              "'client_followup|delete_client|done|NULL|1|" +
                  json::write_value(json::Value{{"coupleName", "Léa & Jean"}, {"deletedClientId", client.id}}) + "'");
}

TEST_F(Followups, ANoOpDeletionWritesNoHistory) {
    // A trigger that swallows the deletion: the sheet was found, yet no row went.
    app_.exec(
        "INSERT INTO followup_clients(id,couple_name,created_at) VALUES ('x','X','t');"
        "CREATE TRIGGER keep BEFORE DELETE ON followup_clients BEGIN SELECT RAISE(IGNORE); END;");
    // RAISE(IGNORE) makes the DELETE touch zero rows, so the command fails with its own text even
    // though the sheet was found.
    EXPECT_EQ(delete_followup_client(app_.state, "x").error(), "Aucune fiche supprimée (déjà retirée ?)");
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "0");
}

// Rows are inserted out of created_at order; the listing must put 3, 2, 1 first to last, and its
// NULL columns come back as empty strings.
TEST_F(Followups, ListedNewestFirstWithNullsReadAsEmpty) {
    app_.exec(
        "INSERT INTO followup_clients(id,couple_name,event_date,phone,notes,steps_json,created_at) VALUES "
        "('1','A',NULL,NULL,NULL,'{}','2025-01-01T10:00:00+01:00'),"
        "('3','C','d','p','n','{\"x\":1}','2025-01-03T10:00:00+01:00'),"
        "('2','B','d','p','n','{}','2025-01-02T10:00:00+01:00')");
    const auto clients = listed();
    std::vector<std::string> ids;
    for (const auto& client : clients) ids.push_back(client.id);
    EXPECT_THAT(ids, ElementsAre("3", "2", "1"));
    EXPECT_EQ(clients.back().phone, "");
    EXPECT_EQ(clients.back().event_date, "");

    // Once the catalogue lock is poisoned, listing fails with the lock's text instead of reading.
    test::poison(*app_.state.catalogue);
    EXPECT_EQ(list_followup_clients(app_.state).error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zv::commands
