// The theme the pages share. Colours come from the custom properties of src/index.css, so the
// dark set takes over with the system appearance without a rebuild or a reload; an opacity
// step of a theme colour is a colour-mix of it.

const themeColour = (name) => ({ opacityValue }) =>
    opacityValue === undefined || opacityValue === "1"
        ? `var(--color-${name})`
        : `color-mix(in srgb, var(--color-${name}) calc(${opacityValue} * 100%), transparent)`;

const names = ["surface", "surface-2", "panel", "border", "fg", "muted", "accent", "accent-fg", "record", "success",
    "warning", "brand-dot"];

/** @type {import('tailwindcss').Config} */
export default {
    content: ["./index.html", "./src/**/*.{ts,tsx}"],
    theme: {
        colors: {
            transparent: "transparent",
            current: "currentColor",
            white: "#fff",
            black: "#000",
            ...Object.fromEntries(names.map((name) => [name, themeColour(name)])),
        },
        fontFamily: {
            sans: ["-apple-system", "BlinkMacSystemFont", '"SF Pro Text"', '"Inter"', "system-ui", "sans-serif"],
            mono: ["ui-monospace", "SFMono-Regular", "Menlo", "Monaco", "Consolas", '"Liberation Mono"', '"Courier New"',
                "monospace"],
        },
        borderRadius: {
            none: "0",
            sm: "0.25rem",
            md: "0.375rem",
            lg: "0.5rem",
            xl: "0.75rem",
            "2xl": "1rem",
            bar: "18px",
            full: "9999px",
        },
        extend: {
            // For long work that runs on this machine meanwhile (an export): a spinner that turns
            // in eight steps a second, not a redraw every frame, which a view drawn without a GPU
            // pays for in the very cores the work needs.
            animation: { "spin-stepped": "spin 1s steps(8) infinite" },
            aspectRatio: { video: "16 / 9" },
            backdropBlur: { md: "12px", xl: "24px" },
            blur: { md: "12px", xl: "24px" },
        },
    },
    future: { hoverOnlyWhenSupported: true },
};
