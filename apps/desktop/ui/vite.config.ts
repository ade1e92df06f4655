import { defineConfig } from "vite";

// One page, one script, one style sheet: the executable embeds exactly these three files, so
// nothing may split into chunks or land in a public folder. JSX goes through esbuild's own
// transform; the React plugin's inline refresh preamble would be refused by the pages' policy.
export default defineConfig({
  publicDir: false,
  esbuild: { jsx: "automatic" },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
});
