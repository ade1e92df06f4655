import { defineConfig } from "vitest/config";

// The client layer's tables run in Node against a scripted back end; the pages themselves are
// checked in Chromium and WebKitGTK by the e2e tests.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  test: {
    include: ["unit/**/*.test.ts"],
    environment: "node",
    restoreMocks: true,
    // A file's first test, or the hook before it, also loads the modules it imports, which takes
    // seconds on a loaded machine; the tables themselves use fake timers where time matters.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
