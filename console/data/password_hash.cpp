#include "data/password_hash.h"

#include <crypt.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace data {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// crypt_ra under RAII; empty when hashing fails.
QByteArray Crypt(const QString& password, const char* setting) {
    QByteArray phrase = password.toUtf8();
    void* scratch = nullptr;
    int scratchSize = 0;
    const char* out = crypt_ra(phrase.constData(), setting, &scratch, &scratchSize);
    std::unique_ptr<void, FreeDeleter> owned(scratch);
    QByteArray hash = out ? QByteArray(out) : QByteArray();
    if (scratch) {
        // The scratch area held the phrase; do not hand it back to malloc as is.
        explicit_bzero(scratch, static_cast<size_t>(scratchSize));
    }
    explicit_bzero(phrase.data(), static_cast<size_t>(phrase.size()));
    return hash;
}

bool EqualInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace

QByteArray HashPassword(const QString& password) {
    // A count of 0 takes yescrypt's default cost; null rbytes asks the
    // library to draw the salt from the system's random source.
    std::unique_ptr<char, FreeDeleter> setting(crypt_gensalt_ra("$y$", 0, nullptr, 0));
    if (!setting) {
        return {};
    }
    return Crypt(password, setting.get());
}

bool VerifyPassword(const QString& password, const QByteArray& storedHash) {
    if (!storedHash.startsWith('$')) {
        return false;
    }
    const QByteArray computed = Crypt(password, storedHash.constData());
    return !computed.isEmpty() && EqualInConstantTime(computed, storedHash);
}

bool IsPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$y$"));
}

bool PasswordMatches(const QString& password, const QString& stored) {
    if (IsPasswordHash(stored)) {
        return VerifyPassword(password, stored.toLatin1());
    }
    // A legacy value: the password as it was typed. An empty one never
    // matches, so a blank field cannot open an account.
    if (stored.isEmpty()) {
        return false;
    }
    QByteArray typed = password.toUtf8();
    QByteArray kept = stored.toUtf8();
    const bool same = EqualInConstantTime(typed, kept);
    explicit_bzero(typed.data(), static_cast<size_t>(typed.size()));
    explicit_bzero(kept.data(), static_cast<size_t>(kept.size()));
    return same;
}

}  // namespace data
