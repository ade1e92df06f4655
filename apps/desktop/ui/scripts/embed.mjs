// Writes the C++ source that compiles the built pages into the executable: every file of the
// build folder Brotli-compressed under its path ("/index.html"), with its content type and its
// size as served, and for each HTML page the script sources its policy must allow: "'sha256-"
// and the base64 SHA-256 digest of every script it loads.
//
//   node scripts/embed.mjs <build folder> <C++ file to write>
//
// The build must hold exactly the entry page, one script and one style sheet; anything else is
// a fault of the page build and stops here.

import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [dist, output] = process.argv.slice(2);
if (!dist || !output) {
    console.error("usage: embed.mjs <build folder> <C++ file>");
    process.exit(2);
}

function filesBelow(folder, prefix = "") {
    return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const key = `${prefix}/${entry.name}`;
        return entry.isDirectory() ? filesBelow(path.join(folder, entry.name), key) : [key];
    });
}

const keys = filesBelow(dist).sort();
const hashed = /^\/assets\/index-[A-Za-z0-9_-]{8}\.(js|css)$/;
const scripts = keys.filter((key) => key.endsWith(".js"));
const sheets = keys.filter((key) => key.endsWith(".css"));
if (keys.length !== 3 || !keys.includes("/index.html") || scripts.length !== 1 || sheets.length !== 1
    || !keys.filter((key) => key !== "/index.html").every((key) => hashed.test(key))) {
    console.error(`embed.mjs: the page build must hold /index.html, one script and one style sheet; it holds ${keys.join(", ")}`);
    process.exit(1);
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const read = (key) => fs.readFileSync(path.join(dist, key));

// Octal escapes of three digits never swallow a following character.
function literal(bytes) {
    const lines = [];
    for (let at = 0; at < bytes.length; at += 64) {
        let line = "";
        for (const byte of bytes.subarray(at, at + 64))
            line += `\\${byte.toString(8).padStart(3, "0")}`;
        lines.push(`    "${line}"`);
    }
    return lines.length > 0 ? lines.join("\n") : '    ""';
}

const sourcesOf = (html) => [...html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)].map((match) => {
    const digest = createHash("sha256").update(read(match[1])).digest("base64");
    return `'sha256-${digest}'`;
});

let text = `// Generated from the built pages by apps/desktop/ui/scripts/embed.mjs; not to be edited.

#include <array>
#include <string_view>

#include "shell/embedded_pages.hpp"

namespace pellix_desktop_lib::shell {
namespace {

`;
const entries = [];
keys.forEach((key, index) => {
    const bytes = read(key);
    // Every request decompresses its file, so the settings favour decoding: quality 8 (the two
    // top ones save a few per cent more and decode more slowly) and a 64 KiB window, whose ring
    // buffer the decoder takes from the heap; a larger one is mapped and faulted in afresh on
    // every request, which costs several times the decoding itself, for 2 % less size.
    const compressed = brotliCompressSync(bytes, {
        params: {
            [constants.BROTLI_PARAM_QUALITY]: 8,
            [constants.BROTLI_PARAM_LGWIN]: 16,
            [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        },
    });
    text += `// ${key}: ${compressed.length} bytes compressed, ${bytes.length} served\n`;
    text += `constexpr char file_${index}[] =\n${literal(compressed)};\n\n`;
    entries.push(`    {"${key}", "${types[path.extname(key)]}", std::string_view(file_${index}, sizeof file_${index} - 1), ${bytes.length}},`);
});

const pageSources = keys.filter((key) => key.endsWith(".html")).map((key) => [key, sourcesOf(read(key).toString("utf8"))]);
pageSources.forEach(([, sources], index) => {
    text += `constexpr std::array<std::string_view, ${sources.length}> sources_${index}{${sources.map((s) => `"${s}"`).join(", ")}};\n`;
});
text += `
// Sorted by key.
constexpr std::array<EmbeddedPage, ${entries.length}> pages{{
${entries.join("\n")}
}};

constexpr std::array<PageScriptSources, ${pageSources.length}> script_sources{{
${pageSources.map(([key], index) => `    {"${key}", sources_${index}},`).join("\n")}
}};

} // namespace

std::span<const EmbeddedPage> embedded_pages() { return pages; }

std::span<const PageScriptSources> embedded_script_sources() { return script_sources; }

} // namespace pellix_desktop_lib::shell
`;

fs.mkdirSync(path.dirname(output), { recursive: true });
// Written beside and renamed, so an interrupted run never leaves half a source for the compiler.
fs.writeFileSync(`${output}.part`, text);
fs.renameSync(`${output}.part`, output);
