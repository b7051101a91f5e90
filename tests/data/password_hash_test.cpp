/*
 * Checks that hashing one password twice gives two different yescrypt texts, neither containing
 * the password and both verifying it. It also checks that verifying fails for a close but wrong
 * password and for stored text that is no hash.
 */
#include "data/password_hash.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordHash, YescryptWithAFreshSalt) {
    const QByteArray a = data::HashPassword("5291");
    const QByteArray b = data::HashPassword("5291");
    ASSERT_TRUE(a.startsWith("$y$")) << a.constData();
    // Equal texts here would mean the salt was not fresh.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("5291"));
    EXPECT_TRUE(data::VerifyPassword("5291", a));
    EXPECT_TRUE(data::VerifyPassword("5291", b));
}

TEST(PasswordHash, RejectsWrongPasswordsAndStoredTextsThatAreNoHash) {
    const QByteArray h = data::HashPassword(QString::fromUtf8("pässwörd"));
    const std::pair<QString, QByteArray> rejected[] = {
        {"passwort", h},
        {"", h},
        {QString::fromUtf8("pässwörd "), h},
        {"5291", "5291"},  // a password stored in the clear never matches
        {"", ""},
        {"x", "$y$garbage"},
    };
    for (const auto& [password, stored] : rejected) {
        EXPECT_FALSE(data::VerifyPassword(password, stored))
            << password.toStdString() << " / " << stored.constData();
    }
    // The right password still passes after all those rejections, so they did not come from a bad
    // hash.
    EXPECT_TRUE(data::VerifyPassword(QString::fromUtf8("pässwörd"), h));
}

}  // namespace
