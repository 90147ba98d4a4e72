/*
 * Hashes and checks the login passwords kept in the project variables, using PBKDF2-HMAC-SHA256. A
 * stored value has the form scheme$iterations$salt$digest, with salt and digest in Base64.
 * HashPassword writes that form and parse reads it back, rejecting any value whose iteration
 * count, salt length or digest length falls outside the limits. Only the names "admin" and "user"
 * have passwords, and their project variables hold the stored form.
 */
#include "PasswordHash.h"
#include "core/ProjectVars.h"
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

namespace velm {

namespace {
constexpr int kBlock = 64;  // SHA-256 block size
constexpr int kDigest = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

// HMAC-SHA256 with the key pads prepared once, so that the many iterations cost two hashes each.
class HmacSha256 {
public:
    // A key longer than one block is hashed first, then the key is zero-padded to the block size
    // as HMAC requires; the two XOR masks turn it into the inner and outer pads.
    explicit HmacSha256(QByteArray key) {
        if (key.size() > kBlock) key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key.resize(kBlock, '\0');
        ipad_ = key;
        opad_ = key;
        for (int i = 0; i < kBlock; ++i) {
            ipad_[i] = char(ipad_[i] ^ 0x36);
            opad_[i] = char(opad_[i] ^ 0x5c);
        }
    }
    QByteArray mac(const QByteArray& message) {
        // The hash objects are reused across calls, so each is reset before it takes its pad.
        inner_.reset();
        inner_.addData(ipad_);
        inner_.addData(message);
        const QByteArray in = inner_.result();
        outer_.reset();
        outer_.addData(opad_);
        outer_.addData(in);
        return outer_.result();
    }

private:
    QByteArray ipad_, opad_;
    QCryptographicHash inner_{QCryptographicHash::Sha256};
    QCryptographicHash outer_{QCryptographicHash::Sha256};
};

// Comparison whose time does not depend on where the first difference is.
bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Every byte is compared and the differences are ORed together, so the loop never exits early.
    for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt, digest;
};

bool parse(const QString& stored, Parsed& p) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    p.iterations = parts[1].toInt(&ok);
    if (!ok || p.iterations < kMinPasswordIterations || p.iterations > kMaxPasswordIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto digest = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A salt under 8 bytes, a digest other than 32 bytes, or any Base64 error fails the parse.
    if (!salt || !digest || salt.decoded.size() < 8 || digest.decoded.size() != kDigest) return false;
    p.salt = salt.decoded;
    p.digest = digest.decoded;
    return true;
}
}  // namespace

QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    HmacSha256 hmac(password);
    QByteArray out;
    // Each 32-byte block is made from the salt plus its big-endian, 1-based index; a length of 32
    // needs one block, while 40 makes two and the result is cut to 40 bytes.
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray msg = salt;
        msg.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        QByteArray u = hmac.mac(msg);
        QByteArray t = u;
        // Each further HMAC is taken of the previous output, and every output is XORed into the
        // block.
        for (int i = 1; i < iterations; ++i) {
            u = hmac.mac(u);
            for (int k = 0; k < kDigest; ++k) t[k] = char(t[k] ^ u[k]);
        }
        out.append(t);
    }
    out.truncate(length);
    return out;
}

QString HashPassword(const QString& clear, int iterations) {
    // Out-of-range counts are clamped rather than refused, so the stored value always parses
    // again.
    iterations = std::clamp(iterations, kMinPasswordIterations, kMaxPasswordIterations);
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray digest = Pbkdf2HmacSha256(clear.toUtf8(), salt, iterations, kDigest);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(digest.toBase64()));
}

bool IsPasswordHash(const QString& stored) {
    Parsed p;
    return parse(stored, p);
}

bool VerifyPassword(const QString& clear, const QString& stored) {
    Parsed p;
    if (!parse(stored, p)) return false;
    return equalConstantTime(Pbkdf2HmacSha256(clear.toUtf8(), p.salt, p.iterations, kDigest), p.digest);
}

bool IsLoginName(const QString& name) { return name == QLatin1String("admin") || name == QLatin1String("user"); }

bool UserPasswordSet(const QString& name) { return IsLoginName(name) && IsPasswordHash(GetProjectVar(name)); }

bool CheckUserPassword(const QString& name, const QString& clear) {
    return IsLoginName(name) && VerifyPassword(clear, GetProjectVar(name));
}

void WriteUserPassword(const QString& name, const QString& clear) {
    if (!IsLoginName(name)) throw std::invalid_argument("unknown login name");
    SetProjectVar(name, HashPassword(clear));
}

}  // namespace velm
