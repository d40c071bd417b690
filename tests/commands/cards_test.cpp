/*
 * Tests the memory-card commands against the application state: creating, listing, updating and
 * deleting cards, plus the error and backup counters. The fixture creates cards through the same
 * commands under test and reads them back through the list. Each check therefore sees what was
 * stored rather than what a call replied. Some tests write rows with raw SQL to reach states the
 * commands refuse to make, such as NULL columns or a status outside the allowed set. Error replies
 * are compared as their exact French texts.
 */
#include "operation_fixture.hpp"

#include "commands/cards.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::commands {
namespace {

using ::testing::ElementsAre;

// Every detail but the label is fixed, so tests vary only the label and can compare whole cards.
MemoryCardDetails details(std::string label) {
    return MemoryCardDetails{.label = std::move(label),
                             .brand = "SanDisk",
                             .model = "Extreme Pro",
                             .capacity_gb = 128,
                             .internal_number = "C-07",
                             .purchase_date = "mars 2023",
                             .notes = "boîtier B"};
}

class Cards : public ::testing::Test {
protected:
    // Throws rather than asserting so it can return a value. The default label is not blank.
    MemoryCard create(std::string label = "Carte A") {
        auto card = create_memory_card(app_.state, details(std::move(label)));
        if (!card) throw std::runtime_error(card.error());
        return *card;
    }

    // Finds a card by id in the full list. A missing id throws, so a test cannot read a card that
    // was never stored.
    MemoryCard stored(const std::string& id) {
        const auto cards = list_memory_cards(app_.state).value();
        for (const MemoryCard& card : cards) {
            if (card.id == id) return card;
        }
        throw std::runtime_error("no card " + id);
    }

    // Sends the card's own details back with the new status, so only the status changes. The
    // assertion returns from this helper only, not from the calling test.
    void set_status(const MemoryCard& card, const char* status) {
        ASSERT_TRUE(update_memory_card(app_.state, card.id, details(card.label), status));
    }

    // Each reply is the status after that error. value() throws if a call fails.
    std::vector<std::string> record_errors(const std::string& id, int times) {
        std::vector<std::string> replies;
        for (int i = 0; i < times; ++i) replies.push_back(record_card_error(app_.state, id).value());
        return replies;
    }

    test::Application app_;
};

TEST_F(Cards, ANewCardStartsHealthyWithItsLabelAsTyped) {
    const MemoryCard card = create("  Carte A ");
    // The created card must equal the listed one, id included.
    EXPECT_EQ(stored(card.id), card) << "the reply is what the list gives back";
    // Surrounding spaces are kept: labels are not trimmed on creation.
    EXPECT_EQ(card.label, "  Carte A ");
    EXPECT_EQ(serialize_memory_card(card),
              R"({"id":")" + card.id +
                  R"(","label":"  Carte A ","brand":"SanDisk","model":"Extreme Pro","capacityGb":128,)"
                  R"("internalNumber":"C-07","purchaseDate":"mars 2023","lastUsedAt":null,"backupCount":0,)"
                  R"("errorCount":0,"status":"ok","notes":"boîtier B"})");
    // An empty label, ASCII whitespace and a lone em space are all refused. The count of 1 below
    // shows none of them was stored.
    for (const char* blank : {"", " \t\n", "\u2003"}) {
        EXPECT_EQ(create_memory_card(app_.state, details(blank)).error(), "Le libellé de la carte est obligatoire");
    }
    EXPECT_EQ(list_memory_cards(app_.state)->size(), 1u);
}

TEST_F(Cards, RecordedErrorsRaiseTheStatusAtThreeAndSix) {
    const MemoryCard card = create();
    // Over seven errors, the third raises ok to surveiller and the sixth raises it to remplacer.
    // Each reply gives the status after that error.
    EXPECT_THAT(record_errors(card.id, 7),
                ElementsAre("ok", "ok", "surveiller", "surveiller", "surveiller", "remplacer", "remplacer"));
    const MemoryCard after = stored(card.id);
    EXPECT_EQ(after.error_count, 7);
    EXPECT_EQ(after.status, "remplacer");
    // Recording an error also stamps the last use, but leaves the backup count alone.
    EXPECT_TRUE(after.last_used_at.has_value());
    EXPECT_EQ(after.backup_count, 0);
}

// Each case makes a fresh card, records errors, sets a status by hand, then records one more. With
// 1 error, remplacer stays remplacer. With 7 errors set back to ok, the eighth raises it to
// remplacer again. retiree stays retiree at 10.
TEST_F(Cards, AStatusSetByHandIsNeverLoweredByErrors) {
    const struct {
        int errors_before;
        const char* set_to;
        const char* reply;
    } cases[] = {
        {1, "remplacer", "remplacer"},  // higher than the count calls for: kept
        {7, "ok", "remplacer"},         // lowered by hand: raised again at the next error
        {9, "retiree", "retiree"},      // retired: final
    };
    for (const auto& c : cases) {
        const MemoryCard card = create();
        record_errors(card.id, c.errors_before);
        set_status(card, c.set_to);
        EXPECT_EQ(record_card_error(app_.state, card.id).value(), c.reply) << c.set_to;
        const MemoryCard after = stored(card.id);
        EXPECT_EQ(after.status, c.reply);
        EXPECT_EQ(after.error_count, c.errors_before + 1) << "the count moves whatever the status";
    }
}

TEST_F(Cards, AnUnknownStatusTextIsRaisedLikeAHealthyCard) {
    app_.exec("INSERT INTO memory_cards(id,label,status,error_count) VALUES ('x','X','ok',2)");
    // The status check constraint is off only for this update, so the row can hold a status the
    // table normally refuses.
    app_.exec(
        "PRAGMA ignore_check_constraints=1; UPDATE memory_cards SET status='inconnu' WHERE id='x';"
        "PRAGMA ignore_check_constraints=0;");
    // An unrecognised status is raised as ok would be: the count goes from 2 to 3, which gives
    // surveiller.
    EXPECT_EQ(record_card_error(app_.state, "x").value(), "surveiller");
}

TEST_F(Cards, UnknownIdsAndInvalidStatuses) {
    // An error on an unknown id fails. A backup on one succeeds without creating a row, as the
    // count of 0 shows.
    EXPECT_EQ(record_card_error(app_.state, "absent").error(), "Carte introuvable");
    EXPECT_TRUE(record_card_backup(app_.state, "absent"));
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM memory_cards"), "0");

    // The status must match exactly: case, accent and a leading space each make it invalid. This
    // is checked before the card is looked up, since the id here does not exist.
    for (const char* status : {"OK", "retirée", "", " ok"}) {
        EXPECT_EQ(update_memory_card(app_.state, "absent", details("A"), status).error(), "Statut invalide") << status;
    }
    // With a valid status, the same unknown id fails on the lookup instead.
    EXPECT_EQ(update_memory_card(app_.state, "absent", details("A"), "ok").error(), "Carte introuvable");

    const MemoryCard card = create();
    // Unlike creation, an update accepts a blank label.
    ASSERT_TRUE(update_memory_card(app_.state, card.id, details("  "), "surveiller")) << "a blank label is accepted";
    EXPECT_EQ(stored(card.id).label, "  ");
}

TEST_F(Cards, BackupsAreCounted) {
    const MemoryCard card = create();
    ASSERT_TRUE(record_card_backup(app_.state, card.id));
    ASSERT_TRUE(record_card_backup(app_.state, card.id));
    // Two backups give a count of 2 and stamp the last use, leaving errors and status untouched.
    const MemoryCard after = stored(card.id);
    EXPECT_EQ(after.backup_count, 2);
    EXPECT_EQ(after.error_count, 0);
    EXPECT_EQ(after.status, "ok");
    EXPECT_TRUE(after.last_used_at.has_value());
}

// Deleting writes one finished history row with no project and no request. Its summary holds the
// label, with the quotes escaped as JSON. A second delete finds nothing and adds no row.
TEST_F(Cards, DeletingLeavesOneHistoryRow) {
    const MemoryCard card = create("Carte \"A\"");
    ASSERT_TRUE(delete_memory_card(app_.state, card.id));
    EXPECT_EQ(delete_memory_card(app_.state, card.id).error(), "Carte introuvable");
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "1");
    // started_at=finished_at yields 1 in SQL when the two stamps are equal: the row is opened and
    // closed at once.
    EXPECT_EQ(app_.quoted("SELECT module_name||'|'||operation_type||'|'||status||'|'||quote(project_id)||'|'||"
                          "(started_at=finished_at)||'|'||quote(request_id)||'|'||summary_json FROM operations"),
              R"('memory_card_health|delete_card|done|NULL|1|NULL|{"label":"Carte \"A\""}')");
}

TEST_F(Cards, ListedInLabelOrderWithNullsReadAsEmpty) {
    // Raw rows with NULLs in optional columns, and labels that differ only by case.
    app_.exec(
        "INSERT INTO memory_cards(id,label,status,brand,capacity_gb,backup_count) VALUES "
        "('1','b','ok',NULL,NULL,NULL),('2','A','ok','x',64,1),('3','a','ok','y',32,0)");
    const auto cards = list_memory_cards(app_.state);
    ASSERT_TRUE(cards) << cards.error();
    std::vector<std::string> labels;
    for (const auto& card : *cards) labels.push_back(card.label);
    // 'A' comes before 'a', and both come before 'b'.
    EXPECT_THAT(labels, ElementsAre("A", "a", "b"));
    // The last card is row 'b'. Its NULL text and numbers read back as empty and 0, and its
    // missing last use stays absent.
    EXPECT_EQ(cards->back().brand, "");
    EXPECT_EQ(cards->back().capacity_gb, 0);
    EXPECT_EQ(cards->back().backup_count, 0);
    EXPECT_FALSE(cards->back().last_used_at.has_value());

    // Once the catalogue lock is poisoned, listing fails with the lock's text instead of reading.
    test::poison(*app_.state.catalogue);
    EXPECT_EQ(list_memory_cards(app_.state).error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zv::commands
