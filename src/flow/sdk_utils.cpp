// The digest behind cache file names and the server-date signature, from
// OpenSSL's EVP interface.
#include <openssl/evp.h>

#include <memory>

#include "engine/log.h"
#include "flow/callback_helper.h"

namespace kf {

std::optional<std::string> SDKUtils::Md5(std::string_view text) {
    if (text.empty()) {
        log::Warning("[SDKUtils][Md5] Invalid link, return null");
        return std::nullopt;
    }
    // Owning the context here frees it on the failure returns as well.
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The chain stops at the first step that fails, a null context included, so digest and length
    // are read only after a complete run.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        log::Warning("[SDKUtils][Md5] The digest failed");
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // An MD5 digest has 16 bytes, which makes 32 characters.
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: 0x3F gives "3", then "f".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

}  // namespace kf
