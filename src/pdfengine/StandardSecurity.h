// The standard security handler's password and key algorithms: the file key, /O, /U, /OE, /UE
// and /Perms, and the check of a password against them. Passwords are bytes of any value, NUL
// included, and are never cut short; qpdf's own functions for this take NUL-terminated text.
#pragma once

#include <cstdint>
#include <string>

namespace PdfTk::detail {

// What the algorithms read from an /Encrypt dictionary and the trailer's /ID.
struct HandlerParams {
    int V = 0;
    int R = 0;
    int keyBytes = 0; // length of the file key
    std::int32_t P = 0;
    bool encryptMetadata = true;
    std::string O, U, OE, UE; // as stored
    std::string id0;          // the first /ID element
};

// The outcome of trying one password.
struct KeyMatch {
    bool user = false;  // it is the user (open) password
    bool owner = false; // it is the owner (permissions) password
    std::string key;    // the file key, when either matched
    // Below R5: the user password the match stands for, without its padding.
    std::string userPassword;
    bool matched() const { return user || owner; }
};

// Tries the password as the user and as the owner password. At R5 and R6 the bytes are taken
// as the handler stores them (UTF-8 after SASLprep, at most 127 bytes); below, as PDFDocEncoding
// bytes, of which the first 32 count.
KeyMatch tryPassword(const HandlerParams& params, const std::string& password);
// The same for one of the two roles only (the other stays false): at R5 and R6, where each try
// costs an iterated hash, half the work or less (there the owner's match gives no key).
KeyMatch tryPasswordAs(const HandlerParams& params, const std::string& password, bool owner);

// The stored values of a new dictionary; params gives V, R, keyBytes, P, encryptMetadata and
// id0 (O, U, OE and UE are ignored). An empty owner password is the user password.
struct HandlerValues {
    std::string O, U, OE, UE, Perms;
    std::string key;
};
HandlerValues computeHandlerValues(const HandlerParams& params, const std::string& user,
                                   const std::string& owner);

} // namespace PdfTk::detail
