import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vitest/config';

const here = fileURLToPath(new URL('.', import.meta.url));
const repoRoot = resolve(here, '..');
const outDir = process.env.QUILLSUM_DIST_DIR ?? resolve(repoRoot, 'dist');

// The host serves "/icon.ico" from the page's asset table; copy only that one icon.
function applicationIcon(): Plugin {
  const source = resolve(repoRoot, 'icons', 'icon.ico');
  return {
    name: 'quillsum-application-icon',
    apply: 'build',
    generateBundle() {
      if (!existsSync(source)) return;
      this.emitFile({ type: 'asset', fileName: 'icon.ico', source: readFileSync(source) });
    },
  };
}

// The product's web site's domain for the update flow's texts; the build passes it in.
const productDomain = process.env.QUILLSUM_PRODUCT_DOMAIN || 'quillsum.example';

export default defineConfig({
  base: '/',
  define: {
    __QUILLSUM_PRODUCT_DOMAIN__: JSON.stringify(productDomain),
  },
  publicDir: false,
  plugins: [applicationIcon()],
  resolve: {
    alias: { '@zenvel': resolve(repoRoot, 'zenvel', 'js') },
  },
  oxc: {
    jsx: { runtime: 'automatic' },
  },
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    chunkSizeWarningLimit: 600,
  },
  server: {
    fs: { allow: [repoRoot] },
  },
  test: {
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['tests/unit/setup.ts'],
  },
});
