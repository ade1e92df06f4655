#pragma once

// Minisign signatures checked with libsodium. Only the prehashed form ("ED": Ed25519 over the
// BLAKE2b-512 of the file) is accepted, so a package is hashed as it arrives and never has to be
// held whole; the legacy form signs the whole file and is refused. The trusted comment, covered
// by the global signature, must name the version the package was signed for as a
// "version:<version>" word, so a validly signed older package cannot be served as a newer one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::updates {

inline constexpr std::string_view signed_version_required =
    "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
    "Re-sign and re-publish this release, or disable `requireSignedVersion`.";

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    // Line 3 without "trusted comment: ".
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The configured key: base64 of a two-line public-key file (comment line, key line).
[[nodiscard]] pellix_core::Result<MinisignKey> read_minisign_key(std::string_view configured);

// A .minisig file's text (four lines).
[[nodiscard]] pellix_core::Result<MinisignSignature> read_minisign_signature(std::string_view text);

// Everything that can be checked before the file arrives: the key id, the global signature over
// the trusted comment, and that the comment names `version`.
[[nodiscard]] pellix_core::Result<void> check_signature_header(
    const MinisignKey& key, const MinisignSignature& signature, std::string_view version);

// The file's hash as its bytes pass, then the signature over it.
class SignedFileCheck {
public:
    SignedFileCheck(MinisignKey key, MinisignSignature signature);

    void update(std::span<const std::byte> bytes);
    // Fails with "the package does not match its signature" when it does not; only once.
    [[nodiscard]] pellix_core::Result<void> finish();

private:
    MinisignKey m_key;
    MinisignSignature m_signature;
    crypto_generichash_state m_hash{};
};

} // namespace pellix_desktop_lib::updates
