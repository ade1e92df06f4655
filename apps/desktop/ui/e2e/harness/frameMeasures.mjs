// Measures of a frame's parts, made the same way on the preview's picture and on the export's
// decoded frame so that the two can be compared: where an edge lies along a line, the tip of the
// cursor and the radius of a click ring (against a picture of the same frame without them), and
// the detail left in an area. A picture is { width, height, pixel(x, y) → [r, g, b] }.

const clampTo = (v, low, high) => Math.min(Math.max(v, low), high);

// The colours along a line, each the average of `band` lines across it.
function profile(picture, { axis, at, from, to, band = 5 }) {
    const out = [];
    const lo = Math.round(at - (band - 1) / 2);
    for (let i = Math.floor(from); i <= Math.ceil(to); i++) {
        const sum = [0, 0, 0];
        for (let j = lo; j < lo + band; j++) {
            const [x, y] = axis === "x" ? [i, j] : [j, i];
            const p = picture.pixel(clampTo(x, 0, picture.width - 1), clampTo(y, 0, picture.height - 1));
            for (let c = 0; c < 3; c++) sum[c] += p[c] / band;
        }
        out.push(sum);
    }
    return { start: Math.floor(from), colours: out };
}

/**
 * Where the strongest change of colour lies along a line from `from` to `to` (the coordinate
 * between two pixels, to a fraction of a pixel), with its strength (summed over the channels).
 * `axis` "x" runs along a row at y = `at`; "y" down a column at x = `at`. With `nearest` "from"
 * or "to", the change taken is the one nearest that end of at least half the strongest's
 * strength: the edge of a picture framed by a light rim, whichever of the two is stronger.
 */
export function edgeAlong(picture, line) {
    const { start, colours } = profile(picture, line);
    const steps = [];
    for (let i = 0; i + 1 < colours.length; i++) steps.push(colours[i + 1].reduce((s, v, c) => s + Math.abs(v - colours[i][c]), 0));
    let best = 0;
    for (let i = 1; i < steps.length; i++) if (steps[i] > steps[best]) best = i;
    if (line.nearest) {
        const order = steps.map((_, i) => i);
        if (line.nearest === "to") order.reverse();
        best = order.find((i) => steps[i] >= 0.5 * steps[best]);
    }
    // A parabola through the step and its neighbours puts an edge spread over two pixels between them.
    const l = steps[best - 1] ?? steps[best];
    const r = steps[best + 1] ?? steps[best];
    const bend = l - 2 * steps[best] + r;
    const offset = bend < 0 ? clampTo((l - r) / (2 * bend), -0.5, 0.5) : 0;
    return { at: start + best + 1 + offset, strength: steps[best] };
}

const difference = (a, b) => Math.max(Math.abs(a[0] - b[0]), Math.abs(a[1] - b[1]), Math.abs(a[2] - b[2]));

/**
 * The cursor's tip: the topmost, then leftmost pixel within `reach` of `near` that differs from
 * `reference` (the same frame drawn without the cursor) by more than `threshold` in a channel.
 */
export function cursorTip(picture, reference, near, { reach = 8, threshold = 90 } = {}) {
    for (let y = Math.floor(near.y - reach); y <= Math.ceil(near.y + reach); y++)
        for (let x = Math.floor(near.x - reach); x <= Math.ceil(near.x + reach); x++)
            if (difference(picture.pixel(x, y), reference.pixel(x, y)) > threshold) return { x, y };
    return null;
}

/**
 * A click ring's radius around `centre`: along rays into the left half (where the cursor, which
 * hangs down and to the right of its tip, does not reach), the distance at which the picture is
 * brightened most over `reference` (the same frame without rings, with its cursor); the median of
 * those distances. A ring is never smaller than 6 px.
 */
export function ringRadius(picture, reference, centre, { within = [6, 80] } = {}) {
    const found = [];
    for (let degrees = 120; degrees <= 240; degrees += 6) {
        const angle = (degrees * Math.PI) / 180;
        let best = null;
        for (let r = within[0]; r <= within[1]; r += 0.25) {
            const x = Math.round(centre.x + r * Math.cos(angle));
            const y = Math.round(centre.y + r * Math.sin(angle));
            const lift = picture.pixel(x, y).reduce((s, v, c) => s + v - reference.pixel(x, y)[c], 0);
            if (!best || lift > best.lift) best = { r, lift };
        }
        if (best && best.lift > 60) found.push(best.r);
    }
    found.sort((a, b) => a - b);
    return found.length >= 5 ? found[Math.floor(found.length / 2)] : null;
}

/** The luminance's variance within 8 × 8 windows, averaged over the box: what detail is left. */
export function localVariance(picture, x0, y0, w, h) {
    let total = 0, windows = 0;
    for (let wy = Math.round(y0); wy + 8 <= Math.round(y0 + h); wy += 8)
        for (let wx = Math.round(x0); wx + 8 <= Math.round(x0 + w); wx += 8) {
            let sum = 0, squares = 0;
            for (let y = wy; y < wy + 8; y++)
                for (let x = wx; x < wx + 8; x++) {
                    const [r, g, b] = picture.pixel(x, y);
                    const l = 0.299 * r + 0.587 * g + 0.114 * b;
                    sum += l;
                    squares += l * l;
                }
            total += squares / 64 - (sum / 64) ** 2;
            windows++;
        }
    return total / windows;
}

/** The average of each `n` × `n` block, per channel: { w, h, data }. */
export function reducedBy(picture, n) {
    const w = Math.floor(picture.width / n), h = Math.floor(picture.height / n);
    const data = new Float64Array(w * h * 3);
    for (let y = 0; y < h * n; y++)
        for (let x = 0; x < w * n; x++) {
            const p = picture.pixel(x, y);
            const i = (Math.floor(y / n) * w + Math.floor(x / n)) * 3;
            for (let c = 0; c < 3; c++) data[i + c] += p[c] / (n * n);
        }
    return { w, h, data };
}

/** Per channel, the mean and the 99.5th percentile of the absolute differences of two reduced frames. */
export function differenceStats(a, b) {
    const out = [];
    for (let c = 0; c < 3; c++) {
        const d = [];
        for (let i = c; i < a.data.length; i += 3) d.push(Math.abs(a.data[i] - b.data[i]));
        d.sort((x, y) => x - y);
        out.push({ mean: d.reduce((s, v) => s + v, 0) / d.length, p995: d[Math.floor(0.995 * d.length)] });
    }
    return out;
}
