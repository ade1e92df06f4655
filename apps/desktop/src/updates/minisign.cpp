/*
 * Reads minisign keys and signatures and checks a package against them with libsodium. After both
 * are read, check_signature_header tests the key id, the trusted comment and the version, and a
 * SignedFileCheck takes the file's bytes through update and gives its verdict in finish. The two
 * checks cover different things: the first never sees the file, and the second looks at neither
 * comment nor version, so a package is verified only when both succeed.
 */
#include "updates/minisign.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace pellix_desktop_lib::updates {

namespace {

using pellix_core::CoreError;

constexpr std::string_view trusted_prefix = "trusted comment: ";

CoreError invalid(std::string message)
{
    return CoreError::invalid_input(std::move(message));
}

pellix_core::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::string_view what)
{
    // Four characters give three bytes, and the extra three cover a partial last group: 56
    // characters get room for 45 bytes and need at most 42.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium can stop at a foreign character and still report success, so
    // the comparison with the text's end is what rejects trailing junk.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
            sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::unexpected(invalid(fmt::format("the {} is not base64", what)));
    bytes.resize(length);
    return bytes;
}

// The lines of a key or signature file, without their line ends ("\r\n" too).
std::vector<std::string_view> lines_of(std::string_view text)
{
    // The views point into text, which must outlive them. A final line end adds no empty line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool sodium_ready()
{
    // The static runs sodium_init once, even with several threads; it gives 1 when the library was
    // already started, so only a negative value is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool names_version(std::string_view comment, std::string_view version)
{
    const std::string wanted = fmt::format("version:{}", version);
    std::size_t start = 0;
    while (start <= comment.size()) {
        const std::size_t end = comment.find_first_of(" \t", start);
        // Whole words are compared, so "version:1.2" is not found in "version:1.2.3". Two blanks
        // in a row give an empty word, which cannot match.
        if (comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == wanted)
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
    return false;
}

} // namespace

pellix_core::Result<MinisignKey> read_minisign_key(std::string_view configured)
{
    if (configured.empty())
        return std::unexpected(invalid("no update public key is configured"));
    // The configured text is base64 around a whole key file, whose second line is base64 again,
    // hence the two decodings.
    const auto file = PELLIX_TRY(decode_base64(configured, "update public key"));
    const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    if (lines.size() < 2)
        return std::unexpected(invalid("the update public key is not a minisign public key"));
    const auto key = PELLIX_TRY(decode_base64(lines[1], "update public key's key line"));
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The size is
    // tested first so that the indexing stays in range.
    if (key.size() != 42 || key[0] != 'E' || key[1] != 'd')
        return std::unexpected(invalid("the update public key is not an Ed25519 minisign key"));
    MinisignKey read;
    std::copy_n(key.begin() + 2, 8, read.key_id.begin());
    std::copy_n(key.begin() + 10, 32, read.public_key.begin());
    return read;
}

pellix_core::Result<MinisignSignature> read_minisign_signature(std::string_view text)
{
    const auto lines = lines_of(text);
    if (lines.size() < 4 || !lines[2].starts_with(trusted_prefix))
        return std::unexpected(invalid("the signature is not a minisign signature"));
    const auto signature = PELLIX_TRY(decode_base64(lines[1], "signature"));
    // 2 bytes for the algorithm, 8 for the key id and 64 for the signature make 74.
    if (signature.size() != 74)
        return std::unexpected(invalid("the signature is not a minisign signature"));
    // The case of the second letter tells the kinds apart: "ED" signs the file's hash, which is
    // what SignedFileCheck computes.
    if (signature[0] == 'E' && signature[1] == 'd')
        return std::unexpected(invalid("the signature is of the legacy kind, which signs the whole file; sign with prehashing"));
    if (signature[0] != 'E' || signature[1] != 'D')
        return std::unexpected(invalid("the signature uses an unknown algorithm"));
    const auto global = PELLIX_TRY(decode_base64(lines[3], "global signature"));
    if (global.size() != 64)
        return std::unexpected(invalid("the global signature is not 64 bytes"));
    MinisignSignature read;
    std::copy_n(signature.begin() + 2, 8, read.key_id.begin());
    std::copy_n(signature.begin() + 10, 64, read.signature.begin());
    read.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    std::copy(global.begin(), global.end(), read.global_signature.begin());
    return read;
}

pellix_core::Result<void> check_signature_header(const MinisignKey& key, const MinisignSignature& signature, std::string_view version)
{
    if (!sodium_ready())
        return std::unexpected(CoreError::platform("libsodium could not start"));
    if (signature.key_id != key.key_id)
        return std::unexpected(invalid("the package was signed with another key"));
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, so this order is fixed. It is verified before names_version reads the comment, which
    // until then could hold anything.
    std::vector<std::uint8_t> covered(signature.signature.begin(), signature.signature.end());
    covered.insert(covered.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), covered.data(), covered.size(), key.public_key.data()) != 0)
        return std::unexpected(invalid("the signature's trusted comment does not match its global signature"));
    // Ties the package to the wanted version: an older one signed with the same key names its own
    // version and is refused.
    if (!names_version(signature.trusted_comment, version))
        return std::unexpected(invalid(std::string(signed_version_required)));
    return {};
}

SignedFileCheck::SignedFileCheck(MinisignKey key, MinisignSignature signature)
    : m_key(key)
    , m_signature(std::move(signature))
{
    sodium_ready();
    crypto_generichash_init(&m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

// How the file is cut into pieces does not change the digest, but the pieces must come in file
// order.
void SignedFileCheck::update(std::span<const std::byte> bytes)
{
    crypto_generichash_update(&m_hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Closes the hash, so it is called once, after the last update. The signed message is the digest,
// not the file.
pellix_core::Result<void> SignedFileCheck::finish()
{
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&m_hash, digest.data(), digest.size());
    if (crypto_sign_verify_detached(m_signature.signature.data(), digest.data(), digest.size(), m_key.public_key.data()) != 0)
        return std::unexpected(invalid("the package does not match its signature"));
    return {};
}

} // namespace pellix_desktop_lib::updates
