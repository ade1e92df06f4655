// Byte ranges of the clip (?clip=<address>) and the status of each refused address (?refused=[…]),
// through fetch().
import { invoke } from "./pellix-bridge.js";

const query = new URLSearchParams(location.search);

async function get(source, range) {
    try {
        const response = await fetch(source, range ? { headers: { Range: range } } : {});
        const bytes = new Uint8Array(await response.arrayBuffer());
        return { status: response.status, contentRange: response.headers.get("Content-Range"), length: bytes.length,
            first: Array.from(bytes.subarray(0, 4)) };
    } catch (error) {
        return { failed: String(error) };
    }
}

const clip = query.get("clip");
const report = { kind: "fetch" };
for (const range of ["bytes=100-199", "bytes=-10", "bytes=0-"])
    report[range] = await get(clip, range);
report.whole = await get(clip);
report.past = (await get(clip, "bytes=999999999-")).status;
report.refused = {};
for (const source of JSON.parse(query.get("refused")))
    report.refused[source] = (await get(source)).status;
await invoke("report", report);
