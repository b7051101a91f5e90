// The rights table, the keypad's refusals, the administration window's
// checks and the stored password forms: logic without a window.
#include <gtest/gtest.h>

#include <QStringList>

#include "data/password_hash.h"
#include "dialogs/users/user_manage_rules.h"
#include "logic/keypad.h"
#include "logic/user_rights.h"

namespace users_test {
namespace {

using dialogs::users::UserFieldCheck;
using voltiq::UserRights;

// Each row gives the expected rights at log-in. std::nullopt for the whole value means the role
// changes nothing; a std::nullopt quit leaves that control as it was.
TEST(UserRights, EachRoleAtLoginAndAfterLogout) {
    struct Row {
        const char* role;
        std::optional<UserRights> rights;
    };
    const Row rows[] = {
        {"Manager", UserRights{true, true, true, true, true, true}},
        {"General", UserRights{false, false, false, true, true, true}},
        // Quit unchanged: after a log-out it stays off.
        {"Lowest", UserRights{false, false, false, false, false, std::nullopt}},
        // Roles compare exactly: these are no role and change no control.
        {"manager", std::nullopt},
        {"Manager ", std::nullopt},
        {"Chief", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(voltiq::RightsAtLogin(QString::fromLatin1(row.role)), row.rights) << row.role;
    }
    // After a log-out, all six rights are off, quit included.
    EXPECT_EQ(voltiq::RightsAfterLogout(), (UserRights{false, false, false, false, false, false}));
}

// Each case starts from quit after a log-out (false). Lowest gives std::nullopt for quit, so it
// stays false; General and Manager set it true; an unknown role gives no rights at all, so it
// stays false.
TEST(UserRights, TrayQuitAfterLogoutThenLogin) {
    // Quit as each log-in after a log-out leaves it.
    struct Row {
        const char* role;
        bool quit;
    };
    for (const Row& row :
         {Row{"Lowest", false}, Row{"General", true}, Row{"Manager", true}, Row{"Nobody", false}}) {
        bool quit = *voltiq::RightsAfterLogout().quit;
        if (const auto rights = voltiq::RightsAtLogin(QString::fromLatin1(row.role))) {
            quit = rights->quit.value_or(quit);
        }
        EXPECT_EQ(quit, row.quit) << row.role;
    }
}

TEST(UserRights, KeypadRefusesLowestAlone) {
    // Only the exact text "Lowest" is refused. A lowercase spelling or a trailing space is not
    // refused.
    for (const char* role : {"Manager", "General", "lowest", "Lowest "}) {
        EXPECT_FALSE(voltiq::KeypadRefuses(QString::fromLatin1(role))) << role;
    }
    EXPECT_TRUE(voltiq::KeypadRefuses(QStringLiteral("Lowest")));
}

// The checks run in a fixed order: the name first, then whether it is taken (case-insensitively),
// then whether the passwords are equal exactly. Two equal empty passwords pass.
TEST(UserManageRules, AppendChecksInOrder) {
    const auto taken = [](const QString& name) {
        return name.compare(QStringLiteral("Bob"), Qt::CaseInsensitive) == 0;
    };
    struct Row {
        const char* name;
        const char* p1;
        const char* p2;
        UserFieldCheck check;
    };
    const Row rows[] = {
        {"", "a", "b", UserFieldCheck::EmptyName},  // the name first
        {"bob", "a", "b", UserFieldCheck::NameExists},
        {"BOB", "a", "a", UserFieldCheck::NameExists},
        {"ann", "a", "A", UserFieldCheck::PasswordsDiffer},  // passwords compare exactly
        {"ann", "a", "a", UserFieldCheck::Ok},
        {"ann", "", "", UserFieldCheck::Ok},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(
            dialogs::users::CheckAppend(QString::fromLatin1(r.name), QString::fromLatin1(r.p1),
                                        QString::fromLatin1(r.p2), taken),
            r.check)
            << r.name << "/" << r.p1 << "/" << r.p2;
    }
}

// The taken-name test ignores case, but the exception for keeping the current name needs an exact
// match. So a pure case change of the own name is refused.
TEST(UserManageRules, ModifyMayKeepItsOwnNameExactly) {
    const auto taken = [](const QString& name) {
        return name.compare(QStringLiteral("Bob"), Qt::CaseInsensitive) == 0 ||
               name.compare(QStringLiteral("Ann"), Qt::CaseInsensitive) == 0;
    };
    struct Row {
        const char* newName;
        const char* current;
        UserFieldCheck check;
    };
    const Row rows[] = {
        {"Bob", "Bob", UserFieldCheck::Ok},          // keeps its name
        {"bob", "Bob", UserFieldCheck::NameExists},  // a change of case is another name
        {"Ann", "Bob", UserFieldCheck::NameExists}, {"Carl", "Bob", UserFieldCheck::Ok},
        {"", "Bob", UserFieldCheck::EmptyName},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(dialogs::users::CheckModify(QString::fromLatin1(r.newName),
                                              QString::fromLatin1(r.current), QStringLiteral("p"),
                                              QStringLiteral("p"), taken),
                  r.check)
            << r.newName << " from " << r.current;
    }
    // Keeping the own name does not skip the password comparison.
    EXPECT_EQ(dialogs::users::CheckModify(QStringLiteral("Bob"), QStringLiteral("Bob"),
                                          QStringLiteral("x"), QStringLiteral("y"), taken),
              UserFieldCheck::PasswordsDiffer);
}

// KeptFromDelete protects any Manager type, and the exact name Lowest whatever its type; a
// lowercase name is not protected. KeptFromModify goes by the name alone.
TEST(UserManageRules, SystemKeepsManagersAndLowest) {
    EXPECT_TRUE(dialogs::users::KeptFromDelete(QStringLiteral("Chief"), QStringLiteral("Manager")));
    EXPECT_TRUE(dialogs::users::KeptFromDelete(QStringLiteral("Lowest"), QStringLiteral("Lowest")));
    EXPECT_TRUE(
        dialogs::users::KeptFromDelete(QStringLiteral("Lowest"), QStringLiteral("General")));
    EXPECT_FALSE(
        dialogs::users::KeptFromDelete(QStringLiteral("lowest"), QStringLiteral("General")));
    EXPECT_FALSE(dialogs::users::KeptFromDelete(QStringLiteral("Bob"), QStringLiteral("General")));
    EXPECT_TRUE(dialogs::users::KeptFromModify(QStringLiteral("Lowest")));
    EXPECT_FALSE(dialogs::users::KeptFromModify(QStringLiteral("Chief")));
}

// ReadDateText trims spaces and zero-pads month and day. It rejects impossible days, other
// layouts, empty text, a trailing time and free text.
TEST(UserManageRules, TypedDates) {
    struct Row {
        const char* typed;
        const char* date;  // null: cannot be read
    };
    const Row rows[] = {
        {"2001-01-01", "2001-01-01"},
        {" 2024-2-9 ", "2024-02-09"},
        {"2024-02-30", nullptr},
        {"01/02/2024", nullptr},
        {"", nullptr},
        {"2024-02-09 12:00", nullptr},
        {"x' or 1=1 --", nullptr},
    };
    for (const Row& r : rows) {
        const std::optional<QString> read =
            dialogs::users::ReadDateText(QString::fromLatin1(r.typed));
        if (r.date == nullptr) {
            EXPECT_FALSE(read.has_value()) << r.typed;
        } else {
            EXPECT_EQ(read.value_or(QString()), QString::fromLatin1(r.date)) << r.typed;
        }
    }
}

// HashPassword's bytes are read as Latin-1 and start with "$y$". Matching is case-sensitive, and
// the hash typed as a password does not match itself.
TEST(StoredPasswords, HashesAndLegacyValues) {
    const QString hash = QString::fromLatin1(data::HashPassword(QStringLiteral("s3cret")));
    ASSERT_TRUE(hash.startsWith(QLatin1String("$y$")));
    EXPECT_TRUE(data::PasswordMatches(QStringLiteral("s3cret"), hash));
    EXPECT_FALSE(data::PasswordMatches(QStringLiteral("S3cret"), hash));
    // Typing the hash itself opens nothing.
    EXPECT_FALSE(data::PasswordMatches(hash, hash));
    // A value stored as typed before hashing is compared directly.
    EXPECT_TRUE(data::PasswordMatches(QStringLiteral("1234"), QStringLiteral("1234")));
    EXPECT_FALSE(data::PasswordMatches(QStringLiteral("12345"), QStringLiteral("1234")));
    // An empty stored value never opens the account.
    EXPECT_FALSE(data::PasswordMatches(QString(), QString()));
    // Plain digits are not taken for a hash, so they go through the direct comparison.
    EXPECT_FALSE(data::IsPasswordHash(QStringLiteral("1234")));
}

}  // namespace
}  // namespace users_test
