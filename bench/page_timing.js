// Helpers of the page benches' measure files, run in the page before them.
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
// After the frame's callbacks the engine paints; a message posted from the callback arrives after.
const painted = () => new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(null);
}));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (values, p) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
