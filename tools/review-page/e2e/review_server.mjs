// Starts `calfirst review` and hands over the address it prints.
import { spawn } from 'node:child_process';
import { once } from 'node:events';

export async function startReview(exe, args, cwd = undefined) {
  const child = spawn(exe, ['review', ...args], { stdio: ['ignore', 'pipe', 'pipe'], cwd });
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n');
      if (line.length > 1) resolve(line[0].trim());
    });
    child.on('exit', (code) => reject(new Error(`calfirst review exited with ${code}: ${errors}`)));
  });
  const exited = once(child, 'exit').then(([code]) => code);
  return { url, child, exited, errors: () => errors };
}
