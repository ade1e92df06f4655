/*
 * Makes the files an update test needs by running the real tools: openssl for a certificate,
 * minisign for keys and signatures, python3 for tar archives. Results are written into a folder
 * the caller gives, and paths or text come back. A package starts as a list of entries, is passed
 * to the script as JSON, and can then be signed as a file.
 */
#include "update_fixtures.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_testing/run_program.hpp"

namespace pellix_update_testing {

namespace fs = std::filesystem;

namespace {

// A failing tool marks the test as failed but does not stop it, so callers still return their
// paths even when the files were not made.
void run_or_fail(const std::vector<std::string>& arguments)
{
    const auto result = pellix_testing::run_program(arguments);
    if (result.exit_code != 0)
        ADD_FAILURE() << arguments.front() << " failed: " << result.errors;
}

// Entries are written in list order and under the names given, with no parent folders added.
// Latin-1 turns each character up to U+00FF into one byte, so a two-byte UTF-8 "é" in the C++
// string becomes the single byte E9.
constexpr std::string_view tar_writer = R"(
import json, sys, tarfile, io
entries = json.load(open(sys.argv[2]))
with tarfile.open(sys.argv[1], 'w') as archive:
    for entry in entries:
        info = tarfile.TarInfo(entry['name'])
        info.mode = entry['mode']
        data = None
        if entry['type'] == 'file':
            data = entry['content'].encode('latin-1')
            info.size = len(data)
        elif entry['type'] == 'folder':
            info.type = tarfile.DIRTYPE
        elif entry['type'] == 'link':
            info.type = tarfile.SYMTYPE
            info.linkname = entry['content']
        else:
            info.type = tarfile.CHRTYPE
            info.devmajor, info.devminor = 1, 3
        archive.addfile(info, io.BytesIO(data) if data is not None else None)
)";

// These words are the ones the script compares with; "char" matches none of its branches and so
// lands in its final else.
std::string type_name(PackageEntry::Type type)
{
    switch (type) {
    case PackageEntry::Type::File:
        return "file";
    case PackageEntry::Type::Folder:
        return "folder";
    case PackageEntry::Type::Link:
        return "link";
    case PackageEntry::Type::CharacterDevice:
        return "char";
    }
    // A value that matches no case is packed as a regular file.
    return "file";
}

} // namespace

// A file that cannot be opened gives an empty string, so a start mark that was never written reads
// as empty.
std::string read_whole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_whole(const fs::path& path, std::string_view content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

Certificate make_certificate(const fs::path& folder, std::string_view name)
{
    const Certificate made{folder / (std::string(name) + ".crt"), folder / (std::string(name) + ".key")};
    // -nodes leaves the key without a passphrase, so the server can load it unattended. The
    // address is also given as subjectAltName, because TLS clients match an IP address there.
    run_or_fail({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
        "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", made.key.string(), "-out",
        made.certificate.string()});
    return made;
}

SigningKey make_signing_key(const fs::path& folder, std::string_view name)
{
    SigningKey key{folder / (std::string(name) + ".pub"), folder / (std::string(name) + ".key"), {}};
    // -W makes a key without a password; otherwise minisign would ask for one here and at each
    // signing.
    run_or_fail({"minisign", "-G", "-W", "-p", key.public_file.string(), "-s", key.secret_file.string()});
    // The whole public key file is encoded, comment line included, and -w0 keeps the result on one
    // line.
    const auto encoded = pellix_testing::run_program({"base64", "-w0", key.public_file.string()});
    key.configured = encoded.output;
    return key;
}

std::string sign(const SigningKey& key, const fs::path& file, std::string_view trusted_comment, SignatureKind kind)
{
    // The signature is written next to the signed file, and its full text is returned, trusted
    // comment included.
    const fs::path signature = file.string() + ".minisig";
    std::vector<std::string> arguments{"minisign", "-S", "-s", key.secret_file.string(), "-m", file.string(), "-x",
        signature.string(), "-t", std::string(trusted_comment)};
    if (kind == SignatureKind::Legacy)
        arguments.push_back("-l");
    run_or_fail(arguments);
    return read_whole(signature);
}

// The mark's path stands in single quotes inside the script, so it must not contain one. Mode 0755
// is what lets the script be executed, and "$*" adds any arguments after "started".
std::vector<PackageEntry> runnable_version(const fs::path& mark)
{
    return {
        {"bin", PackageEntry::Type::Folder, "", 0755},
        {"bin/pellix", PackageEntry::Type::File, "#!/bin/sh\necho \"started $*\" > '" + mark.string() + "'\n", 0755},
        {"share", PackageEntry::Type::Folder, "", 0755},
        {"share/notes.txt", PackageEntry::Type::File, "the new version\n", 0644},
    };
}

fs::path make_package(const fs::path& folder, std::string_view name, const std::vector<PackageEntry>& entries)
{
    // The mode travels as a plain number: 0755 becomes 493 in the JSON, which Python uses as it
    // is.
    nlohmann::json list = nlohmann::json::array();
    for (const PackageEntry& entry : entries)
        list.push_back({{"name", entry.name}, {"type", type_name(entry.type)}, {"content", entry.content}, {"mode", entry.mode}});
    const fs::path package = folder / name;
    const fs::path listing = folder / (std::string(name) + ".json");
    write_whole(listing, list.dump());
    // With -c, sys.argv[0] is "-c" itself, so the package is argv[1] and the listing argv[2].
    run_or_fail({"python3", "-c", std::string(tar_writer), package.string(), listing.string()});
    return package;
}

} // namespace pellix_update_testing
