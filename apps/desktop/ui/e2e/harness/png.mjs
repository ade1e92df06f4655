// Just enough PNG for the tests: writing an RGBA picture (a fixture, a window's pixels), and reading a pixel
// of a screenshot (8-bit greyscale, RGB or RGBA, not interlaced).

import zlib from "node:zlib";

const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "ascii");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
}

// A picture whose pixel at (x, y) is colourAt(x, y), [r, g, b, a].
export function encodePng(width, height, colourAt) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 6, 0, 0, 0], 8);
    const rows = Buffer.alloc(height * (1 + width * 4));
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) rows.set(colourAt(x, y), y * (1 + width * 4) + 1 + x * 4);
    }
    return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

// A picture of one colour, [r, g, b, a].
export function solidPng(width, height, colour) {
    return encodePng(width, height, () => colour);
}

// The picture as rows of RGBA bytes.
export function decodePng(png) {
    if (!png.subarray(0, 8).equals(signature)) throw new Error("not a PNG");
    let at = 8;
    let width = 0, height = 0, channels = 0;
    const data = [];
    while (at < png.length) {
        const length = png.readUInt32BE(at);
        const type = png.toString("ascii", at + 4, at + 8);
        const body = png.subarray(at + 8, at + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            const [depth, colour, , , interlace] = body.subarray(8, 13);
            channels = { 0: 1, 2: 3, 6: 4 }[colour];
            if (depth !== 8 || !channels || interlace !== 0) throw new Error("unsupported PNG");
        } else if (type === "IDAT") {
            data.push(body);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = Buffer.alloc(width * height * 4);
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; i++) {
            const left = i >= channels ? line[i - channels] : 0;
            const up = previous[i];
            const corner = i >= channels ? previous[i - channels] : 0;
            let add = 0;
            if (filter === 1) add = left;
            else if (filter === 2) add = up;
            else if (filter === 3) add = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - corner;
                const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            }
            line[i] = (line[i] + add) & 0xff;
        }
        for (let x = 0; x < width; x++) {
            const source = line.subarray(x * channels, (x + 1) * channels);
            const rgba = channels === 1 ? [source[0], source[0], source[0], 255] : channels === 3 ? [...source, 255] : [...source];
            pixels.set(rgba, (y * width + x) * 4);
        }
        previous = line;
    }
    const place = (x, y) => (y * width + x) * 4;
    return {
        width, height,
        pixel: (x, y) => [...pixels.subarray(place(x, y), place(x, y) + 3)],
        // With its opacity, for pictures taken without a background.
        rgba: (x, y) => [...pixels.subarray(place(x, y), place(x, y) + 4)],
    };
}

// "#f6f6f8" → [246, 246, 248]
export function rgbOf(hex) {
    return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
}

export function near(actual, expected, tolerance = 2) {
    return actual.every((value, index) => Math.abs(value - expected[index]) <= tolerance);
}
