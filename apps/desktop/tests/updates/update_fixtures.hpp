#pragma once

// Keys, certificates and packages for the updater's tests, made with the real tools: openssl
// for the server's certificate, `minisign -G -W` and `minisign -S` for keys and signatures, and
// Python's tarfile for packages whose entries are exactly as written (".." and device nodes too).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_update_testing {

struct Certificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// A self-signed certificate for 127.0.0.1.
Certificate make_certificate(const std::filesystem::path& folder, std::string_view name);

struct SigningKey {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
    // The public-key file in base64: what the updater is configured with.
    std::string configured;
};

SigningKey make_signing_key(const std::filesystem::path& folder, std::string_view name);

enum class SignatureKind { Prehashed, Legacy };

// The .minisig text for `file`.
std::string sign(const SigningKey& key, const std::filesystem::path& file, std::string_view trusted_comment,
    SignatureKind kind = SignatureKind::Prehashed);

struct PackageEntry {
    enum class Type { File, Folder, Link, CharacterDevice };
    std::string name;
    Type type = Type::File;
    // A file's content, or a link's target.
    std::string content;
    int mode = 0644;
};

// A version tree whose bin/pellix, when run, writes its arguments to `mark` and exits 0.
std::vector<PackageEntry> runnable_version(const std::filesystem::path& mark);

// A tar file holding exactly `entries`, in order.
std::filesystem::path make_package(
    const std::filesystem::path& folder, std::string_view name, const std::vector<PackageEntry>& entries);

std::string read_whole(const std::filesystem::path& path);
void write_whole(const std::filesystem::path& path, std::string_view content);

} // namespace pellix_update_testing
