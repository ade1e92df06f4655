// Runs in the page (Chromium through the test endpoint, WebKitGTK through /test/eval) as the body
// of an async function given `bundleNames` (the folder name of every recording's bundle) and
// `words` (moderate query words). It opens the library of 10,000 recordings, scrolls its grid for
// 5 s, then searches a few words typed key by key, and, in the same page, scrolls a plain grid of
// all 10,000 cards (copies of a drawn card, each with its own thumbnail) for 5 s. The helpers
// (frame, painted, sleep, percentile) are page_timing.js's.

const round = (value) => Number(value.toFixed(2));
const nodes = () => document.getElementsByTagName("*").length;
async function until(check, what, bound = 120000) {
    const start = performance.now();
    for (;;) {
        const value = check();
        if (value) return value;
        if (performance.now() - start > bound) throw new Error(`no ${what}`);
        await sleep(20);
    }
}

// 5 s of scrolling at 3,000 px a second, the place set from the time of each frame (so a late
// frame jumps as far as the time it took); frame intervals and the most nodes seen.
async function scroll(element) {
    element.scrollTop = 0;
    await frame();
    await frame();
    const intervals = [];
    let most = nodes();
    const start = await frame();
    let previous = start;
    while (previous - start < 5000) {
        const now = await frame();
        intervals.push(now - previous);
        previous = now;
        element.scrollTop = ((now - start) * 3000) / 1000;
        if (intervals.length % 10 === 0) most = Math.max(most, nodes());
    }
    most = Math.max(most, nodes());
    return {
        frames: intervals.length, fps: round(intervals.length / ((previous - start) / 1000)),
        p50: round(percentile(intervals, 50)), p95: round(percentile(intervals, 95)), max: round(Math.max(...intervals)), nodes: most,
    };
}

const subtitle = () => document.querySelector("[data-page=library] header p")?.textContent ?? "";
[...document.querySelectorAll("aside nav button")].find((button) => button.textContent === "Library").click();
await until(() => subtitle() === `${bundleNames.length} recordings`, "full library");
await until(() => {
    const pictures = [...document.querySelectorAll("[data-library-grid] img")];
    return pictures.length > 0 && pictures.every((picture) => picture.complete);
}, "thumbnails");
const area = document.querySelector("[data-page-area]");
const library = await scroll(area);
area.scrollTop = 0;

// Typed as a person types, 80 ms a key; from the last key until the answer is painted.
const input = document.querySelector("[data-page=library] header input");
const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
const enter = (text) => {
    setValue.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
};
const searches = [];
for (const word of words.slice(0, 8)) {
    enter("");
    await until(() => subtitle() === `${bundleNames.length} recordings`, "the whole list again");
    await sleep(300);
    for (let length = 1; length <= word.length; length++) {
        enter(word.slice(0, length));
        if (length < word.length) await sleep(80);
    }
    const lastKey = performance.now();
    // " found" shows with the query at once, over the list it had: the answer is the new count.
    const answered = () => subtitle().endsWith(" found") && !subtitle().startsWith(`${bundleNames.length} `);
    await new Promise((resolve) => {
        const look = () => (answered() ? resolve() : requestAnimationFrame(look));
        look();
    });
    const shownMs = (await painted()) - lastKey;
    searches.push({ word, found: subtitle(), shownMs: round(shownMs) });
}
enter("");
await until(() => subtitle() === `${bundleNames.length} recordings`, "the whole list at the end");
const shown = searches.map((search) => search.shownMs);

// The peer: every card in a plain grid, copies of the first card drawn.
await frame();
const card = document.querySelector("[data-library-grid] [data-grid-row] > *");
const source = card.querySelector("img").getAttribute("src");
const folderUrl = source.slice(0, source.lastIndexOf("/", source.lastIndexOf("/thumbnail.jpg") - 1) + 1);
const plain = document.createElement("div");
plain.style.cssText = "position:fixed;inset:0;z-index:100;overflow-y:auto;display:grid;"
    + "grid-template-columns:repeat(auto-fill,minmax(220px,1fr));gap:16px;padding:32px;background:Canvas";
bundleNames.forEach((name, index) => {
    const copy = card.cloneNode(true);
    copy.querySelector("img").src = `${folderUrl}${encodeURIComponent(name)}/thumbnail.jpg`;
    const title = copy.querySelector("p");
    if (title) title.textContent = `Recording ${index}`;
    plain.append(copy);
});
const built = performance.now();
document.body.append(plain);
const plainFirstPaintMs = (await painted()) - built;
const plainGrid = await scroll(plain);
plain.remove();

return {
    library, plainGrid: { ...plainGrid, firstPaintMs: round(plainFirstPaintMs) },
    search: { p50: round(percentile(shown, 50)), max: round(Math.max(...shown)), searches },
};
