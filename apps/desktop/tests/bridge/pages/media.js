// Under the pages' own security policy: plays the clip the test names (?clip=<path>) to its end
// after a seek, shows the bundle's picture (?picture=), and tries the addresses the test says
// must be refused (?refused=[…]) as media and as pictures.
import { invoke } from "./pellix-bridge.js";

const query = new URLSearchParams(location.search);
const address = (path) => "asset://localhost" + path.split("/").map(encodeURIComponent).join("/");

function once(target, names) {
    return new Promise((resolve) => {
        for (const name of names)
            target.addEventListener(name, () => resolve(name), { once: true });
    });
}

async function play(video) {
    const report = {};
    const loaded = once(video, ["loadedmetadata", "error"]);
    video.src = address(query.get("clip"));
    report.loaded = await loaded;
    report.duration = Math.round(video.duration * 10) / 10;
    const seeked = once(video, ["seeked", "error"]);
    video.currentTime = 1.0;
    report.seeked = await seeked;
    report.seekedAt = Math.round(video.currentTime * 10) / 10;
    const ended = once(video, ["ended", "error"]);
    await video.play().catch((error) => (report.playError = String(error)));
    report.ended = await ended;
    return report;
}

async function load(tag, source) {
    const element = document.createElement(tag);
    if (tag === "video")
        element.muted = true;
    const settled = once(element, tag === "img" ? ["load", "error"] : ["loadedmetadata", "error"]);
    element.src = source;
    const outcome = await settled;
    return tag === "img" && outcome === "load" ? `${element.naturalWidth}x${element.naturalHeight}` : outcome;
}

const report = { kind: "media", playback: await play(document.getElementById("clip")) };
report.picture = await load("img", address(query.get("picture")));
report.refused = {};
for (const source of JSON.parse(query.get("refused")))
    report.refused[source] = { media: await load("video", source), picture: await load("img", source) };
await invoke("report", report);
