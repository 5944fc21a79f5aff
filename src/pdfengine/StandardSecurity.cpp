/*
 * Makes and checks the password values of the standard security handler, along two paths that part
 * at revision 5. Below it the file key is computed from the padded password, /O, P and id0, so /O
 * must exist before the key and the key before /U. From revision 5 the key is random and stored
 * encrypted under password hashes, and /U must exist before /O, whose hashes take it in.
 * tryPassword repeats these steps against stored values and computeHandlerValues makes new ones;
 * nothing is kept between calls.
 */
#include "pdfengine/StandardSecurity.h"

#include "pdfengine/EngineCipher.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace PdfTk::detail {

namespace {

constexpr size_t kPadBytes = 32;
// The bytes include NUL, so the count is needed: built from the literal alone, the string would
// end at the first one.
const std::string kPadding("\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
                           "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
                           kPadBytes);

// Revision 5 and 6 values: a 32-byte hash, an 8-byte validation salt, an 8-byte key salt.
constexpr size_t kHashBytes = 32;
constexpr size_t kSaltBytes = 8;
constexpr size_t kV5UserBytes = kHashBytes + 2 * kSaltBytes;
constexpr size_t kV5PasswordBytes = 127;

// Gives exactly 32 bytes: "abc" is followed by the first 29 bytes of the padding, an empty
// password becomes the padding itself, and a longer one is cut.
std::string padded(const std::string& password)
{
    std::string out = password.substr(0, std::min(password.size(), kPadBytes));
    out += kPadding.substr(0, kPadBytes - out.size());
    return out;
}

// Finds the shortest start that is followed by nothing but padding: "abc" and 29 padding bytes
// stop at k = 3. The input must hold 32 bytes, or compare throws once k passes its end. Whatever
// comes back pads to the same 32 bytes, so it gives the same key.
std::string unpadded(const std::string& paddedPassword)
{
    for (size_t k = 0; k <= kPadBytes; ++k) {
        if (paddedPassword.compare(k, std::string::npos, kPadding, 0, kPadBytes - k) == 0) {
            return paddedPassword.substr(0, k);
        }
    }
    return paddedPassword;
}

std::string littleEndian(std::int32_t value)
{
    // Shifts on the unsigned value are well defined: -4 gives FC FF FF FF.
    const auto v = static_cast<std::uint32_t>(value);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string xorKey(const std::string& key, unsigned char with)
{
    std::string out = key;
    for (char& c : out) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ with);
    }
    return out;
}

int keyBytesOf(const HandlerParams& p)
{
    // Revision 2 has 5-byte keys whatever keyBytes says; above it, 16 is the limit because the key
    // is cut from a 16-byte MD5.
    return p.R == 2 ? 5 : std::clamp(p.keyBytes, 5, 16);
}

// The file key from a user password, revisions 2 to 4.
std::string fileKeyR4(const HandlerParams& p, const std::string& user)
{
    std::string input = padded(user) + p.O.substr(0, kPadBytes) + littleEndian(p.P) + p.id0;
    if (p.R >= 4 && !p.encryptMetadata) {
        input += std::string(4, '\xFF');
    }
    const auto n = static_cast<size_t>(keyBytesOf(p));
    std::string hash = md5(input);
    if (p.R >= 3) {
        for (int i = 0; i < 50; ++i) {
            // Each round hashes only the n bytes of the key, whereas ownerKeyR4 hashes all 16;
            // with a 5-byte key the two are not interchangeable.
            hash = md5(hash.substr(0, n));
        }
    }
    return hash.substr(0, n);
}

// /U for a file key, revisions 2 to 4; from R3 only its first 16 bytes carry meaning.
std::string userValueR4(const HandlerParams& p, const std::string& key)
{
    if (p.R == 2) {
        return rc4(key, kPadding);
    }
    // Twenty RC4 passes, with the key as it is and then XORed with 1 to 19. The 16 bytes are
    // filled up to 32, and userMatchesR4 ignores the filling.
    std::string value = rc4(key, md5(kPadding + p.id0));
    for (unsigned char i = 1; i <= 19; ++i) {
        value = rc4(xorKey(key, i), value);
    }
    return value + kPadding.substr(0, 16);
}

// The RC4 key that /O is made with, from the owner password.
std::string ownerKeyR4(const HandlerParams& p, const std::string& owner)
{
    std::string hash = md5(padded(owner));
    if (p.R >= 3) {
        for (int i = 0; i < 50; ++i) {
            hash = md5(hash);
        }
    }
    return hash.substr(0, static_cast<size_t>(keyBytesOf(p)));
}

std::string ownerValueR4(const HandlerParams& p, const std::string& owner, const std::string& user)
{
    const std::string key = ownerKeyR4(p, owner.empty() ? user : owner);
    // RC4 undoes itself, so tryPassword gets the padded user password back by applying the same
    // keys to /O.
    std::string value = rc4(key, padded(user));
    if (p.R >= 3) {
        for (unsigned char i = 1; i <= 19; ++i) {
            value = rc4(xorKey(key, i), value);
        }
    }
    return value;
}

bool userMatchesR4(const HandlerParams& p, const std::string& key)
{
    const size_t compared = p.R == 2 ? kPadBytes : 16;
    return p.U.size() >= compared && userValueR4(p, key).compare(0, compared, p.U, 0, compared) == 0;
}

// The hash of revisions 5 (plain SHA-256) and 6 (the iterated hash of ISO 32000-2).
std::string hashV5(int R, const std::string& password, const std::string& salt, const std::string& userData)
{
    const std::string pw = password.substr(0, std::min(password.size(), kV5PasswordBytes));
    std::string k = sha2(256, pw + salt + userData);
    if (R < 6) {
        return k;
    }
    // One cipher and one digest context, and the same buffers, for every round.
    HashRounds rounds;
    std::string e, once, k1;
    for (int round = 0;; ++round) {
        once.assign(pw).append(k).append(userData);
        k1.clear();
        k1.reserve(once.size() * 64);
        for (int i = 0; i < 64; ++i) {
            k1 += once;
        }
        // k gives the AES key in its first 16 bytes and the IV in the next 16; the shortest
        // digest, SHA-256, has just those 32. The 64 copies make k1 whole AES blocks at any
        // password length.
        const auto* kb = reinterpret_cast<const unsigned char*>(k.data());
        rounds.aes128Cbc(kb, kb + 16, k1, e);
        // The sum of the 16 bytes leaves the same remainder by 3 as the big-endian number they
        // form, because 256 leaves 1.
        unsigned sum = 0;
        for (size_t i = 0; i < 16; ++i) {
            sum += static_cast<unsigned char>(e[i]);
        }
        rounds.sha2(sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512, e, k);
        // round counts from 0, so at least 64 rounds run: at round 63 the last byte must be at
        // most 32, at round 64 at most 33. The bound reaches 255 at round 286, so the loop ends.
        if (round >= 63 && static_cast<unsigned char>(e.back()) <= round + 1 - 32) {
            break;
        }
    }
    return k.substr(0, kHashBytes);
}

KeyMatch tryV5(const HandlerParams& p, const std::string& password, bool asOwner = true, bool asUser = true,
               bool ownerKey = true)
{
    KeyMatch m;
    if (p.U.size() < kV5UserBytes || p.O.size() < kV5UserBytes || p.UE.size() < kHashBytes ||
        p.OE.size() < kHashBytes) {
        return m;
    }
    const std::string u48 = p.U.substr(0, kV5UserBytes);
    // which 0 is the validation salt at byte 32, 1 the key salt at byte 40.
    auto salt = [](const std::string& value, size_t which) {
        return value.substr(kHashBytes + which * kSaltBytes, kSaltBytes);
    };
    if (asOwner && hashV5(p.R, password, salt(p.O, 0), u48) == p.O.substr(0, kHashBytes)) {
        m.owner = true;
        if (ownerKey) {
            m.key =
                aesCbcRaw(false, hashV5(p.R, password, salt(p.O, 1), u48), {}, p.OE.substr(0, kHashBytes));
        }
    }
    if (asUser && hashV5(p.R, password, salt(p.U, 0), {}) == p.U.substr(0, kHashBytes)) {
        m.user = true;
        if (!m.owner) {
            m.key = aesCbcRaw(false, hashV5(p.R, password, salt(p.U, 1), {}), {}, p.UE.substr(0, kHashBytes));
        }
    }
    return m;
}

} // namespace

namespace {

// What the four iterated hashes of a new revision 5 or 6 dictionary give: a fresh file key and
// salts, and what the passwords make of them. Nothing in it depends on the file.
struct PasswordValues {
    std::string key, U, UE, O, OE;
    void wipe()
    {
        for (std::string* s : {&key, &U, &UE, &O, &OE}) {
            OPENSSL_cleanse(s->data(), s->size());
            s->clear();
        }
    }
};

PasswordValues makePasswordValues(int R, const std::string& user, const std::string& owner)
{
    PasswordValues v;
    v.key = randomBytes(kHashBytes);
    const std::string userSalts = randomBytes(2 * kSaltBytes);
    v.U = hashV5(R, user, userSalts.substr(0, kSaltBytes), {}) + userSalts;
    v.UE = aesCbcRaw(true, hashV5(R, user, userSalts.substr(kSaltBytes), {}), {}, v.key);
    const std::string ownerSalts = randomBytes(2 * kSaltBytes);
    // v.U must be complete by now, salts included: tryV5 hashes all its 48 bytes with the owner
    // password.
    v.O = hashV5(R, owner, ownerSalts.substr(0, kSaltBytes), v.U) + ownerSalts;
    v.OE = aesCbcRaw(true, hashV5(R, owner, ownerSalts.substr(kSaltBytes), v.U), {}, v.key);
    return v;
}

} // namespace

KeyMatch tryPassword(const HandlerParams& p, const std::string& password)
{
    if (p.R >= 5) {
        return tryV5(p, password);
    }
    KeyMatch m;
    std::string key = fileKeyR4(p, password);
    if (userMatchesR4(p, key)) {
        m.user = true;
        m.key = key;
        m.userPassword = password.substr(0, std::min(password.size(), kPadBytes));
    }
    // The owner password decrypts /O to the padded user password.
    const std::string ownerKey = ownerKeyR4(p, password);
    std::string user = p.O.substr(0, kPadBytes);
    if (p.R == 2) {
        user = rc4(ownerKey, user);
    } else {
        for (int i = 19; i >= 0; --i) {
            user = rc4(xorKey(ownerKey, static_cast<unsigned char>(i)), user);
        }
    }
    key = fileKeyR4(p, user);
    if (userMatchesR4(p, key)) {
        m.owner = true;
        m.key = key;
        m.userPassword = unpadded(user);
    }
    return m;
}

KeyMatch tryPasswordAs(const HandlerParams& p, const std::string& password, bool owner)
{
    if (p.R >= 5) {
        return tryV5(p, password, owner, !owner, false);
    }
    KeyMatch m = tryPassword(p, password);
    (owner ? m.user : m.owner) = false;
    // tryPassword gives the key for either role, so a match in the role not asked for must not
    // leave its key behind.
    if (!m.matched()) {
        m.key.clear();
    }
    return m;
}

HandlerValues computeHandlerValues(const HandlerParams& params, const std::string& user,
                                   const std::string& owner)
{
    HandlerValues v;
    HandlerParams p = params;
    const std::string& ownerPw = owner.empty() ? user : owner;
    if (p.R < 5) {
        v.O = ownerValueR4(p, ownerPw, user);
        // fileKeyR4 reads /O from p, so the new value must replace the caller's first.
        p.O = v.O;
        v.key = fileKeyR4(p, user);
        v.U = userValueR4(p, v.key);
        return v;
    }
    PasswordValues made = makePasswordValues(p.R, user, ownerPw);
    v.key = std::move(made.key);
    v.U = std::move(made.U);
    v.UE = std::move(made.UE);
    v.O = std::move(made.O);
    v.OE = std::move(made.OE);
    // /Perms: P, four bytes of 0xFF, 'T' or 'F', "adb", four random bytes; one AES block (ECB,
    // which is CBC with a zero IV for a single block).
    std::string perms =
        littleEndian(p.P) + std::string(4, '\xFF') + (p.encryptMetadata ? "T" : "F") + "adb" + randomBytes(4);
    // 4 + 4 + 1 + 3 + 4 bytes make exactly 16, so no padding is needed.
    v.Perms = aesCbcRaw(true, v.key, {}, perms);
    return v;
}

} // namespace PdfTk::detail
