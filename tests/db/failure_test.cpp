/*
 * Checks that text::fail turns each kind of error value (a literal, a string view, a string, a
 * platform I/O error, a database error) into the error text of a std::expected, so every failure
 * reaches the reply the same way.
 */
#include "db/error.hpp"
#include "platform/io_error.hpp"
#include "text/failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <expected>
#include <string>

namespace zv::db {
namespace {

// Generic over the error type so one helper drives every case; only the error side is ever
// checked.
std::expected<int, std::string> failing_with(auto error) { return text::fail(std::move(error)); }

// Every kind of failure reaches the reply through the same idiom, with its one text.
TEST(FailureIdiom, EachKindOfErrorGivesItsOneText) {
    using platform::IoError;
    using platform::IoErrorKind;
    EXPECT_EQ(failing_with("Projet introuvable").error(), "Projet introuvable");
    EXPECT_EQ(failing_with(std::string_view("Lien invalide.")).error(), "Lien invalide.");
    EXPECT_EQ(failing_with(std::string("Dossier indisponible")).error(), "Dossier indisponible");
    // An OS error's text is the system message followed by its number: ENOENT gives 2 here.
    EXPECT_EQ(failing_with(IoError::from_os(ENOENT)).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(failing_with(IoError::own(IoErrorKind::other, "Parent absent")).error(), "Parent absent");
    // With an empty message, a database error's text comes from the SQLite code: SQLITE_BUSY is 5.
    EXPECT_EQ(failing_with(DbError{SQLITE_BUSY, ""}).error(), "Error code 5: database is locked");
    EXPECT_EQ(failing_with(DbError::layer("Query returned no rows")).error(), "Query returned no rows");
}

}  // namespace
}  // namespace zv::db
