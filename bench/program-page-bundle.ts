// A benchmark's workload as one script, for the program's own page to run (unminified, so a
// profile names its functions).
import { build } from 'vite';

export async function programPageBundle(entry: string, name: string): Promise<string> {
  const bundled = await build({
    configFile: false,
    logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: { write: false, minify: false, lib: { entry, formats: ['iife'], name } },
  });
  const output = (Array.isArray(bundled) ? bundled[0] : bundled) as {
    output: Array<{ type: string; code?: string }>;
  };
  const code = output.output.find((o) => o.type === 'chunk')?.code;
  if (!code) throw new Error('no bundle');
  return code;
}
